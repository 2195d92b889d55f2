/*
 * Builds the SQL text for meal-order counts and meal anomalies from cybill, and runs the two lists
 * that pass through temporary tables. One routine fills fixed templates with conditions; for the
 * embedded database a range on the raw rq is added, by editing a finished tab statement or by
 * using a second anomaly template. The person list takes one more step, folding rolled-up counts
 * into one record per person. Dropping, filling and reading a temporary table must happen in that
 * order on one connection.
 */
#include "txnledger/meal_order_queries.h"

#include <initializer_list>

#include "domain/common/sqltext.h"
#include "domain/ledger/consolidation.h"
#include "platform/db/error.h"
#include "txnledger/txn_queries.h"

namespace canteen::txnledger {

using domain::QuotedStr;

namespace {

// The statements as format templates: each "%s" takes, in order, the date
// condition and the person condition (the anomalies: the first meal day,
// the day after the last and the person condition); "%%" stands for "%".
constexpr char kTerminalTab[] =
    "select rq, jh, cc,  sum(case when type=11 then 1 else -1 end) as sjcs,  (select cc.jgname from "
    "cydevice aa left join cyqiyu bb on aa.pzno=bb.qyno left join cyjg cc on bb.jgno=cc.jgbh where aa.jh=a.jh) "
    "as stmc  from (select empid, jh, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) %% 4 "
    "as cc, type from cybill where type in (11,12)) a  where rq %s and %s group by rq, jh, cc having "
    "sum(case when type=11 then 1 else -1 end) > 0 order by stmc, rq, jh, cc";
// Day and meal both come from bc: with rq 2024-03-10 and bc 6, (6-1)/4 = 1 moves the day to
// 2024-03-11 and (6-1) % 4 = 1 means lunch. Three rows of type 11 and one of type 12 count as 2; a
// group that nets to zero is dropped by the having clause.
constexpr char kCanteenTab[] =
    "select rq, (select jgname from cyjg where jgbh=jg) as stmc, cc,  sum(case when type=11 then 1 else "
    "-1 end) as sjcs  from (select empid, jg, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) "
    "%% 4 as cc, type from cybill where type in (11,12)) a  where rq %s and %s group by rq, jg, cc having "
    "sum(case when type=11 then 1 else -1 end) > 0 order by rq, stmc, cc ";
constexpr char kDateTab[] =
    "select rq, cc, (select tcbh from cytcsz where id=tc) as tc, sum(case when type=11 then 1 else -1 "
    "end) as sjcs,  '' as bmmc, (select tcmc from cytcsz where id=tc) as tcmc  from (select empid, convert(varchar(10), "
    "(rq + (bc-1)/4), 120) as rq, (bc-1) %% 4 as cc, tc, type from cybill where type in (11,12)) a  "
    "where rq %s and %s group by rq, cc, tc having sum(case when type=11 then 1 else -1 end) > 0 order "
    "by rq, cc, tc";
constexpr char kDateByDepartmentTab[] =
    "select rq, cc, (select tcbh from cytcsz where id=tc) as tc, sum(case when type=11 then 1 else -1 "
    "end) as sjcs,  (select deptfullname from deptinfo where deptid=depid) as bmmc, (select tcmc from "
    "cytcsz where id=tc) as tcmc  from (select empid, (select deptid from empinfo where empid=cybill.empid) "
    "as depid, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) %% 4 as cc, tc, type from cybill "
    "where type in (11,12)) a  where rq %s and %s group by rq, depid, cc, tc having sum(case when type=11 "
    "then 1 else -1 end) > 0 order by rq, depid, cc, tc";
// The rollup adds a row with cc null per empid and one grand total. Nulls sort lowest on SQL
// Server, so "cc desc" puts a person's subtotal after the meals, as FillPersonSummary needs. The
// zeros pad gh to eleven characters ('123' becomes '00000000123') so that shorter numbers sort
// first.
constexpr char kPersonCounts[] =
    " select gh,gh as wz_gh,cc,cs, (select name from empinfo where gonghao=gh) as name,  (select deptfullname "
    "from empinfo left join deptinfo on empinfo.deptid=deptinfo.deptid where gonghao=gh) as jg_bm  from "
    "(select (select gonghao from empinfo where empinfo.empid = a.empid) as gh, cc,  sum(case when type=11 "
    "then 1 else -1 end) as cs  from (select empid, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, "
    "(bc-1) %% 4 as cc, tc, type  from cybill where type in (11,12)) a  where rq  %s and %s  group by "
    "empid, cc with rollup having sum(case when type=11 then 1 else -1 end) > 0  ) b order by jg_bm, "
    "left('00000000000',abs(11-len(gh))) + gh, cc desc ";
// Types 6 and 12 both count -1 against the +1 of type 11. A lone type 11 row gives zcs 1 and
// '未消餐', a lone type 6 row -1 and '未报餐'; yccs is 1 for both.
constexpr char kAnomalies[] =
    "select deptname as bm_name, gonghao as gh, name, a.rq, (a.cc%%4) as cc, abs(zcs) as yccs,  (case "
    "when zcs>0 then '未消餐' else '未报餐' end) as ycyy, zcs into #cybc from  (select empid, convert(char(10), "
    "rq + (bc-1)/4, 120) as rq, (bc-1) %% 4 as cc,  sum(case when type=11 then 1 else -1 end) as zcs "
    "from cybill  where  ((rq + (bc-1)/4) >= %s and (rq + (bc-1)/4) < %s) and (Type in(6, 11, 12)) and bc>0 "
    "and %s  group by empid, convert(char(10), rq + (bc-1)/4, 120), (bc-1) %% 4) a  inner join empinfoall b on "
    "a.empid=b.empid where zcs<>0  and a.empid in (select empid from cycard where cardlevel<8)  order by deptnum, "
    "gonghao, a.rq, a.cc";

// The anomalies on the embedded database: the system's statement with its
// "bc>0" written as an expression (so that the planner takes the bound's
// indexes, not the (type, bc) index for every meal of the history) and the
// bound beside the meal-day filter.
constexpr char kBoundedAnomalies[] =
    "select deptname as bm_name, gonghao as gh, name, a.rq, (a.cc%%4) as cc, abs(zcs) as yccs,  (case "
    "when zcs>0 then '未消餐' else '未报餐' end) as ycyy, zcs into #cybc from  (select empid, convert(char(10), "
    "rq + (bc-1)/4, 120) as rq, (bc-1) %% 4 as cc,  sum(case when type=11 then 1 else -1 end) as zcs "
    "from cybill  where  ((rq + (bc-1)/4) >= %s and (rq + (bc-1)/4) < %s) and (Type in(6, 11, 12)) and bc-1>=0 "
    "and %s and %s  group by empid, convert(char(10), rq + (bc-1)/4, 120), (bc-1) %% 4) a  inner join empinfoall b on "
    "a.empid=b.empid where zcs<>0  and a.empid in (select empid from cycard where cardlevel<8)  order by deptnum, "
    "gonghao, a.rq, a.cc";

// Where the tab statements choose their rows: the meal orders of all history.
constexpr char kTabRows[] = "where type in (11,12))";

// The template with its "%s" replaced in order by `values` and "%%" by "%".
QString fillTemplate(const char* templ, std::initializer_list<QString> values)
{
    const QString text = QString::fromUtf8(templ);
    QString out;
    out.reserve(text.size() + 256);
    auto value = values.begin();
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            // Inserted values are not scanned again, so a percent sign inside a person filter
            // survives. With no value left, a further "%s" is copied as it stands.
            if (next == QLatin1Char('s') && value != values.end()) {
                out += *value++;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString day(const QDate& date)
{
    // Year first at fixed width makes text order equal date order, which the Between on converted
    // meal days depends on.
    return QuotedStr(date.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace

QString MealDayCondition(const QDate& start, const QDate& end)
{
    return QStringLiteral(" Between ") + day(start) + QStringLiteral(" and ") + day(end);
}

QString MealSlotBound(const QString& types, const QDate& firstDay, const QDate& lastDay, const QString& alias, bool positiveSlots)
{
    const QString t = QStringLiteral("%1type in (%2)").arg(alias, types);
    // Integer division truncates toward zero: bc -2 still gives -3/4 = 0, but bc -3 gives -1, a
    // meal day before rq that the range would miss.
    const QString below = positiveSlots ? QString() : QStringLiteral(" or (%1 and %2bc < -2)").arg(t, alias);
    // For a first day of 2024-03-10 the range starts at 2024-03-04, since bc 28 gives 27/4 = 6 and
    // reaches the 10th from there; bc 29 gives 7, hence the open branch above 28. The outer
    // brackets keep the "or" together when callers join this with "and".
    return QStringLiteral("((%1 and (%2bc-1)/4 between 0 and 6 and %2rq >= %3 and %2rq < %4)%5 or (%1 and %2bc > 28))")
        .arg(t, alias, day(firstDay.addDays(-6)), day(lastDay.addDays(1)), below);
}

bool BoundsMealDays(const db::Connection& connection)
{
    return domain::SendsEmbeddedStatements(connection);
}

QString BoundedTabStatement(const QString& tabStatement, const QDate& start, const QDate& end)
{
    const QString rows = QString::fromLatin1(kTabRows);
    const int at = tabStatement.indexOf(rows);
    // Exactly one match is required. A template reworded without kTabRows gives none, and a person
    // condition containing the same text gives two.
    if (at < 0 || tabStatement.indexOf(rows, at + 1) >= 0)
        throw db::DbError(QStringLiteral("The meal-order statement has no single row choice to bound"), tabStatement);
    QString out = tabStatement;
    // The bound belongs inside the derived table, where rq and bc are still raw columns; outside,
    // rq is the converted meal day. kTabRows ends with the bracket closing that table, so it is
    // put back.
    out.replace(at, rows.size(),
                QStringLiteral("where ") + MealSlotBound(QStringLiteral("11,12"), start, end) + QLatin1Char(')'));
    return out;
}

QString MealOrderTabStatement(const db::Connection& connection, MealOrderTab tab, const QDate& start, const QDate& end,
                              const QString& personCondition, bool byDepartment)
{
    const QString statement = MealOrderTabStatement(tab, MealDayCondition(start, end), personCondition, byDepartment);
    return BoundsMealDays(connection) ? BoundedTabStatement(statement, start, end) : statement;
}

QString MealPersonCondition(const QString& personFilter)
{
    // The templates write "and" before this condition, so an empty one would break the SQL.
    return personFilter.isEmpty() ? QStringLiteral("1=1") : personFilter;
}

QString MealOrderTabStatement(MealOrderTab tab, const QString& dateCondition, const QString& personCondition, bool byDepartment)
{
    switch (tab) {
    case kByTerminal: return fillTemplate(kTerminalTab, {dateCondition, personCondition});
    case kByPerson: return PersonCountsStatement(dateCondition, personCondition);
    case kByDate: return fillTemplate(byDepartment ? kDateByDepartmentTab : kDateTab, {dateCondition, personCondition});
    case kByCanteen: break;
    }
    // Reached for the canteen tab and for a value outside the enum.
    return fillTemplate(kCanteenTab, {dateCondition, personCondition});
}

QString PersonCountsStatement(const QString& dateCondition, const QString& personCondition)
{
    return fillTemplate(kPersonCounts, {dateCondition, personCondition});
}

void FillPersonSummary(const db::Dataset& counts, db::Dataset& hz)
{
    if (counts.isEmpty())
        return;
    const int fGh = counts.requireField(QStringLiteral("gh"));
    const int fWzGh = counts.requireField(QStringLiteral("wz_gh"));
    const int fCc = counts.requireField(QStringLiteral("cc"));
    const int fCs = counts.requireField(QStringLiteral("cs"));
    const int fName = counts.requireField(QStringLiteral("name"));
    const int fJgBm = counts.requireField(QStringLiteral("jg_bm"));
    // The count field of each meal, 0 breakfast to 3 late-night snack.
    static const char* const mealCounts[] = {"zccs", "wccs", "wanCS", "yxcs"};

    // Held until the end: the grand total has null jg_bm and gh, so it sorts ahead of the persons.
    db::Value grandTotal;
    // A row is open throughout the walk. For one person, cc 1 with cs 5 and cc 0 with cs 3 fill
    // wccs and zccs, then the subtotal 8 fills hzcs, posts, and opens the next row. The one opened
    // after the last person becomes the total row.
    hz.append();
    for (int r = 0; r < counts.recordCount(); ++r) {
        const db::Value cc = counts.valueAt(r, fCc);
        const db::Value cs = counts.valueAt(r, fCs);
        if (!cc.isNull()) {
            const int meal = cc.toInt();
            // The tab statements do not filter on bc, and bc 0 gives (0-1) % 4 = -1. Such a meal
            // has no count field but is part of the sums in the rollup.
            if (meal >= 0 && meal < 4)
                hz.setValue(QString::fromLatin1(mealCounts[meal]), cs);
        } else if (!counts.valueAt(r, fGh).isNull()) {
            // The person's subtotal finishes the person's row.
            hz.setValue(QStringLiteral("hzcs"), cs);
            hz.setValue(QStringLiteral("name"), counts.valueAt(r, fName));
            hz.setValue(QStringLiteral("jg_bm"), counts.valueAt(r, fJgBm));
            hz.setValue(QStringLiteral("wz_gh"), counts.valueAt(r, fWzGh));
            hz.post();
            hz.append();
        } else {
            grandTotal = cs;
        }
    }
    hz.setValue(QStringLiteral("jg_bm"), db::Value(QStringLiteral("合计：")));
    hz.setValue(QStringLiteral("hzcs"), grandTotal);
    hz.post();
}

namespace {

// The person tab from the counts of `statement`.
void RunPersonCounts(db::Connection& connection, db::Dataset& hz, const QString& statement)
{
    // Runs first, so that if it throws, hz and the work table are still as they were.
    const auto counts = connection.query(statement);
    hz.close();
    connection.execute(QString::fromUtf8(sql::kDropPersonTable));
    connection.execute(QString::fromUtf8(sql::kCreatePersonTable));
    // The rows are built here and stay in the dataset.
    hz.setBatchMode(true);
    // The table is empty here; opening it gives hz the fields that FillPersonSummary fills by
    // name.
    hz.open(connection, QString::fromUtf8(sql::kPersonTableRows));
    FillPersonSummary(*counts, hz);
    hz.first();
}

} // namespace

void RunPersonSummary(db::Connection& connection, db::Dataset& hz, const QString& dateCondition, const QString& personCondition)
{
    RunPersonCounts(connection, hz, PersonCountsStatement(dateCondition, personCondition));
}

void RunPersonSummary(db::Connection& connection, db::Dataset& hz, const QDate& start, const QDate& end,
                      const QString& personCondition)
{
    RunPersonCounts(connection, hz, MealOrderTabStatement(connection, kByPerson, start, end, personCondition));
}

QString AnomalyStatement(const QString& personFilter, const QDate& start, const QDate& end)
{
    // The upper limit is exclusive: for an end of 2024-03-31 it is 2024-04-01, so an rq with a
    // time of day on the 31st still counts.
    return fillTemplate(kAnomalies, {day(start), day(end.addDays(1)), MealPersonCondition(personFilter)});
}

QString BoundedAnomalyStatement(const QString& personFilter, const QDate& start, const QDate& end)
{
    // The type list must match the template's, or the bound would drop rows the statement should
    // count. positiveSlots fits because the template keeps only bc of 1 and up.
    return fillTemplate(kBoundedAnomalies, {day(start), day(end.addDays(1)), MealPersonCondition(personFilter),
                                            MealSlotBound(QStringLiteral("6, 11, 12"), start, end, QString(), true)});
}

void RunAnomalyList(db::Connection& connection, db::Dataset& rsbc, const QString& personFilter, const QDate& start,
                    const QDate& end)
{
    rsbc.close();
    // The drop has to come before the statement, whose "select into" creates #cybc and fails if it
    // exists.
    connection.execute(QString::fromUtf8(sql::kDropAnomalyTable));
    connection.execute(BoundsMealDays(connection) ? BoundedAnomalyStatement(personFilter, start, end)
                                                  : AnomalyStatement(personFilter, start, end));
    rsbc.open(connection, QString::fromUtf8(sql::kAnomalyRows));
}

} // namespace canteen::txnledger
