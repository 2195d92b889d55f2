/*
 * Turns the rows of cybill into three reports: per terminal and meal, per day and canteen, and per
 * person for early lunches. The terminal report is assembled from pieces, as the caller puts
 * TerminalSummaryCondition into TerminalSummaryStatement and hands the result to
 * FillTerminalSummary. The other two builders test the date range before they write anything, then
 * fill a temporary table. That table lives on the connection, so the statement that shows it must
 * run on the same connection after the builder has returned an empty string. Several steps also
 * change cybill, cyjg or cyparam for good, and those changes stay when a later step refuses the
 * report. On the embedded database some statements are replaced or narrowed by lookups per
 * distinct value.
 */
#include "tillledger/till_summaries.h"

#include <QSet>

#include "domain/common/dbhelpers.h"
#include "domain/common/sqltext.h"
#include "domain/ledger/consolidation.h"

namespace canteen::tillledger {

using domain::QuotedStr;

const QString kNoSummaryChosen = QStringLiteral("请选择汇总方式！");

// Only the presence of this row counts; its value is not read.
const QString kFixedPriceParam = QStringLiteral("Select paraname From cyparam Where paraname = 'CanCiJE'");
// Consumption is stored as a negative amount, hence the minus signs. Each statement touches only
// rows whose amount is still 0, so a second run finds nothing left to change.
const QStringList kFixedMealPrices{
    QStringLiteral("update cybill set je = -5.0 where type = 6 and je = 0 and cc = 'C001'"),
    QStringLiteral("update cybill set je = -10.0 where type = 6 and je = 0 and cc = 'C002'"),
    QStringLiteral("update cybill set je = -10.0 where type = 6 and je = 0 and cc = 'C003'"),
    QStringLiteral("update cybill set je = -5.0 where type = 6 and je = 0 and cc = 'C004'"),
};

// Checks for the table before reading from it, as a query on a missing table would fail. True
// means that the updates were sent, even if no row had a zero amount.
bool ApplyFixedMealPrices(db::Connection& connection)
{
    if (!domain::TableExists(connection, QStringLiteral("cyparam")) || connection.query(kFixedPriceParam)->isEmpty())
        return false;
    for (const QString& sql : kFixedMealPrices)
        connection.execute(sql);
    return true;
}

// A terminal counts as registered when its number is in range and its port is at least 10, or when
// its xh starts with K. kRegisteredTerminals repeats this test for the embedded path, so the two
// must change together.
const QString kUnregisteredTerminals = QStringLiteral(
    "select distinct jh from cybill where (jh>0 and jh<65000) and jh not in(select jh from cydevice where ((jh>0 and "
    "jh<>65021 and port>=10) or (Left(xh, 1) = 'K')))");

QString UnregisteredTerminalsMessage(const QStringList& terminals)
{
    return QStringLiteral("消费明细中存在找不到的机号[") + terminals.join(QStringLiteral(", ")) +
           QStringLiteral("]，无法汇总！\n\n为解决此问题，请在设备管理中添加不存在的机号！");
}

namespace {

// Gives the smallest terminal number above the bound one, or no row at the end; 65000 and above
// are left out, as in kUnregisteredTerminals.
const QString kNextTerminal = QStringLiteral("select top 1 jh from cybill where jh > ? and jh < 65000 order by jh");
const QString kRegisteredTerminals =
    QStringLiteral("select jh from cydevice where ((jh>0 and jh<>65021 and port>=10) or (Left(xh, 1) = 'K'))");
// One row of the text, then the system's test of an operator on it.
const QString kOperatorOfText = QStringLiteral(
    "select czy as glk, convert(int, czy) as n from (select top 1 czy from cybill where czy = ?) t where czy>0 and "
    "czy<999");

} // namespace

// Both paths must return the same numbers. The general one lets the database compare, the embedded
// one walks the distinct numbers in ascending order and compares them here.
QStringList UnregisteredTerminals(db::Connection& con)
{
    QStringList out;
    if (!domain::SendsEmbeddedStatements(con)) {
        const auto unknown = con.query(kUnregisteredTerminals);
        for (int r = 0; r < unknown->recordCount(); ++r)
            out << unknown->valueAt(r, 0).toString();
        return out;
    }
    // Held as numbers, so that the test in the loop is one lookup and not another query per
    // terminal.
    QSet<qint64> registered;
    const auto known = con.query(kRegisteredTerminals);
    for (int r = 0; r < known->recordCount(); ++r)
        registered.insert(known->valueAt(r, 0).toInt());
    // Starting at 0 with a strict "greater than" skips zero and negative numbers. With rows for 3,
    // 3 and 7 the queries give 3, then 7, then nothing, so the loop costs one query more than
    // there are distinct numbers.
    for (qint64 jh = 0;;) {
        const auto next = con.query(kNextTerminal, {db::Value(static_cast<std::int64_t>(jh))});
        if (next->isEmpty())
            break;
        // The number found becomes the next lower bound, whether registered or not; without this
        // step the same row would come back endlessly.
        jh = next->valueAt(0, 0).toInt();
        if (!registered.contains(jh))
            out << QString::number(jh);
    }
    return out;
}

// The result is never empty, because the day range is always in it, so it can stand inside the
// brackets of TerminalSummaryStatement's WHERE.
QString TerminalSummaryCondition(const QString& selection, const QDate& from, const QDate& to)
{
    // Between includes both ends, so the last day is written with 23:59:59 to take in its whole
    // day; a bare date would stop at its midnight.
    const QString dates =
        QStringLiteral(" (rq Between ") + QuotedStr(from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")) +
        QStringLiteral(" and ") + QuotedStr(to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")) +
        QStringLiteral(") ");
    return selection.isEmpty() ? dates : selection + QStringLiteral(" and ") + dates;
}

// The rollup adds a row with null cc per terminal and one with null jh and cc for everything.
// Descending cc puts the null after the meal codes, so a terminal's subtotal follows its meals,
// which FillTerminalSummary depends on. The sum is negated to show consumption as positive. It
// covers types 6 and 7, while cs and mfcs count type 6 only, mfcs just those with amount 0.
QString TerminalSummaryStatement(const QString& condition)
{
    return QStringLiteral(" select (select jgName from cyDevice A join cyQiyu B on A.pzno = b.Qyno join cyJG D on D.jgbh = "
                          "B.jgno  where A.jh = c.jh) as jg_bm,  (select b.jgno from cyDevice A join cyQiyu B on A.pzno = b.Qyno "
                          "join cyJG D on D.jgbh = B.jgno  where A.jh = c.jh) as jgno,  (select b.qyno from cyDevice A join "
                          "cyQiyu B on A.pzno = b.Qyno where A.jh = c.jh) as qyno,  (select qyName from cyDevice A join cyQiyu B "
                          "on A.pzno = b.Qyno where A.jh = c.jh) as wz_gh,  jh, cc, -sum(je) as je,  sum(case when type=6 and "
                          "je=0 then 1 else 0 end) as mfcs, sum(case when type in(6) then 1 else 0 end) as cs from cyBill c  "
                          "where type in(6,7) and (%1) group by jh, cc with rollup order by jgno, qyno, jh, cc desc")
        .arg(condition);
}

const QString kSummaryShape = QStringLiteral("select * from cyRepHZ");
const QString kSummaryTotalLabel = QStringLiteral("合计：");

// Keeps one appended row open throughout: meal rows write into it, a subtotal posts it and opens
// the next, and the row left open after the last terminal becomes the total. This works only while
// each terminal's rows are adjacent and its subtotal comes last.
void FillTerminalSummary(const db::Dataset& result, db::Dataset& hz)
{
    const int fJh = result.requireField(QStringLiteral("jh"));
    // A range without consumption still yields the rollup's grand total
    // (of nothing); it makes no total row.
    bool anyTerminal = false;
    // One row with a terminal number is enough, so the scan stops at the first.
    for (int r = 0; r < result.recordCount() && !anyTerminal; ++r)
        anyTerminal = !result.valueAt(r, fJh).isNull();
    // Leaves before the first append, so hz gets no half-filled row.
    if (!anyTerminal)
        return;
    const int fJgBm = result.requireField(QStringLiteral("jg_bm"));
    const int fWzGh = result.requireField(QStringLiteral("wz_gh"));
    const int fCc = result.requireField(QStringLiteral("cc"));
    const int fJe = result.requireField(QStringLiteral("je"));
    const int fMfcs = result.requireField(QStringLiteral("mfcs"));
    const int fCs = result.requireField(QStringLiteral("cs"));
    struct Meal {
        const char* code;
        const char* amount;
        const char* count;
    };
    // Ties each meal code to its amount and count columns in the summary row. A code missing here
    // gets no column but is still part of the subtotal.
    static const Meal meals[] = {
        {"C001", "zcje", "zccs"}, {"C002", "wcje", "wccs"}, {"C003", "wanJE", "wanCS"}, {"C004", "yxje", "yxcs"}};

    // The grand total arrives before the terminals but is written after them, so its values wait
    // here.
    db::Value totalAmount;
    db::Value totalCount;
    hz.append();
    for (int r = 0; r < result.recordCount(); ++r) {
        // The rollup marks its subtotals with a null meal period; an empty
        // code is a row's own (a consumption outside every period).
        const db::Value ccValue = result.valueAt(r, fCc);
        // Trimmed so that padding around a code does not stop it from matching.
        const QString cc = ccValue.toString().trimmed();
        const db::Value jh = result.valueAt(r, fJh);
        // The test is on the value and not on cc, because a null and an empty code both give an
        // empty text but mean different things here.
        if (!ccValue.isNull()) {
            // A meal period of the current terminal; other codes count only in its subtotal.
            for (const Meal& m : meals)
                if (cc.compare(QLatin1String(m.code), Qt::CaseInsensitive) == 0) {
                    // A meal the terminal has no row for is simply never set, so its columns stay
                    // as the append left them.
                    hz.setValue(QString::fromLatin1(m.amount), result.valueAt(r, fJe));
                    hz.setValue(QString::fromLatin1(m.count), result.valueAt(r, fCs));
                }
        } else if (!jh.isNull()) {
            // The terminal's subtotal finishes its row.
            hz.setValue(QStringLiteral("hzje"), result.valueAt(r, fJe));
            hz.setValue(QStringLiteral("hzcs"), result.valueAt(r, fCs));
            hz.setValue(QStringLiteral("jh_kh"), jh);
            hz.setValue(QStringLiteral("jg_bm"), result.valueAt(r, fJgBm));
            hz.setValue(QStringLiteral("wz_gh"), result.valueAt(r, fWzGh));
            hz.setValue(QStringLiteral("mfcs"), result.valueAt(r, fMfcs));
            // Two terminals give two posts here, and the row opened after the second one takes the
            // total, three rows in all.
            hz.post();
            hz.append();
        } else {
            totalAmount = result.valueAt(r, fJe);
            totalCount = result.valueAt(r, fCs);
        }
    }
    // Fills the row that the last subtotal opened. The early return above ensures that at least
    // one terminal was seen.
    hz.setValue(QStringLiteral("jg_bm"), db::Value(kSummaryTotalLabel));
    hz.setValue(QStringLiteral("hzje"), totalAmount);
    hz.setValue(QStringLiteral("hzcs"), totalCount);
    hz.post();
}

int TerminalSummaryCount(const db::Dataset& hz)
{
    // Three rows mean two terminals and the total. An empty hz gives 0 and not -1.
    return hz.recordCount() < 2 ? 0 : hz.recordCount() - 1;
}

// ---- by day and canteen ---------------------------------------------------------------

QString DropTempTable(const QString& name)
{
    // The name goes into the statement as text and cannot be bound, so it is checked first. The
    // check sees it without its leading #, which the statement itself keeps.
    domain::RequireIdentifier(name.startsWith(QLatin1Char('#')) ? name.mid(1) : name, "table name");
    return QStringLiteral("if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.%1')) "
                          "drop table [dbo].[%1]")
        .arg(name);
}

QString DateRangeRefusal(const QDate& from, const QDate& to)
{
    if (to < from)
        return QStringLiteral("开始日期不能大于结束日期！");
    // From 2024-01-01 to 2025-01-01 is 366 days and passes; one day later makes 367 and is
    // refused.
    if (from.daysTo(to) >= 367)
        return QStringLiteral("日期范围不能超过1年！");
    return QString();
}

// The default '1' also marks a canteen whose cards were never set, which kCanteensWithoutCards
// looks for. A different default would have to change there too.
const QString kAddCardsColumn = QStringLiteral("alter table cyjg add glk varchar(10)  default '1' not null");
const QString kAllCanteens = QStringLiteral("select * from cyjg");
const QString kCanteensWithoutCards = QStringLiteral("select * from cyjg where glk='1'");
const QString kManyCanteensWithoutCards = QStringLiteral("因系统存在多个食堂，但没有设置管理卡和食堂的对应关系,\r\n"
                                                         "请先在[设置参数/设备位置/设置食堂管理卡]中完善[管理卡]资料.");
// For these subsidies czy holds a terminal number, which is why it is joined to the device's JH.
// The product of the two lengths is 0 as soon as either text is empty, and then both columns are
// overwritten from the terminal's location.
const QString kSubsidyLocations = QStringLiteral(
    "Update cyBill Set wz = B.PZNO,  jg = C.JgNO From cyBill A Inner Join cyDevice B ON A.czy = B.JH  join cyQiYu C "
    "ON B.PZNO = C.QyNO Where type=5 and czy>999 and Len(wz) * Len(jg) = 0");
namespace {

// One row of an operator text, then the system's test of a terminal on it.
const QString kTerminalOfText = QStringLiteral("select czy from (select top 1 czy from cybill where czy = ?) t where czy>999");

} // namespace

// The embedded path asks the database about each distinct text instead of converting it here, so
// the same conversion rules decide in both paths.
std::int64_t SetSubsidyLocations(db::Connection& con)
{
    if (!domain::SendsEmbeddedStatements(con))
        return con.execute(kSubsidyLocations);
    db::Params texts;
    QStringList marks;
    for (const db::Value& text : domain::DistinctOperatorTexts(con))
        if (!con.query(kTerminalOfText, {text})->isEmpty()) {
            texts << text;
            marks << QStringLiteral("?");
        }
    // Without a text the IN list would be "()", which is not valid SQL, and there would be no row
    // to change anyway.
    if (texts.isEmpty())
        return 0;
    // Can be appended only because kSubsidyLocations ends inside its WHERE clause; the marks and
    // the bound texts are collected in step.
    return con.execute(kSubsidyLocations + QStringLiteral(" and A.czy in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                       texts);
}

const QString kCanteenCards = QStringLiteral("select jgbh,glk from cyjg order by jgbh");
const QString kCardOperators = QStringLiteral("select czy as glk from cybill where czy>0 and czy<999  group by czy");

QString OperatorWithoutCanteen(const QString& operatorNumber)
{
    return QStringLiteral("因消费明细中存在无法和食堂对应的管理卡[卡号=") + operatorNumber +
           QStringLiteral("],\r\n请在[设置参数/设备位置/设置食堂管理卡]中完善[管理卡]资料.");
}

// Only rows with an empty jg are touched, so a canteen already assigned is kept and running it
// again does no harm. The text must end in its WHERE clause, because the overload below appends to
// it.
QString AssignOperatorCanteen(int operatorNumber)
{
    return QStringLiteral("update cybill set jg=(select jgbh from cyjg where (','+glk) like '%,%1%') where len(jg)=0 "
                          "and (czy>0 and czy<999) and czy=%1")
        .arg(operatorNumber);
}

// On the general path texts stays empty, and AssignOperatorCanteen takes that as the sign to send
// its plain statement.
QVector<CardOperator> CardOperators(db::Connection& con)
{
    QVector<CardOperator> out;
    if (!domain::SendsEmbeddedStatements(con)) {
        const auto operators = con.query(kCardOperators);
        for (int r = 0; r < operators->recordCount(); ++r)
            out.push_back({operators->valueAt(r, 0).toString(), operators->valueAt(r, 0).toInt(), {}});
        return out;
    }
    // Each distinct czy in the order of the grouping; of those that are
    // operators, the group's value and the number the database reads in it.
    struct Found {
        QString text;
        qint64 number;
    };
    // Several texts can be one number: "7" and "007" both convert to 7. They are collected first
    // and matched by number afterwards, so that each operator gets all spellings of its number.
    QVector<Found> texts;
    for (const db::Value& value : domain::DistinctOperatorTexts(con)) {
        const QString text = value.toString();
        const auto op = con.query(kOperatorOfText, {text});
        if (!op->isEmpty()) {
            out.push_back({op->valueAt(0, 0).toString(), op->valueAt(0, 0).toInt(), {}});
            texts.push_back({text, op->valueAt(0, 1).toInt()});
        }
    }
    // The assignment of operator n changes the rows whose czy the database reads as n.
    for (CardOperator& o : out)
        for (const Found& f : texts)
            if (f.number == o.number)
                o.texts << f.text;
    return out;
}

void AssignOperatorCanteen(db::Connection& con, const CardOperator& op)
{
    const int n = static_cast<int>(op.number);
    // An operator without texts also takes the plain statement, as an empty IN list would be
    // invalid.
    if (!domain::SendsEmbeddedStatements(con) || op.texts.isEmpty()) {
        con.execute(AssignOperatorCanteen(n));
        return;
    }
    db::Params texts;
    QStringList marks;
    for (const QString& t : op.texts) {
        texts << db::Value(t);
        marks << QStringLiteral("?");
    }
    // The number test stays in the statement; the list of texts is only an addition to it.
    con.execute(AssignOperatorCanteen(n) + QStringLiteral(" and czy in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                texts);
}

// The identity column records the order of insertion, and kByDayShown sorts by it. The total
// therefore has to be inserted last.
const QString kCreateByDay = QStringLiteral(
    "create table #cy_rq_hzb([Id]  int not null primary key IDENTITY(1,1),[rq]  varchar(40), [jg]  varchar(40),[cz] "
    "float default 0,[bz] float default 0,[xf] float default 0,[tk] float default 0,[xj] float default 0,[cs] int "
    "default 0)");
// BuildSummaryByDate reads these columns by position: 0 the code, 1 the name, 2 the cards.
const QString kCanteenRows = QStringLiteral("select jgbh, jgname, glk from cyjg order by jgbh");
const QString kNoCanteen = QStringLiteral("没有食堂信息无法生成报表！");

// Each of the five subqueries is an aggregate without grouping, so each gives exactly one row and
// their cross join is one row too, with zeros for a day without transactions. The cash sum xj adds
// nothing to the count zcs.
QString DayOfCanteen(const QDate& day, const QString& canteen, const QString& cards)
{
    QStringList numbers;
    // Only parts that read as whole numbers survive: "12, x,007" gives 12 and 7. As the list is
    // written into the statement unquoted, nothing but digits and a sign can reach it.
    for (const QString& part : cards.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 n = part.trimmed().toLongLong(&ok);
        if (ok)
            numbers << QString::number(n);
    }
    const QString iso = QStringLiteral("yyyy-MM-dd");
    // The day runs from its own midnight up to, but not including, the next, so no time of day is
    // lost or counted twice. All four texts go in with one arg call, so a percent sign inside one
    // of them is not taken for a placeholder.
    return QStringLiteral("DECLARE @jg varchar(4); DECLARE @rq1 varchar(10); DECLARE @rq2 varchar(10); set @rq1=%1; set @rq2=%2; "
                          "set @jg=%3; select czje, bzje, xfje, tkje, xj, (cs1+cs2+cs3+cs4) as zcs from  (select "
                          "isnull(sum(je),0) as czje, isnull(count(je),0) as cs1 from cybill where jg=@jg and type in (1,2,8) "
                          "and (rq >= @rq1 and rq < @rq2)) a,  (select isnull(sum(je),0) as bzje, isnull(count(je),0) as cs2 "
                          "from cybill where jg=@jg and je<>0 and type in (5) and (rq >= @rq1 and rq < @rq2)) b,  (select "
                          "isnull(sum(je),0) as xfje, isnull(count(je),0) as cs3 from cybill where jg=@jg and type in "
                          "(6,7,11,12) and (rq >= @rq1 and rq < @rq2)) c,  (select isnull(sum(je),0) as tkje, "
                          "isnull(count(je),0) as cs4 from cybill where jg=@jg and type in (3,4) and (rq >= @rq1 and rq < "
                          "@rq2)) d,  (select isnull(sum(isnull(ssje,0) - isnull(stje,0)),0) as xj from cybill  where jg=@jg "
                          "and czy in(%4) and (isnull(ssje,0)+isnull(stje,0) > 0) and (rq >= @rq1 and rq < @rq2)) e")
        .arg(QuotedStr(day.toString(iso)), QuotedStr(day.addDays(1).toString(iso)), QuotedStr(canteen),
             numbers.isEmpty() ? QStringLiteral("null") : numbers.join(QLatin1Char(',')));
}

// Takes xf before tk, the same order as the columns of DayOfCanteen, so its results can be bound
// one after another.
const QString kInsertDayRow =
    QStringLiteral("insert into #cy_rq_hzb(rq, jg, cz, bz, xf, tk, xj, cs) values(?, ?, ?, ?, ?, ?, ?, ?)");
const QString kByDayShown =
    QStringLiteral("select rq as 日期,  jg as 食堂名称, cz as 充值金额, bz as 补助金额, tk as 退款金额, xf as 消费金额, xj as "
                   "现金收支, cs  as 次数 from #cy_rq_hzb order by id");

// The order matters: the glk column must exist before it is queried, and subsidies and operators'
// rows need their canteen in jg before DayOfCanteen sums by it.
QString BuildSummaryByDate(db::Connection& con, const QDate& from, const QDate& to,
                           const std::function<void(const QDate&)>& afterDay)
{
    if (const QString refusal = DateRangeRefusal(from, to); !refusal.isEmpty())
        return refusal;
    // The probe spells the column as the statement that adds it does: the
    // table-list probe compares names exactly.
    if (!domain::ColumnExists(con, QStringLiteral("cyJG"), QStringLiteral("glk")))
        con.execute(kAddCardsColumn);
    // A single canteen passes without cards, and so does one unset canteen among several; it takes
    // at least two unset ones to refuse.
    if (con.query(kAllCanteens)->recordCount() > 1 && con.query(kCanteensWithoutCards)->recordCount() > 1)
        return kManyCanteensWithoutCards;
    SetSubsidyLocations(con);
    // The leading comma gives the first card a comma before it like the others: "12,15" and "20"
    // become ",12,15,20,".
    QString cards = QStringLiteral(",");
    const auto canteenCards = con.query(kCanteenCards);
    for (int r = 0; r < canteenCards->recordCount(); ++r)
        cards += canteenCards->valueAt(r, 1).toString() + QLatin1Char(',');
    // Operators' transactions without a canteen get the canteen whose
    // management cards list them; those already done stay done when a
    // later operator stops the run.
    for (const CardOperator& op : CardOperators(con)) {
        const int n = static_cast<int>(op.number);
        if (!cards.contains(QLatin1Char(',') + QString::number(n)))
            return OperatorWithoutCanteen(QString::number(n));
        AssignOperatorCanteen(con, op);
    }

    // The connection may still hold the table from an earlier run, and creating it again would
    // then fail.
    con.execute(DropTempTable(QStringLiteral("#cy_rq_hzb")));
    con.execute(kCreateByDay);
    const auto canteens = con.query(kCanteenRows);
    if (canteens->isEmpty())
        return kNoCanteen;
    db::Decimal totals[6];
    std::int64_t count = 0;
    // Both end days are included, and each day gets a row for every canteen, even one without
    // transactions.
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        for (int c = 0; c < canteens->recordCount(); ++c) {
            const auto sums =
                con.query(DayOfCanteen(day, canteens->valueAt(c, 0).toString().trimmed(), canteens->valueAt(c, 2).toString()));
            for (int r = 0; r < sums->recordCount(); ++r) {
                db::Params row{db::Value(day.toString(QStringLiteral("yyyy-MM-dd"))), canteens->valueAt(c, 1)};
                // czje, bzje, xfje, tkje, xj go to cz, bz, xf, tk, xj.
                for (int k = 0; k < 5; ++k) {
                    const db::Value v = sums->valueAt(r, k);
                    // The row takes the value as the database gave it, while the running total
                    // adds it at four decimals and is rounded to two only at the end.
                    row << v;
                    totals[k] = totals[k] + v.toDecimal(4);
                }
                row << sums->valueAt(r, 5);
                count += sums->valueAt(r, 5).toInt();
                con.execute(kInsertDayRow, row);
            }
        }
        // Called once all canteens of the day are inserted, so progress counts days and not rows.
        if (afterDay)
            afterDay(day);
    }
    // The total row carries its label in the date column and null for the canteen name.
    db::Params total{db::Value(QStringLiteral("合计")), db::Value()};
    for (int k = 0; k < 5; ++k)
        total << db::Value(totals[k].rescaled(2));
    total << db::Value(count);
    con.execute(kInsertDayRow, total);
    return QString();
}

// ---- early lunches ------------------------------------------------------------------

const QString kCreateEarlyLunches =
    QStringLiteral("create table #cy_rq_tq([Id] int not null primary key IDENTITY(1,1),[bm] varchar(40), [gh] varchar(20),[xm] "
                   "varchar(20), [qx] varchar(10),[jccs] int, [tqcs] int,[tjbl] varchar(10))");
const QString kCreateEarlyLunchList =
    QStringLiteral("create table cyTqRs([Id] int not null primary key IDENTITY(1,1),[EmpID] int not null,[bDate] DateTime not "
                   "null,[eDate] DateTime not null,[djrq]  DateTime not null default getdate(),[Lock] int not null default 0)");
// When the row is missing, BuildEarlyLunchStatistics uses 12:00 and stores the same value through
// kCreateCutOffTime; the two must agree.
const QString kCutOffTime = QStringLiteral("Select ParaValue From cyParam Where ParaName = 'TqTime'");
const QString kCreateCutOffTime = QStringLiteral("insert into cyparam(paraname, paravalue) values('TqTime', '12:00')");

// The inner query picks people with at least one early lunch, and the outer adds their details and
// all their lunches, so someone who was never early does not appear. Times are compared as HH:MM
// text, which sorts correctly only with leading zeros; 12:00 itself is not early for a cut-off of
// 12:00. qx is 是 when any cytqrs period of the person overlaps the range.
QString EarlyLunchesPerPerson(const QString& cutOff, const QDate& from, const QDate& to)
{
    const QString iso = QStringLiteral("yyyy-MM-dd");
    // This text has 19 characters, and its length sizes the variable @erq, since a shorter varchar
    // would cut off the time without an error.
    const QString end = to.toString(iso) + QStringLiteral(" 23:59:59");
    // The variables hold their texts whole.
    return QStringLiteral("DECLARE @cc varchar(4); DECLARE @sj varchar(%1); DECLARE @brq varchar(10); DECLARE @erq varchar(%2); "
                          "set @cc=%3; set @sj=%4; set @brq=%5; set @erq=%6; select empid, tqcs,  (select deptname from "
                          "empinfoall where empid=a.empid) as bm,  (select gonghao from empinfoall where empid=a.empid) as gh,  "
                          "(select name from empinfoall where empid=a.empid) as xm,  (select count(empid) from cybill where "
                          "empid=a.empid and cc=@cc and type=6 and (rq between @brq and @erq)) as jccs, (case when (empid in "
                          "(select empid from cytqrs where (edate>=@brq and bdate<=@erq))) then '是' else '否' end) as qx from "
                          "(select empid, count(empid) as tqcs from cybill where cc=@cc and type=6 and "
                          "convert(varchar(5),rq,108)<@sj and (rq between @brq and @erq) group by empid) a")
        .arg(qMax(5, static_cast<int>(cutOff.size())))
        .arg(end.size())
        .arg(QuotedStr(QStringLiteral("C002")), QuotedStr(cutOff), QuotedStr(from.toString(iso)), QuotedStr(end));
}

QString EarlyLunchShare(qint64 early, qint64 lunches)
{
    // Also keeps the division below from dividing by zero.
    if (lunches <= 0)
        return QString();
    // Hundredths of a per cent, rounded half away from zero.
    const qint64 scaled = early * 10000 * 2 / lunches;
    // The share was doubled before dividing, so adding 1 and halving rounds it. For 2 of 3, 40000
    // / 3 gives 13333, then 13334 / 2 gives 6667, shown as 66.67％.
    const qint64 hundredths = (scaled + (scaled >= 0 ? 1 : -1)) / 2;
    QString text = db::Decimal(hundredths, 2).toString();
    // Zeros are stripped before the point, and the point stops the loop, so "50.00" becomes "50"
    // and "100.00" keeps its own zeros as "100".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QStringLiteral("％");
}

// Binds jccs before tqcs, whereas kEarlyLunchesShown lists them the other way round.
const QString kInsertEarlyLunchRow =
    QStringLiteral("insert into #cy_rq_tq(bm, gh, xm, qx, jccs, tqcs, tjbl) values(?, ?, ?, ?, ?, ?, ?)");
const QString kEarlyLunchesShown =
    QStringLiteral("select bm as 部门,  gh as 工号, xm as 姓名, qx as 可提前, tqcs as 提前次数, jccs as 就餐次数, tjbl as 百分比 "
                   "from #cy_rq_tq order by id");

// Creates cyTqRs first if needed, because the query per person reads it and would fail without it.
QString BuildEarlyLunchStatistics(db::Connection& con, const QDate& from, const QDate& to)
{
    if (const QString refusal = DateRangeRefusal(from, to); !refusal.isEmpty())
        return refusal;
    con.execute(DropTempTable(QStringLiteral("#cy_rq_tq")));
    con.execute(kCreateEarlyLunches);
    if (!domain::TableExists(con, QStringLiteral("cyTqRs")))
        con.execute(kCreateEarlyLunchList);
    QString cutOff = QStringLiteral("12:00");
    if (const auto t = con.query(kCutOffTime); t->isEmpty())
        con.execute(kCreateCutOffTime);
    else
        cutOff = t->valueAt(0, 0).toString();

    const auto rows = con.query(EarlyLunchesPerPerson(cutOff, from, to));
    // Looked up by name, as the query returns its columns in another order than the insert takes
    // them.
    const int fTqcs = rows->requireField(QStringLiteral("tqcs"));
    const int fJccs = rows->requireField(QStringLiteral("jccs"));
    const int fBm = rows->requireField(QStringLiteral("bm"));
    const int fGh = rows->requireField(QStringLiteral("gh"));
    const int fXm = rows->requireField(QStringLiteral("xm"));
    const int fQx = rows->requireField(QStringLiteral("qx"));
    std::int64_t total = 0;
    for (int r = 0; r < rows->recordCount(); ++r) {
        const std::int64_t early = rows->valueAt(r, fTqcs).toInt();
        const std::int64_t lunches = rows->valueAt(r, fJccs).toInt();
        total += early;
        con.execute(kInsertEarlyLunchRow,
                    {db::Value(rows->valueAt(r, fBm).toString()), db::Value(rows->valueAt(r, fGh).toString()),
                     db::Value(rows->valueAt(r, fXm).toString()), db::Value(rows->valueAt(r, fQx).toString()), db::Value(lunches),
                     db::Value(early), db::Value(EarlyLunchShare(early, lunches))});
    }
    // The total row shows the number of people in the name column and the sum of early lunches;
    // all lunches and the share are left without a figure.
    con.execute(kInsertEarlyLunchRow, {db::Value(QStringLiteral("合计")), db::Value(QString()),
                                       db::Value(QString::number(rows->recordCount()) + QStringLiteral("人")),
                                       db::Value(QString()), db::Value(), db::Value(total), db::Value(QString())});
    return QString();
}

} // namespace canteen::tillledger
