#include "domain/ledger/consolidation.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <functional>

#include "domain/common/sqltext.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/value.h"

namespace canteen::domain {

using db::Connection;
using db::DbError;

namespace {

// Transaction types seeded into an empty cytype, with their first names.
struct TypeSeed {
    int xh;
    const char* name;
};
const TypeSeed kTypes[] = {
    {1, "发卡"},     {2, "发卡机充值"}, {3, "发卡机退款"}, {4, "销户"},   {5, "补助"},      {6, "现场消费"},
    {7, "现场退款"}, {8, "现场充值"},   {9, "未知1"},      {10, "未知2"}, {11, "报餐预扣"}, {12, "撤报退款"},
};

const char* kRenameType3 = "update cytype set type='正常退款' where xh=3 and type='发卡机退款'";
const char* kRenameType7 = "update cytype set type='纠错退款' where xh=7 and type='现场退款'";

// Step 2: terminal records of known cards that cyBill does not hold yet.
const char* kCopyTerminalRecords =
    "Insert Into cyBill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bc) "
    "Select Distinct C.empid, A.nKh, (case when nTypeID=9 then 3 else nTypeID end), A.strDateTime, "
    "(case when nTypeID in (6,9,11) then -a.nValue else a.nValue end), A.nLeft, 0, 0, 0, "
    "(case when a.nTypeid in (8,9) then a.nManageCard else 0 end), A.nMacID, A.nSerial, "
    "(case when a.nTypeid in (6,7,11,12) and a.nManageCard>64 then a.nManageCard-64 else 0 end) "
    "From cyBillRecord A Inner Join cyCard C on A.nKh = C.kh "
    "WHERE not EXISTS (SELECT 1 FROM cybill B WHERE B.kh = A.nkh AND B.lsh = A.nserial AND B.ye = A.nLeft)";

const char* kProvisionalRows =
    "update cybill set rq = A.strdatetime, jh= A.nmacid, czy=(case when B.Type=2 then a.nmanagecard else 0 end),  "
    "bak='#OK', cc='', wz='', jg='' from cyBillRecord A  inner join cybill B on (B.czy=99 And B.kh = A.nkh AND "
    "B.lsh = A.nserial AND B.ye = A.nLeft)";

// Provisional rows on the embedded database: those found through the
// index on czy, one seek per distinct text the database reads as 99,
// instead of a probe of cyBill for every terminal record kept; the texts
// are bound beside the system's condition, so the same rows change.
const char* kFirstOperatorText = "select top 1 czy from cybill order by czy";
const char* kNextOperatorText = "select top 1 czy from cybill where czy > ? order by czy";
const char* kProvisionalText = "select czy from (select top 1 czy from cybill where czy = ?) t where czy=99";

const char* kCardReceived = "update cycard set ssje = khje + yj + sxf  where ssje=0.0 and (ssje <> khje + yj + sxf)";

const char* kCopyCardIssues =
    "Insert Into cyBill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, yj, czy, jh, lsh, bak) "
    "Select Distinct A.empid, A.Kh, 1, A.FKDate, A.khje, A.khje, A.ssje, A.zsje, A.sxf, A.yj, A.glkh, 0, A.lsh, A.bak "
    "From cyCard A "
    "WHERE not EXISTS (SELECT 1 FROM cybill B WHERE B.kh = A.Kh AND B.lsh = A.lsh AND B.rq = A.FKDate)";

const char* kCopyTopUps = "Insert Into cyBill(empid, kh, type, rq, je, ye, ssje, zsje, stje, czy, lsh, bak) "
                          "Select Distinct A.empid, A.Kh, A.jytype, A.jyrq, A.newje - A.oldje, A.newje, "
                          "(case when A.jytype=2 then A.ssje else 0 end), A.zsje, (case when A.jytype=3 then A.ssje else 0 end), "
                          "A.glkh, A.lsh, A.bak "
                          "From cyCZ A "
                          "WHERE not EXISTS (SELECT 1 FROM cybill B WHERE B.kh = A.Kh AND B.lsh = A.lsh AND B.rq = A.jyrq)";

const char* kCopySubsidies = "Insert Into cyBill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bak) "
                             "Select Distinct A.empid, A.Kh, 5, A.czrq, A.sjbzje, A.ye, 0, 0, 0, A.glk, 0, A.lsh, A.bak "
                             "From cyBZ A "
                             "WHERE A.hasbz=1 and A.lsh>0 "
                             "and not EXISTS (SELECT 1 FROM cybill B WHERE B.kh = A.Kh AND B.lsh = A.lsh AND B.rq = A.czrq)";

const char* kClosingRefund = "update cyxh set stje = oldje + yj - zjje where stje=0.0 and (stje <> oldje + yj - zjje)";

const char* kCopyClosings = "Insert Into cyBill(empid, kh, type, rq, je, ye, stje, zsje, zjje, czy, jh, lsh, bak) "
                            "Select Distinct A.empid, A.Kh, 4, A.xhrq, -A.oldje, 0, A.stje, 0, A.zjje, A.glkh, 0, A.lsh, A.bak "
                            "From cyXH A "
                            "WHERE not EXISTS (SELECT 1 FROM cybill B WHERE B.kh = A.Kh AND B.lsh = A.lsh AND B.rq = A.xhrq)";

const char* kMealPeriod =
    "Update cyBill Set CC = xh From cyBill A left Join cyCanCi B on convert(char(5), rq, 108)  between B.BeginTime "
    "and Endtime where Len(A.CC) = 0 and A.type in(6,7) and (not B.XH is NUll)";
const char* kMealOfPeriod = "Update cyBill Set bc = right(cc, 1) From cyBill where bc=0 and type in(6,7) and len(cc)=4";

const char* kMidnightPeriods = "Select * From cyCanCi where BeginTime > EndTime";
const char* kMidnightTemplate =
    "Update cyBill Set CC = xh From cyBill A left Join cyCanCi B on convert(char(5), rq, 108)  between %1 and %2 "
    "where Len(A.CC) = 0 and BeginTime > EndTime and A.type in(6,7) and (not B.XH is NUll)";

const char* kLocation =
    "Update cyBill Set wz = B.PZNO,  jg = C.JgNO From cyBill A Inner Join cyDevice B ON A.JH = B.JH  join cyQiYu C "
    "ON B.PZNO = C.QyNO Where Len(wz) * Len(jg) = 0";

// Step 13 on the embedded database: the same rows, each terminal's rows
// still without a location or organisation found by two seeks (on
// IX_cyBill_jh_wz and IX_cyBill_jh_jg) instead of a walk through every row
// of every terminal, which grows with the whole history.
const char* kLocationBySeek =
    "Update cyBill Set wz = B.PZNO,  jg = C.JgNO From cyBill A Inner Join cyDevice B ON A.JH = B.JH  join cyQiYu C "
    "ON B.PZNO = C.QyNO Where A.id in (select id from cybill where jh = B.JH and Len(wz) = 0 union all select id "
    "from cybill where jh = B.JH and Len(jg) = 0)";

// The rows whose split of recharge and refund amounts is due, beside the
// system's condition: those whose amounts are not what the split writes.
#define SPLIT_DUE                                                                                                                \
    "(type in (2,3,8)) and (stje <> case when je<0 then -je else 0 end or ssje <> case when je>0 then je-zsje "                  \
    "else 0 end)"

// Indexes that the embedded statements lean on (step 13 here, the operators
// of the income/expense summary by day), for databases made before they
// were in the schema, and those of the embedded database only: the rows
// whose split is still due, a filtered index whose condition SQL Server's filtered
// indexes cannot express (it is only as large as the rows due, so a run
// with nothing new reads none of the history's recharges; it holds the
// columns of IX_cyBill_type_amounts so that SQLite prefers it).
struct LedgerIndex {
    const char* name;
    const char* create;
    // A filtered index serves a statement only while its condition is
    // printed as the statement's is: its name carries a digest of its
    // translation, and one of an earlier printing is replaced.
    bool filtered = false;
};
const LedgerIndex kLedgerIndexes[] = {
    {"IX_cyBill_jh_jg", "CREATE INDEX IX_cyBill_jh_jg ON cyBill (jh, jg)"},
    {"IX_cyBill_czy_jg", "CREATE INDEX IX_cyBill_czy_jg ON cyBill (czy, jg)"},
    {"IX_cyBill_split_due", "CREATE INDEX IX_cyBill_split_due ON cyBill (type, je, zsje, stje, ssje) WHERE " SPLIT_DUE, true},
    // subsidies without a location or organisation, by operator (the
    // terminal that issued them): the income/expense summary by day
    {"IX_cyBill_subsidy_place", "CREATE INDEX IX_cyBill_subsidy_place ON cyBill (czy) WHERE type=5 and Len(wz) * Len(jg) = 0",
     true},
};

// Step 14: the balance of a card is the ye of its row with the highest
// serial; among rows sharing that serial the one consolidated last.
const char* kCardBalance =
    "update cyCard set YE = (select top 1 B.ye from cyBill B where B.kh = cyCard.kh order by B.lsh desc, B.id desc) "
    "where CardLevel < 9 "
    "and YE <> (select top 1 B.ye from cyBill B where B.kh = cyCard.kh order by B.lsh desc, B.id desc)";

// The newest terminal record step 2 can see; trimming counts back from it,
// so that a record merged by a gather after step 2 read the table is never
// deleted before a later run has copied it.
const char* kSeenRecords = "select isnull(max(id),0) as nn from cybillrecord";
const char* kTrimDelete = "delete from cybillrecord where id <";

const char* kSplitAmounts =
    "update cybill set stje = case when je<0 then -je else 0 end, ssje= case when je>0 then je-zsje else 0 end  "
    "where (type in (2,3,8))";
// The split of amounts on the embedded database: the rows the system's statement would
// change, found through IX_cyBill_split_due (the rows it matches and leaves
// as they are are not counted).
const char* kSplitAmountsDue =
    "update cybill set stje = case when je<0 then -je else 0 end, ssje= case when je>0 then je-zsje else 0 end  "
    "where " SPLIT_DUE;
const char* kUnknownRefunds = "update cybill set type=3, je=-je, stje=je, ssje=0 where type=9 and je>0";

const char* kQuestions = "Select id, nkh, nTypeid, nSerial, nLeft, strDateTime From cyQuestion";
const char* kQuestionFind =
    "Select kh From cyBill where type=%1 and kh = %2 And lsh = %3 and ye = %4 and convert(char(10), rq, 120) = %5";
const char* kQuestionMove =
    "Insert Into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard)  Select %1, "
    "nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard From cyQuestion where id = %2";
const char* kQuestionDelete = "Delete From cyQuestion where nkh = %1 And nSerial = %2 and nLeft = %3";

std::int64_t touched(std::int64_t rows)
{
    return rows < 0 ? 0 : rows;
}

// Step 11: the meal period of consumptions and refunds from the periods
// within a day, then their meal.
void assignDayPeriods(const std::function<void(const QString&)>& exec)
{
    exec(QString::fromUtf8(kMealPeriod));
    exec(QString::fromUtf8(kMealOfPeriod));
}

// Step 12: the periods that cross midnight, each as its evening and its
// morning part. The meal of the rows that just received a period follows,
// as step 11 gives it to the others; without it they would wait a run.
void assignMidnightPeriods(Connection& con, QString& statement, const std::function<void(const QString&)>& exec)
{
    statement = QString::fromUtf8(kMidnightPeriods);
    auto periods = con.query(statement);
    const int fBegin = periods->requireField(QStringLiteral("BeginTime"));
    const int fEnd = periods->requireField(QStringLiteral("EndTime"));
    for (int r = 0; r < periods->recordCount(); ++r) {
        const QString begin = periods->valueAt(r, fBegin).toString();
        const QString end = periods->valueAt(r, fEnd).toString();
        exec(QString::fromUtf8(kMidnightTemplate).arg(QuotedStr(begin), QuotedStr(QStringLiteral("23:59"))));
        exec(QString::fromUtf8(kMidnightTemplate).arg(QuotedStr(QStringLiteral("00:00")), QuotedStr(end)));
    }
    if (periods->recordCount() > 0)
        exec(QString::fromUtf8(kMealOfPeriod));
}

// Provisional rows on the embedded database: each distinct czy of cyBill by a seek
// on its index, those the database reads as 99 kept; the update then runs
// with them bound beside its condition (not at all without any).
std::int64_t settleProvisionalBySeek(Connection& con, QString& statement)
{
    db::Params texts;
    QStringList marks;
    statement = QString::fromUtf8(kFirstOperatorText);
    for (const db::Value& text : DistinctOperatorTexts(con)) {
        statement = QString::fromUtf8(kProvisionalText);
        if (!con.query(statement, {text})->isEmpty()) {
            texts << text;
            marks << QStringLiteral("?");
        }
    }
    if (texts.isEmpty())
        return 0;
    statement = QString::fromUtf8(kProvisionalRows) + QStringLiteral(" where B.czy in (") + marks.join(QLatin1Char(',')) +
                QLatin1Char(')');
    return touched(con.execute(statement, texts));
}

// A balance as the two-decimal text the question statements compare with.
QString balanceText(const db::Value& v)
{
    return db::Decimal::fromDouble(v.toDouble(), 2).toString();
}

} // namespace

const QVector<QString>& ConsolidationStepNames()
{
    static const QVector<QString> names = {
        QStringLiteral("transaction types"),
        QStringLiteral("terminal records"),
        QStringLiteral("question records"),
        QStringLiteral("provisional rows"),
        QStringLiteral("card amounts received"),
        QStringLiteral("card issues"),
        QStringLiteral("top-ups and refunds"),
        QStringLiteral("subsidies"),
        QStringLiteral("closing refunds"),
        QStringLiteral("account closings"),
        QStringLiteral("meal periods"),
        QStringLiteral("meal periods across midnight"),
        QStringLiteral("location and organisation"),
        QStringLiteral("card balances"),
        QStringLiteral("trimming terminal records"),
        QStringLiteral("recharge and refund amounts"),
        QStringLiteral("unknown refunds"),
    };
    return names;
}

QStringList ConsolidationStepStatements(int number)
{
    auto list = [](std::initializer_list<const char*> texts) {
        QStringList out;
        for (const char* t : texts)
            out << QString::fromUtf8(t);
        return out;
    };
    switch (number) {
    case 1: return list({"select type type from cytype", kRenameType3, kRenameType7});
    case 2: return list({kSeenRecords, kCopyTerminalRecords});
    case 3: return list({kQuestions, kQuestionFind, kQuestionMove, kQuestionDelete});
    case 4: return list({kProvisionalRows});
    case 5: return list({kCardReceived});
    case 6: return list({kCopyCardIssues});
    case 7: return list({kCopyTopUps});
    case 8: return list({kCopySubsidies});
    case 9: return list({kClosingRefund});
    case 10: return list({kCopyClosings});
    case 11: return list({kMealPeriod, kMealOfPeriod});
    case 12: return list({kMidnightPeriods, kMidnightTemplate, kMealOfPeriod});
    case 13: return list({kLocation});
    case 14: return list({kCardBalance});
    case 15: return list({kTrimDelete});
    case 16: return list({kSplitAmounts});
    case 17: return list({kUnknownRefunds});
    default: return {};
    }
}

bool SendsEmbeddedStatements(const Connection& con)
{
    return con.backend() == QLatin1String("sqlite");
}

QVector<db::Value> DistinctOperatorTexts(Connection& con)
{
    QVector<db::Value> out;
    auto next = con.query(QString::fromUtf8(kFirstOperatorText));
    while (!next->isEmpty()) {
        out << next->valueAt(0, 0);
        next = con.query(QString::fromUtf8(kNextOperatorText), {out.back()});
    }
    return out;
}

QString SplitAmountsStatement(const Connection& con)
{
    return QString::fromUtf8(SendsEmbeddedStatements(con) ? kSplitAmountsDue : kSplitAmounts);
}

std::int64_t SettleProvisionalRows(Connection& con)
{
    if (SendsEmbeddedStatements(con)) {
        QString statement;
        return settleProvisionalBySeek(con, statement);
    }
    return touched(con.execute(QString::fromUtf8(kProvisionalRows)));
}

QString LocationStatement(const Connection& con)
{
    return QString::fromUtf8(SendsEmbeddedStatements(con) ? kLocationBySeek : kLocation);
}

int UpgradeLedgerIndexes(Connection& con)
{
    int created = 0;
    for (const LedgerIndex& ix : kLedgerIndexes) {
        const QString base = QString::fromLatin1(ix.name);
        QString name = base, create = QString::fromUtf8(ix.create);
        if (ix.filtered) {
            const QByteArray digest = QCryptographicHash::hash(con.translate(create).toUtf8(), QCryptographicHash::Sha1);
            name = base + QLatin1Char('_') + QString::fromLatin1(digest.toHex().left(8));
            create.replace(base, name);
        }
        if (!con.query(QStringLiteral("select name from sysindexes where name = ") + QuotedStr(name))->isEmpty())
            continue;
        if (ix.filtered) {
            const auto stale = con.query(QStringLiteral("select name from sysindexes where name = ") + QuotedStr(base) +
                                         QStringLiteral(" or name like ") + QuotedStr(base + QStringLiteral("[_]%")));
            for (int r = 0; r < stale->recordCount(); ++r)
                con.execute(QStringLiteral("drop index cyBill.") + RequireIdentifier(stale->valueAt(r, 0).toString(), "index"));
        }
        con.execute(create);
        ++created;
    }
    return created;
}

std::int64_t AssignMealPeriods(Connection& con)
{
    std::int64_t rows = 0;
    QString statement;
    const auto exec = [&](const QString& sql) { rows += touched(con.execute(sql)); };
    assignDayPeriods(exec);
    assignMidnightPeriods(con, statement, exec);
    return rows;
}

int SettledQuestionType(int parkedType)
{
    switch (parkedType) {
    case 9: return 6;
    case 10: return 8;
    case 15: return 7;
    case 16: return 11;
    case 17: return 12;
    default: return parkedType;
    }
}

QuestionSettlement SettleQuestionRecords(Connection& con)
{
    QuestionSettlement out;
    auto rows = con.query(QString::fromUtf8(kQuestions));
    const int fId = rows->requireField(QStringLiteral("id"));
    const int fKh = rows->requireField(QStringLiteral("nkh"));
    const int fType = rows->requireField(QStringLiteral("nTypeid"));
    const int fSerial = rows->requireField(QStringLiteral("nSerial"));
    const int fLeft = rows->requireField(QStringLiteral("nLeft"));
    const int fTime = rows->requireField(QStringLiteral("strDateTime"));
    for (int r = 0; r < rows->recordCount(); ++r) {
        ++out.examined;
        try {
            const std::int64_t id = rows->valueAt(r, fId).toInt();
            const std::int64_t kh = rows->valueAt(r, fKh).toInt();
            const std::int64_t serial = rows->valueAt(r, fSerial).toInt();
            const int type = SettledQuestionType(static_cast<int>(rows->valueAt(r, fType).toInt()));
            const QString balance = balanceText(rows->valueAt(r, fLeft));
            const QString day = QuotedStr(rows->valueAt(r, fTime).toString().left(10));
            const QString find = QString::fromUtf8(kQuestionFind).arg(type).arg(kh).arg(serial).arg(balance, day);
            if (con.query(find)->isEmpty())
                out.moved += static_cast<int>(touched(con.execute(QString::fromUtf8(kQuestionMove).arg(type).arg(id))));
            out.deleted +=
                static_cast<int>(touched(con.execute(QString::fromUtf8(kQuestionDelete).arg(kh).arg(serial).arg(balance))));
        } catch (const DbError& e) {
            if (out.failed++ == 0)
                out.firstError = e.message();
        }
    }
    return out;
}

bool ConsolidateTransactions(Connection& con, ConsolidationReport* report,
                             const std::function<void(const ConsolidationStep&)>& afterStep)
{
    ConsolidationReport local;
    ConsolidationReport& rep = report ? *report : local;
    rep = ConsolidationReport();
    const auto& names = ConsolidationStepNames();
    // On the embedded database the steps are one transaction: a failure or
    // a kill leaves the ledger as it was before the run. A caller's open
    // transaction is joined instead.
    const bool own = con.backend() == QLatin1String("sqlite") && !con.inTransaction();
    std::int64_t seenUpTo = 0;

    int current = 0;
    std::int64_t rows = 0;
    QString statement;
    // Runs one row-changing statement of the current step and counts its rows.
    auto exec = [&](const QString& sql) {
        statement = sql;
        rows += touched(con.execute(sql));
    };
    auto step = [&](int number, const std::function<void()>& body) {
        current = number;
        rows = 0;
        QElapsedTimer timer;
        timer.start();
        body();
        // An error the database answers by ending the whole transaction
        // (a full disk, say) must not let the later steps run on their own.
        if (own && !con.inTransaction())
            throw DbError(QStringLiteral("The transaction of the consolidation ended in step %1").arg(number), statement);
        rep.steps.push_back({number, names.at(number - 1), rows, timer.elapsed()});
        if (afterStep)
            afterStep(rep.steps.back());
    };

    try {
        if (own) {
            current = 1;
            statement = QStringLiteral("BEGIN TRANSACTION");
            con.begin();
        }
        if (SendsEmbeddedStatements(con)) {
            statement = QStringLiteral("select name from sysindexes");
            UpgradeLedgerIndexes(con);
        }
        step(1, [&] {
            statement = QStringLiteral("select type type from cytype");
            if (con.query(statement)->isEmpty()) {
                for (const TypeSeed& t : kTypes)
                    exec(QStringLiteral("insert into cytype(xh, type) values(%1, %2)")
                             .arg(t.xh)
                             .arg(QuotedStr(QString::fromUtf8(t.name))));
            }
            exec(QString::fromUtf8(kRenameType3));
            exec(QString::fromUtf8(kRenameType7));
        });
        step(2, [&] {
            statement = QString::fromUtf8(kSeenRecords);
            auto seen = con.query(statement);
            seenUpTo = seen->isEmpty() ? 0 : seen->valueAt(0, 0).toInt();
            exec(QString::fromUtf8(kCopyTerminalRecords));
        });
        step(3, [&] {
            statement = QString::fromUtf8(kQuestions);
            const QuestionSettlement s = SettleQuestionRecords(con);
            rows = s.moved + s.deleted;
            rep.questionRowsFailed = s.failed;
            rep.questionFirstError = s.firstError;
        });
        step(4, [&] {
            if (SendsEmbeddedStatements(con))
                rows += settleProvisionalBySeek(con, statement);
            else
                exec(QString::fromUtf8(kProvisionalRows));
        });
        step(5, [&] { exec(QString::fromUtf8(kCardReceived)); });
        step(6, [&] { exec(QString::fromUtf8(kCopyCardIssues)); });
        step(7, [&] { exec(QString::fromUtf8(kCopyTopUps)); });
        step(8, [&] { exec(QString::fromUtf8(kCopySubsidies)); });
        step(9, [&] { exec(QString::fromUtf8(kClosingRefund)); });
        step(10, [&] { exec(QString::fromUtf8(kCopyClosings)); });
        step(11, [&] { assignDayPeriods(exec); });
        step(12, [&] { assignMidnightPeriods(con, statement, exec); });
        step(13, [&] { exec(LocationStatement(con)); });
        step(14, [&] { exec(QString::fromUtf8(kCardBalance)); });
        step(15, [&] { exec(QString::fromUtf8(kTrimDelete) + QString::number(seenUpTo - kKeptTerminalRecords)); });
        step(16, [&] { exec(SplitAmountsStatement(con)); });
        step(17, [&] { exec(QString::fromUtf8(kUnknownRefunds)); });
        if (own) {
            statement = QStringLiteral("COMMIT TRANSACTION");
            con.commit();
        }
    } catch (const DbError& e) {
        if (own) {
            try {
                if (con.inTransaction())
                    con.rollback();
            } catch (const DbError&) {
                // A rollback that fails still ends the transaction unless the connection is gone.
            }
            rep.undone = !con.inTransaction();
        }
        rep.stopped = dynamic_cast<const db::StatementStopped*>(&e) != nullptr;
        rep.failedStep = current;
        rep.failedStepName = names.value(current - 1);
        rep.message = e.message();
        rep.statement = e.statement().isEmpty() ? statement : e.statement();
        return false;
    }
    return true;
}

} // namespace canteen::domain
