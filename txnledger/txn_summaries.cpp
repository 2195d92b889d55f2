/*
 * Produces the summaries of the transaction window, as statement texts and as routines that turn
 * results into rows. The person meal summary reshapes one rollup query; the person balance runs
 * several queries and joins them in memory by card number. The daily and department meal summaries
 * go through the temporary table #cy_rq_canci, which has to be created, filled, totalled and read
 * on the same connection. Consumption is stored negative: the meal statements turn its sign, while
 * the balance keeps it and adds.
 */
#include "txnledger/txn_summaries.h"

#include <QHash>

#include "domain/common/sqltext.h"
#include "domain/ledger/consolidation.h"
#include "txnledger/txn_queries.h"

namespace canteen::txnledger {

using db::Decimal;
using db::Value;
using domain::QuotedStr;

const QStringList& SummaryKinds()
{
    static const QStringList kinds = {QStringLiteral("按工号餐次汇总"), QStringLiteral("按部门明细汇总"),
                                      QStringLiteral("按人员消费类型"), QStringLiteral("按日期餐次汇总"),
                                      QStringLiteral("按部门餐次汇总")};
    return kinds;
}

const QString kNoSummaryChosen = QStringLiteral("请选择汇总方式！");
const QString kNoResults = QStringLiteral("未发现符合条件的数据！");
const QString kTotalLabel = QStringLiteral("合计");

QString DayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Leaves out the closing total row: 5 rows give 4, while 0 or 1 give 0.
int CountWithoutTotal(const db::Dataset& rows)
{
    return rows.recordCount() < 2 ? 0 : rows.recordCount() - 1;
}

namespace {

QString Quoted(const QDate& day)
{
    return QuotedStr(DayText(day));
}

// Money of a result cell to the cent (sums read back from the database
// may carry binary noise).
Decimal Money(const Value& v)
{
    return v.toDecimal(2).rescaled(2);
}

Decimal Zero()
{
    return Decimal(0, 2);
}

// The first cell of a one-row statement, to the cent.
Decimal Scalar(db::Connection& con, const QString& sql)
{
    // A statement that returns no row counts as 0.00.
    const auto ds = con.query(sql);
    return ds->isEmpty() ? Zero() : Money(ds->valueAt(0, 0));
}

} // namespace

// ---- person meal summary ----------------------------------------------------------------

QString PersonMealDates(const QDate& start, const QDate& end)
{
    // Includes both days up to the last second; the statements further down use "before the next
    // day" instead.
    return QStringLiteral(" rq Between ") + QuotedStr(DayText(start) + QStringLiteral(" 00:00:00")) + QStringLiteral(" and ") +
           QuotedStr(DayText(end) + QStringLiteral(" 23:59:59"));
}

QString OrphanPersons(const QDate& start, const QDate& end)
{
    // Persons with bills in the range but no row in empinfo. Their gh comes out null in
    // PersonMealStatement, where a null gh also marks the grand total, hence the question to the
    // user in OrphanQuestion.
    return QStringLiteral("select empid from (select empid from cybill where ") + PersonMealDates(start, end) +
           QStringLiteral(" group by empid) a where empid not in (select empid from empinfo)");
}

QString OrphanQuestion(const QStringList& personNumbers)
{
    return QStringLiteral("消费明细中存在无效的人员ID[") + personNumbers.join(QStringLiteral(", ")) +
           QStringLiteral("]，将导致汇总的合计项不正确！\n\n产生此问题的原因是：人为删除数据库人员信息。 是否继续！");
}

// The rollup adds a row with null cc per person and one with empid and cc both null. SQL Server
// sorts nulls lowest, so the descending order puts a person's subtotal after the meals and the
// null gh at the end, which is the order FillPersonMealSummary reads. Type 7 enters the amount but
// not the count cs.
QString PersonMealStatement(const QString& personFilter, const QDate& start, const QDate& end)
{
    const QString dates = PersonMealDates(start, end);
    const QString condition = personFilter.isEmpty() ? dates : personFilter + QStringLiteral(" and ") + dates;
    return QStringLiteral("select * from( select (select deptname from empinfoall A where A.empid = c.empid) as jg_bm,  "
                          "(select A.name from empinfo A where A.empid = c.empid) as wz_gh,  (select A.gonghao from empinfo A "
                          "where A.empid = c.empid) as gh, cc, -sum(je) as je,  sum(case when type=6 and jh<60000 then 1 else 0 "
                          "end) as cs from cyBill c where type in(6,7) and (") +
           condition + QStringLiteral(") group by empid, cc with rollup ) a  order by gh desc, cc desc");
}

const QString kPersonMealShape = QStringLiteral("select * from cyRepHZ3");

namespace {

// The amount and count fields of the four meal periods in the summary rows.
struct MealFields {
    const char* code;
    const char* amount;
    const char* count;
};
constexpr MealFields kMealFields[] = {
    {"C001", "zcje", "zccs"}, {"C002", "wcje", "wccs"}, {"C003", "wanJE", "wanCS"}, {"C004", "yxje", "yxcs"}};

// 0 to 3 for the codes C001 … C004, -1 for any other.
int MealIndex(const QString& code)
{
    // Blanks around the code and its case are ignored, so "c002 " gives 1.
    for (int i = 0; i < 4; ++i)
        if (code.trimmed().compare(QLatin1String(kMealFields[i].code), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// Needs `result` in the order of PersonMealStatement. One appended row stays open throughout:
// meals fill it, the subtotal posts it and opens the next, and the row left over at the end takes
// the total. An empty result leaves `hz` as it was, without a total row.
void FillPersonMealSummary(const db::Dataset& result, db::Dataset& hz)
{
    if (result.isEmpty())
        return;
    const int fJgBm = result.requireField(QStringLiteral("jg_bm"));
    const int fWzGh = result.requireField(QStringLiteral("wz_gh"));
    const int fGh = result.requireField(QStringLiteral("gh"));
    const int fCc = result.requireField(QStringLiteral("cc"));
    const int fJe = result.requireField(QStringLiteral("je"));
    const int fCs = result.requireField(QStringLiteral("cs"));
    // Held back until the loop ends, because the total belongs into the row that is still open
    // then.
    Value totalAmount;
    Value totalCount;
    hz.append();
    for (int r = 0; r < result.recordCount(); ++r) {
        const Value cc = result.valueAt(r, fCc);
        const Value gh = result.valueAt(r, fGh);
        if (!cc.isNull()) {
            // A meal period of the person whose subtotal comes next.
            if (const int m = MealIndex(cc.toString()); m >= 0) {
                // For example, C002 with 15.00 and C001 with 6.00, then a subtotal of 21.00, make
                // one row with wcje 15.00, zcje 6.00 and hzje 21.00.
                hz.setValue(QString::fromLatin1(kMealFields[m].amount), result.valueAt(r, fJe));
                hz.setValue(QString::fromLatin1(kMealFields[m].count), result.valueAt(r, fCs));
            }
        } else if (!gh.isNull()) {
            // The person's subtotal finishes the row.
            hz.setValue(QStringLiteral("hzje"), result.valueAt(r, fJe));
            hz.setValue(QStringLiteral("hzcs"), result.valueAt(r, fCs));
            hz.setValue(QStringLiteral("jh_kh"), gh);
            hz.setValue(QStringLiteral("jg_bm"), result.valueAt(r, fJgBm));
            hz.setValue(QStringLiteral("wz_gh"), result.valueAt(r, fWzGh));
            hz.post();
            hz.append();
        } else {
            // The grand total (or the subtotal of a person missing from empinfo).
            totalAmount = result.valueAt(r, fJe);
            totalCount = result.valueAt(r, fCs);
        }
    }
    hz.setValue(QStringLiteral("jg_bm"), Value(QStringLiteral("合计：")));
    hz.setValue(QStringLiteral("hzje"), totalAmount);
    hz.setValue(QStringLiteral("hzcs"), totalCount);
    hz.post();
}

// ---- department summary -----------------------------------------------------------------

QString DepartmentTypeCondition(int category)
{
    // Indexed by category like Categories() but with conditions of its own: refunds also take type
    // 12 here, and meal orders are type 6 at terminals above 60000. Changing one list does not
    // change the other. value() gives an empty string beyond the end.
    static const QStringList conditions = {
        QString(),                                     // 全部明细
        QStringLiteral(" B.Type = 1 "),                // 开户明细
        QStringLiteral(" B.Type In (2,8) "),           // 充值明细
        QStringLiteral(" B.Type In (3,12) "),          // 退款明细
        QStringLiteral(" B.Type = 4 "),                // 换卡销户
        QStringLiteral(" B.Type = 5 "),                // 补助明细
        QStringLiteral(" B.Type = 6 and B.JH>60000 "), // 报餐明细
        QStringLiteral(" B.Type in (6,7) "),           // 消费明细
        QString(),                                     // 离职销户
        QString(),                                     // 报餐异常
    };
    return conditions.value(category);
}

// The category's list text is repeated in each row as jylx. With an empty person filter, bills
// without a person are summed under a null department, as the right join keeps them.
QString DepartmentStatement(int category, const QString& personFilter, const QDate& start, const QDate& end)
{
    const QString dates = QStringLiteral(" (rq Between ") + QuotedStr(DayText(start) + QStringLiteral(" 00:00:00")) +
                          QStringLiteral(" and ") + QuotedStr(DayText(end) + QStringLiteral(" 23:59:59")) + QStringLiteral(")");
    QString condition = personFilter.isEmpty() ? dates : QStringLiteral("A.") + personFilter + QStringLiteral(" and ") + dates;
    if (const QString type = DepartmentTypeCondition(category); !type.isEmpty())
        condition += QStringLiteral(" and ") + type;
    return QStringLiteral(" Select deptnum as bm_bh, deptname as bm_Name, ") + QuotedStr(Categories().value(category).item) +
           QStringLiteral(" as jylx, sum(je) as je,  sum(case when b.type=6 and b.jh<60000 then 1 else 0 end) as cs, sum(ssje) "
                          "as ssje,  sum(stje) as stje, sum(yj) as yj, sum(zsje) as zsje, sum(zjje) as zjje  From Empinfoall A "
                          "Right Join cyBill B On A.empid = B.empid Join cyType D on D.xh = B.type  Where (") +
           condition + QStringLiteral(") Group by deptnum, deptname Order by bm_bh");
}

// ---- person balance summary -------------------------------------------------------------

const QString kHasDepositColumn =
    QStringLiteral("select id from syscolumns where  id=(select id from sysobjects where name='cycard') and name='yj2'");
const QString kAddDepositColumn = QStringLiteral("ALTER TABLE dbo.cycard ADD yj2 numeric(18, 2) NOT NULL default 0");
// Touches only cards whose yj2 is still 0, so a repeated run leaves the deposits already copied
// alone.
const QString kDepositsAtIssue = QStringLiteral("update cycard set yj2=yj where yj>0 and yj2=0");
const QString kDepositsOfCancelled =
    QStringLiteral("update cycard set yj2=b.yj from cycard a inner join cyxh b on a.kh=b.kh where b.yj>0 and a.yj2=0");

// Has to run before the deposit statements below, which read yj2. The column must exist before the
// two updates name it; both skip rows already filled, so the call can be repeated.
void PrepareDepositColumn(db::Connection& con)
{
    if (con.query(kHasDepositColumn)->isEmpty())
        con.execute(kAddDepositColumn);
    con.execute(kDepositsAtIssue);
    con.execute(kDepositsOfCancelled);
}

namespace {

// The balance after each card's last transaction before `day`.
QString BalancesBefore(const QDate& day, const char* alias, const char* tail)
{
    const QString d = Quoted(day);
    // The inner select finds the highest serial per card before the day, and the outer one fetches
    // the balance of that bill. The tail is an SQL line comment, so nothing may follow it on its
    // line.
    return QStringLiteral("select kh,ye as %1 from cybill a where exists (select * from  (select kh, max(lsh) as lsh "
                          "from cybill where kh > 10000 and type > 0 and rq < %2  group by kh) b  where a.kh=b.kh and "
                          "a.lsh=b.lsh ) and a.rq < %3 order by empid,kh  %4")
        .arg(QLatin1String(alias), d, d, QString::fromUtf8(tail));
}

} // namespace

QString OpeningBalances(const QDate& start)
{
    return QLatin1Char(' ') + BalancesBefore(start, "qcye", "--期初余额 ");
}

// Asks for the balance before the day after `end`: with an end on the 31st the limit is the 1st,
// so bills of the whole last day count.
QString ClosingBalances(const QDate& end)
{
    return BalancesBefore(end.addDays(1), "qmye", "--期未余额");
}

namespace {

// The balances of BalancesBefore for the cards of cycard, each card's last
// serial found by a seek on cybill's (kh, lsh) index instead of a grouping
// of all its history.
QString SeekBalancesBefore(const QDate& day, const char* alias)
{
    const QString d = Quoted(day);
    // A card without a bill before the day gets a null lsh and falls out in the join; the caller
    // then takes 0.00 for it. Cards missing from cycard do not appear either, which costs nothing
    // because CardList reads cycard too.
    return QStringLiteral("select a.kh, a.ye as %1 from (select c.kh, (select max(b.lsh) from cybill b where b.kh = c.kh "
                          "and b.type > 0 and b.rq < %2) as lsh from cycard c where c.kh > 10000) m inner join cybill a "
                          "on a.kh = m.kh and a.lsh = m.lsh where a.rq < %3 order by a.empid, a.kh")
        .arg(QLatin1String(alias), d, d);
}

} // namespace

QString OpeningBalancesBySeek(const QDate& start)
{
    return SeekBalancesBefore(start, "qcye");
}

QString ClosingBalancesBySeek(const QDate& end)
{
    return SeekBalancesBefore(end.addDays(1), "qmye");
}

// Chooses between the two forms of the balance statements; both return kh with qcye or qmye, so
// the reading code stays the same.
bool SeeksBalances(const db::Connection& connection)
{
    return domain::SendsEmbeddedStatements(connection);
}

// Shares no type with MoneyOut. A bill of a type found in neither list that still changed the
// balance would surface as an imbalance in the remark.
QString MoneyIn(const QDate& start, const QDate& end)
{
    return QStringLiteral("select kh, sum(je) as cz from cybill where type in (1,2,3,4,5,8) and rq >= %1 and rq < %2 "
                          "group by kh order by kh")
        .arg(Quoted(start), Quoted(end.addDays(1)));
}

// The sum keeps the sign of the bills, so spending comes out negative and is added, not
// subtracted, in Imbalance.
QString MoneyOut(const QDate& start, const QDate& end)
{
    return QStringLiteral("select kh, sum(je) as xf from cybill where type in (6,7,11,12) and rq >= %1 and rq < %2 "
                          "group by kh order by kh")
        .arg(Quoted(start), Quoted(end.addDays(1)));
}

// The left join keeps cards without a person; their gh is null, which BuildPersonBalance tests
// for. An empty filter becomes 1=1 so that the brackets are not left empty.
QString CardList(const QString& personFilter)
{
    return QStringLiteral("select d.deptname as bmmc, d.name, d.gonghao as gh, c.kh from (select empid, kh from cycard "
                          "where kh>10000 and (") +
           (personFilter.isEmpty() ? QStringLiteral("1=1") : personFilter) +
           QStringLiteral(")) c left join Empinfoall d on c.Empid=d.Empid order by deptnum, gonghao");
}

const QString kBalanceShape = QStringLiteral("select * from cyRSHZ");

// `p` goes into the text as it is and must be a complete condition, "1=1" for everybody; an empty
// string would leave a dangling "and". The same holds for the statements that follow.
QString DepositsBefore(const QDate& start, const QString& p)
{
    return QStringLiteral("select Isnull(sum(yj2), 0) as sqyjsl from cycard where fkdate < ") + Quoted(start) +
           QStringLiteral(" and ") + p;
}

// Returned deposits come out negative so that they can be added: 500.00 taken and -120.00 returned
// leave 380.00 held.
QString DepositsReturnedBefore(const QDate& start, const QString& p)
{
    return QStringLiteral("select Isnull(sum(yj), 0) * (-1) as sqyjzc from cyxh where xhrq < ") + Quoted(start) +
           QStringLiteral(" and ") + p;
}

QString DepositsTaken(const QDate& start, const QDate& end, const QString& p)
{
    return QStringLiteral("select Isnull(sum(yj2), 0) as yj_in from cycard where fkdate >= ") + Quoted(start) +
           QStringLiteral(" and fkdate < ") + Quoted(end.addDays(1)) + QStringLiteral(" and ") + p;
}

QString DepositsReturned(const QDate& start, const QDate& end, const QString& p)
{
    return QStringLiteral("select Isnull(sum(yj), 0) * (-1) as yj_out from cyxh where xhrq >= ") + Quoted(start) +
           QStringLiteral(" and xhrq < ") + Quoted(end.addDays(1)) + QStringLiteral(" and ") + p;
}

QString DepositsAtEnd(const QDate& end, const QString& p)
{
    return QStringLiteral("select Isnull(sum(yj2), 0) as yjqmsl from cycard where fkdate < ") + Quoted(end.addDays(1)) +
           QStringLiteral(" and ") + p;
}

// Added to DepositsAtEnd this gives the deposits held at the end, counted from the beginning and
// not from the range, so the closing row has an independent figure to compare with.
QString DepositsReturnedByEnd(const QDate& end, const QString& p)
{
    return QStringLiteral("select Isnull(sum(yj), 0) * (-1) as yjqmout from cyxh where xhrq < ") + Quoted(end.addDays(1)) +
           QStringLiteral(" and ") + p;
}

// The result column bears the same name as in DepositsBefore; Scalar reads by position, so the
// name has no effect there.
QString FeesBefore(const QDate& start, const QString& p)
{
    return QStringLiteral("select Isnull(sum(sxf), 0) as sqyjsl from cybill where type = 1 and rq < ") + Quoted(start) +
           QStringLiteral(" and ") + p;
}

QString FeesTaken(const QDate& start, const QDate& end, const QString& p)
{
    return QStringLiteral("select Isnull(sum(sxf), 0) as yj_in from cybill where type = 1 and rq >= ") + Quoted(start) +
           QStringLiteral(" and rq < ") + Quoted(end.addDays(1)) + QStringLiteral(" and ") + p;
}

QString FeesByEnd(const QDate& end, const QString& p)
{
    return QStringLiteral("select Isnull(sum(sxf), 0) as yjqmsl from cybill where type = 1 and rq < ") + Quoted(end.addDays(1)) +
           QStringLiteral(" and ") + p;
}

const QString kTerminalUsages = QStringLiteral("select xh, mc from cySbyt order by xh");

// Sums the consumption at the terminals of one usage. Bills of a terminal that cydevice does not
// list fall under no usage.
QString ConsumptionOfUsage(const QDate& start, const QDate& end, const QString& p, qint64 usage)
{
    return QStringLiteral("select isnull(sum(je),0) as flxf from cybill where (type in (6,7,11,12)) and (rq >= ") +
           Quoted(start) + QStringLiteral(" and rq < ") + Quoted(end.addDays(1)) + QStringLiteral(")  and (") + p +
           QStringLiteral(") and (jh in (select jh from cydevice where sbyt=") + QString::number(usage) + QStringLiteral("))");
}

QString SelfServiceRecharges(const QDate& start, const QDate& end, const QString& p)
{
    return QStringLiteral("select isnull(sum(je),0) as flxf from cybill where (type=8) and (rq >= ") + Quoted(start) +
           QStringLiteral(" and rq < ") + Quoted(end.addDays(1)) + QStringLiteral(") and (") + p + QStringLiteral(")");
}

// `out` carries its negative sign: 100.00 + 50.00 + (-30.00) - 120.00 gives 0.00, and a closing
// balance of 115.00 would give 5.00.
Decimal Imbalance(const Decimal& ye1, const Decimal& in, const Decimal& out, const Decimal& ye2)
{
    return (ye1 + in + out - ye2).rescaled(2);
}

// Empty when the row balances, otherwise the difference without trailing zeros: 2.50 becomes
// "2.5". For 10.00 the loop stops at the point, leaving "10.", and the point is then removed, so
// the zero of the ten survives.
QString ImbalanceRemark(const Decimal& imbalance)
{
    const Decimal d = imbalance.rescaled(2);
    if (d.units() == 0)
        return QString();
    QString text = d.toString();
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

namespace {

// A per-card result as card number → amount; a card listed twice keeps its first row.
QHash<qint64, Decimal> ByCard(db::Connection& con, const QString& sql, const QString& field)
{
    const auto ds = con.query(sql);
    const int fKh = ds->requireField(QStringLiteral("kh"));
    const int fValue = ds->requireField(field);
    QHash<qint64, Decimal> out;
    out.reserve(ds->recordCount());
    for (int r = 0; r < ds->recordCount(); ++r) {
        // Keyed by number so that the lookup in BuildPersonBalance does not depend on how a
        // statement sorts its rows.
        const qint64 kh = ds->valueAt(r, fKh).toInt();
        if (!out.contains(kh))
            out.insert(kh, Money(ds->valueAt(r, fValue)));
    }
    return out;
}

// A closing row with its four amounts and the imbalance remark.
BalanceRow ClosingRow(const QString& label, const Decimal& ye1, const Decimal& in, const Decimal& out, const Decimal& ye2)
{
    BalanceRow row;
    row.bm = label;
    row.ye1 = ye1;
    row.inJe = in;
    row.outJe = out;
    row.ye2 = ye2;
    row.bak = ImbalanceRemark(Imbalance(ye1, in, out, ye2));
    return row;
}

} // namespace

// Loads four maps covering the cards of the whole ledger, then walks the card list and looks each
// card up, so the person filter acts on the list and on the closing rows but not on the maps.
// Closing rows follow the cards; without cards the result is empty and has no closing rows.
QVector<BalanceRow> BuildPersonBalance(db::Connection& con, const QString& personFilter, const QDate& start, const QDate& end,
                                       bool perUsage, const std::function<void(int done, int cards)>& perCard)
{
    const bool seek = SeeksBalances(con);
    const QHash<qint64, Decimal> opening =
        ByCard(con, seek ? OpeningBalancesBySeek(start) : OpeningBalances(start), QStringLiteral("qcye"));
    const QHash<qint64, Decimal> closing =
        ByCard(con, seek ? ClosingBalancesBySeek(end) : ClosingBalances(end), QStringLiteral("qmye"));
    const QHash<qint64, Decimal> moneyIn = ByCard(con, MoneyIn(start, end), QStringLiteral("cz"));
    const QHash<qint64, Decimal> moneyOut = ByCard(con, MoneyOut(start, end), QStringLiteral("xf"));
    const auto cards = con.query(CardList(personFilter));
    const int fBm = cards->requireField(QStringLiteral("bmmc"));
    const int fName = cards->requireField(QStringLiteral("name"));
    const int fGh = cards->requireField(QStringLiteral("gh"));
    const int fKh = cards->requireField(QStringLiteral("kh"));

    QVector<BalanceRow> rows;
    // The four extra places are enough for the three closing rows without usages; a long usage
    // list just makes the vector grow.
    rows.reserve(cards->recordCount() + 4);
    Decimal totalYe1 = Zero(), totalIn = Zero(), totalOut = Zero(), totalYe2 = Zero();
    for (int r = 0; r < cards->recordCount(); ++r) {
        BalanceRow row;
        row.bm = cards->valueAt(r, fBm).toString();
        row.name = cards->valueAt(r, fName).toString();
        row.gh = cards->valueAt(r, fGh).toString();
        const qint64 kh = cards->valueAt(r, fKh).toInt();
        row.kh = QString::number(kh);
        // A card without a person row shows no amounts and counts in no total.
        if (!row.gh.isEmpty()) {
            // A card missing from a map counts as 0.00, so a card first used within the range
            // opens at zero.
            const Decimal ye1 = opening.value(kh, Zero());
            const Decimal in = moneyIn.value(kh, Zero());
            const Decimal out = moneyOut.value(kh, Zero());
            const Decimal ye2 = closing.value(kh, Zero());
            row.ye1 = ye1;
            row.inJe = in;
            row.outJe = out;
            row.ye2 = ye2;
            row.bak = ImbalanceRemark(Imbalance(ye1, in, out, ye2));
            totalYe1 = totalYe1 + ye1;
            totalIn = totalIn + in;
            totalOut = totalOut + out;
            totalYe2 = totalYe2 + ye2;
        }
        rows.push_back(std::move(row));
        // Progress counts from 1 and includes cards without a person row, so it ends at the full
        // number of cards.
        if (perCard)
            perCard(r + 1, cards->recordCount());
    }
    if (rows.isEmpty())
        return rows;

    const QString p = personFilter.isEmpty() ? QStringLiteral("1=1") : personFilter;
    if (!perUsage) {
        // Opening and closing are each deposits taken plus the negative returns up to that point.
        // An empty remark means that opening, taken and returned add up to closing.
        rows.push_back(ClosingRow(QStringLiteral("押金合计："),
                                  Scalar(con, DepositsBefore(start, p)) + Scalar(con, DepositsReturnedBefore(start, p)),
                                  Scalar(con, DepositsTaken(start, end, p)), Scalar(con, DepositsReturned(start, end, p)),
                                  Scalar(con, DepositsAtEnd(end, p)) + Scalar(con, DepositsReturnedByEnd(end, p))));
        // No fees are paid back in this row, so its outgoing amount is 0.00 and closing should
        // equal opening plus taken.
        rows.push_back(ClosingRow(QStringLiteral("手续费合计："), Scalar(con, FeesBefore(start, p)),
                                  Scalar(con, FeesTaken(start, end, p)), Zero(), Scalar(con, FeesByEnd(end, p))));
    } else {
        // Read by position below: column 0 is xh, column 1 is mc. These rows set just the outgoing
        // amount; the other amounts stay unset, and FillPersonBalance then leaves their fields
        // alone.
        const auto usages = con.query(kTerminalUsages);
        for (int r = 0; r < usages->recordCount(); ++r) {
            BalanceRow row;
            row.bm = usages->valueAt(r, 1).toString();
            row.outJe = Scalar(con, ConsumptionOfUsage(start, end, p, usages->valueAt(r, 0).toInt()));
            rows.push_back(std::move(row));
        }
        BalanceRow recharges;
        recharges.bm = QStringLiteral("POS机充值(小计)");
        recharges.outJe = Scalar(con, SelfServiceRecharges(start, end, p));
        rows.push_back(std::move(recharges));
    }
    // The persons' totals as they are; what they fail to explain is the remark.
    rows.push_back(ClosingRow(QStringLiteral("消费(合计)"), totalYe1, totalIn, totalOut, totalYe2));
    return rows;
}

// Empty texts and unset amounts are not written, which keeps "no amount" apart from an amount of
// 0.00. `rshz` has to be open with these fields; rows are appended in the order given.
void FillPersonBalance(const QVector<BalanceRow>& rows, db::Dataset& rshz)
{
    const auto setText = [&rshz](const char* field, const QString& text) {
        if (!text.isEmpty())
            rshz.setValue(QString::fromLatin1(field), Value(text));
    };
    const auto setMoney = [&rshz](const char* field, const std::optional<Decimal>& amount) {
        if (amount)
            rshz.setValue(QString::fromLatin1(field), Value(*amount));
    };
    for (const BalanceRow& row : rows) {
        rshz.append();
        setText("bm", row.bm);
        setText("gh", row.gh);
        setText("name", row.name);
        setText("kh", row.kh);
        setMoney("ye1", row.ye1);
        setMoney("InJe", row.inJe);
        setMoney("OutJe", row.outJe);
        setMoney("ye2", row.ye2);
        setText("bak", row.bak);
        rshz.post();
    }
}

// ---- results-window summaries -----------------------------------------------------------

QString DropWorkTable(const QString& name)
{
    // The leading "#" marks a temporary table and is not part of the identifier, so "#cy_rq_canci"
    // is checked as "cy_rq_canci". The check precedes the text because the name goes into a string
    // literal and into brackets.
    domain::RequireIdentifier(name.startsWith(QLatin1Char('#')) ? name.mid(1) : name, "table name");
    return QStringLiteral("if exists (select * from tempdb.dbo.sysobjects where id = object_id(N") +
           QuotedStr(QStringLiteral("tempdb.dbo.") + name) + QStringLiteral(")) drop table [dbo].[") + name + QStringLiteral("]");
}

// rq is text because it holds days, department names and the total label alike; isdate(rq) later
// picks out the day rows. Id numbers the rows as they are inserted, and ShownMeals sorts by it, so
// insertion order is display order.
const QString kCreateMealTable = QStringLiteral(
    "create table #cy_rq_canci([Id] int not null primary key IDENTITY(1,1), [rq] varchar(40), [c1je] float default "
    "0, [c2je] float default 0, [c3je] float default 0, [c4je] float default 0, [c1cs] int default 0, [c2cs] int "
    "default 0, [c3cs] int default 0, [c4cs] int default 0, [xjje] float default 0, [xjcs] int default 0, [bzje] "
    "float default 0, [bzcs] int default 0, [bak] varchar(50) default '')");
// The label comes first, then amount and count of each period in turn, the order in which
// InsertMealRow binds them.
const QString kInsertMealRow = QStringLiteral(
    "insert into #cy_rq_canci(rq, c1je, c1cs, c2je, c2cs, c3je, c3cs, c4je, c4cs) values(?, ?, ?, ?, ?, ?, ?, ?, ?)");

// An empty string means the range is accepted. daysTo leaves out the first day, so a difference of
// 366 passes, which is 367 days with both ends counted.
QString DailyRangeRefusal(const QDate& start, const QDate& end)
{
    if (end < start)
        return QStringLiteral("开始日期不能大于结束日期！");
    if (start.daysTo(end) >= 367)
        return QStringLiteral("日期范围不能超过1年！");
    return QString();
}

// Reckoned in the same way: a difference of 60 passes, which is 61 days with both ends counted.
QString DepartmentMealRangeRefusal(const QDate& start, const QDate& end)
{
    if (end < start)
        return QStringLiteral("开始日期不能大于结束日期！");
    if (start.daysTo(end) >= 61)
        return QStringLiteral("日期范围不能超过60天！");
    return QString();
}

// Covers the day from its start to before the next one, so the time of a bill does not matter. The
// variables have the ten characters of yyyy-MM-dd.
QString DayMeals(const QDate& day)
{
    return QStringLiteral(" DECLARE @rq1 varchar(10); DECLARE @rq2 varchar(10); set @rq1=%1; set @rq2=%2; select cc, "
                          "-sum(je) as je, sum(case when type=6 and jh<60000 then 1 else 0 end) as cs  from cyBill c "
                          "where type in(6,7) and (rq >= @rq1 and rq < @rq2) group by cc order by cc")
        .arg(Quoted(day), Quoted(day.addDays(1)));
}

// The join compares text: style 120 cut to ten characters gives yyyy-MM-dd, the form DayText wrote
// into rq. All amounts of type 5 are summed with their sign, but only positive ones are counted.
// Rows whose rq is not a date keep their 0.
QString SubsidiesPerDay(const QDate& start, const QDate& end)
{
    return QStringLiteral(" update #cy_rq_canci set bzje=b.bzje, bzcs=b.bzcs from #cy_rq_canci a inner join  (select "
                          "CONVERT(char(10),rq, 120) as rq, sum(je) as bzje, sum(case when je>0 then 1 else 0 end) as "
                          "bzcs from cybill  where type=5 and (rq >= %1 and rq < %2) group by CONVERT(char(10),rq, "
                          "120)) b on a.rq=b.rq  where isdate(a.rq)=1 ")
        .arg(Quoted(start), Quoted(end.addDays(1)));
}

// The isdate test keeps the total row out of its own sum. Where no label is a date, the sum is
// null and isnull turns it into 0. The row is found by its label, so the literal must stay equal
// to kTotalLabel.
const QString kTotalSubsidies =
    QStringLiteral("update #cy_rq_canci set bzje=(select isnull(sum(bzje),0) from #cy_rq_canci where isdate(rq)=1),bzcs=(select "
                   "isnull(sum(bzcs),0) from #cy_rq_canci where isdate(rq)=1) where rq='合计'");
// Covers the total row as well, so that row has to be inserted before this runs.
const QString kDayTotals = QStringLiteral("update #cy_rq_canci set xjje=c1je+c2je+c3je+c4je, xjcs=c1cs+c2cs+c3cs+c4cs");

namespace {

// `label` becomes the heading of the first column, so one table layout serves both the daily and
// the department summary.
QString ShownMeals(const char* label)
{
    return QStringLiteral("select rq as %1,  c1je as 早餐金额, c1cs as 早餐次数, c2je as 午餐金额, c2cs as 午餐次数, "
                          "c3je as 晚餐金额, c3cs as 晚餐次数, c4je as 夜宵金额, c4cs as 夜宵次数, xjje as 日消费额, "
                          "xjcs as 消费次数, bzje as 补助金额, bzcs as 补助次数, bak  as 备注 from #cy_rq_canci order by id")
        .arg(QString::fromUtf8(label));
}

} // namespace

const QString kDailyShown = ShownMeals("日期");
const QString kDepartmentMealShown = ShownMeals("部门");

// The prefix "b." names empinfoall inside DepartmentMeals, where both joined tables have an empid.
QString DepartmentMealPersons(const QString& personFilter)
{
    return personFilter.isEmpty() ? QStringLiteral(" 1=1") : QStringLiteral("b.") + personFilter;
}

// Departments are merged by the first four characters of their number: 000102 and 000103 both
// count under 0001, whose name comes from deptinfo. `p` is appended after arg() has run, so a
// percent sign in it is not taken for a placeholder. Bills without a person drop out in the inner
// join.
QString DepartmentMeals(const QString& p, const QDate& start, const QDate& end)
{
    return QStringLiteral("  DECLARE @rq1 varchar(10); DECLARE @rq2 varchar(10); set @rq1=%1; set @rq2=%2; select "
                          "a.*,b.deptname from ( select substring(b.deptnum,1,4) as deptnum,cc, -sum(je) as je, "
                          "sum(case when type=6 and jh<60000 then 1 else 0 end) as cs from cyBill a, empinfoall b  "
                          "where a.empid=b.empid and a.type in(6,7) and (a.rq >= @rq1 and a.rq < @rq2) and ")
               .arg(Quoted(start), Quoted(end.addDays(1))) +
           p +
           QStringLiteral(" group by substring(b.deptnum,1,4),cc ) a , deptinfo b where a.deptnum=b.deptnum order "
                          "by a.deptnum,cc");
}

namespace {

// One row of #cy_rq_canci: a label and the amounts and counts of the four
// meal periods.
struct MealRow {
    QString label;
    Decimal amount[4] = {Zero(), Zero(), Zero(), Zero()};
    qint64 count[4] = {0, 0, 0, 0};
};

// Adds a result row (cc, je, cs) to `row` and to the period totals; other
// codes count nowhere.
void AddMeal(const db::Dataset& ds, int r, MealRow& row, MealRow& totals)
{
    const int m = MealIndex(ds.valueAt(r, ds.requireField(QStringLiteral("cc"))).toString());
    if (m < 0)
        return;
    const Decimal amount = Money(ds.valueAt(r, ds.requireField(QStringLiteral("je"))));
    const qint64 count = ds.valueAt(r, ds.requireField(QStringLiteral("cs"))).toInt();
    // Assigned, not added: the statements group by cc, so a period is expected once per row. The
    // totals do add up, over all rows.
    row.amount[m] = amount;
    row.count[m] = count;
    totals.amount[m] = totals.amount[m] + amount;
    totals.count[m] += count;
}

void InsertMealRow(db::Connection& con, const MealRow& row)
{
    db::Params params{Value(row.label)};
    for (int m = 0; m < 4; ++m)
        params << Value(row.amount[m].rescaled(2)) << Value(static_cast<std::int64_t>(row.count[m]));
    con.execute(kInsertMealRow, params);
}

// Removes the table of an earlier summary on this connection first, as creating it again would
// fail while it exists.
void NewMealTable(db::Connection& con)
{
    con.execute(DropWorkTable(QStringLiteral("#cy_rq_canci")));
    con.execute(kCreateMealTable);
}

// The total row, then the subsidies per day and of the total, then the day totals.
void FinishMealTable(db::Connection& con, MealRow totals, const QDate& start, const QDate& end)
{
    // The order of the steps is binding: kTotalSubsidies needs the total row in place and the day
    // rows already filled by SubsidiesPerDay. `totals` is a copy, so the caller's row keeps its
    // empty label.
    totals.label = kTotalLabel;
    InsertMealRow(con, totals);
    con.execute(SubsidiesPerDay(start, end));
    con.execute(kTotalSubsidies);
    con.execute(kDayTotals);
}

} // namespace

// Returns the refusal text, or an empty string. A day without bills still gets a row of zeros.
// When afterDay returns false the work stops with the days so far in the table, without total row
// or subsidies, and the result is empty as well, so the caller has to remember that it stopped the
// run.
QString BuildDailyMealSummary(db::Connection& con, const QDate& start, const QDate& end,
                              const std::function<bool(const QDate&)>& afterDay)
{
    if (const QString refusal = DailyRangeRefusal(start, end); !refusal.isEmpty())
        return refusal;
    NewMealTable(con);
    MealRow totals;
    for (QDate day = start; day <= end; day = day.addDays(1)) {
        const auto meals = con.query(DayMeals(day));
        MealRow row;
        row.label = DayText(day);
        for (int r = 0; r < meals->recordCount(); ++r)
            AddMeal(*meals, r, row, totals);
        InsertMealRow(con, row);
        if (afterDay && !afterDay(day))
            return QString();
    }
    FinishMealTable(con, totals, start, end);
    return QString();
}

// Depends on the statement's sorting by deptnum: a new number closes the open row and starts the
// next, so 0001, 0001, 0002 make two rows. Unsorted input would split a department.
QString BuildDepartmentMealSummary(db::Connection& con, const QString& personFilter, const QDate& start, const QDate& end)
{
    if (const QString refusal = DepartmentMealRangeRefusal(start, end); !refusal.isEmpty())
        return refusal;
    const QString statement = DepartmentMeals(DepartmentMealPersons(personFilter), start, end);
    NewMealTable(con);
    const auto meals = con.query(statement);
    const int fDeptnum = meals->requireField(QStringLiteral("deptnum"));
    const int fDeptname = meals->requireField(QStringLiteral("deptname"));
    MealRow totals;
    std::optional<MealRow> row;
    QString department;
    for (int r = 0; r < meals->recordCount(); ++r) {
        const QString deptnum = meals->valueAt(r, fDeptnum).toString();
        // Testing `row` first lets the first result open a row even if its deptnum is empty and so
        // equals the initial `department`.
        if (!row || deptnum != department) {
            if (row)
                InsertMealRow(con, *row);
            row = MealRow{};
            row->label = meals->valueAt(r, fDeptname).toString();
            department = deptnum;
        }
        AddMeal(*meals, r, *row, totals);
    }
    // The last department has no successor to close it. Without results nothing is inserted here,
    // and the table gets just a total row of zeros.
    if (row)
        InsertMealRow(con, *row);
    FinishMealTable(con, totals, start, end);
    return QString();
}

} // namespace canteen::txnledger
