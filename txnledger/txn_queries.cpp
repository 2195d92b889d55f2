/*
 * Builds the SQL texts of the transaction detail window without touching a database.
 * DetailStatement takes the type condition of the category, adds the dates from DateCondition and
 * the person filter, and returns the plain join, that join with a meal slot bound, or, on the
 * embedded database, a union of the rows with and without a person. The three select lists have to
 * agree in columns and order, since the same result is expected from all of them.
 */
#include "txnledger/txn_queries.h"

#include <QRegularExpression>

#include "domain/common/sqltext.h"
#include "domain/ledger/meal_slots.h"
#include "txnledger/meal_order_queries.h"

namespace canteen::txnledger {

using domain::QuotedStr;

namespace {

// Type 8 at a terminal numbered below 5000 is shown as self-service recharge instead of under its
// type name. The right join keeps bills whose person is missing, with null person columns.
constexpr char kDetailSelect[] =
    " Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then "
    "'自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel "
    "from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join "
    "cyType D on D.xh = B.type ";
constexpr char kDetailOrder[] = "order by gh, b.kh, b.lsh";

// The detail on the embedded database: the rows of persons, the persons
// walked in work-number order (cross join: SQLite keeps that order and
// seeks each person's rows on cyBill (empid, rq)), then the rows of no
// person (their work number is null, they come first); merged by the
// statement's order.
constexpr char kPersonRowsSelect[] =
    " Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then "
    "'自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel "
    "from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Cross Join cyBill B  Join "
    "cyType D on D.xh = B.type ";
// The five nulls hold the places of fkyh, yhzh, gh, Name and bm_name, because a union matches
// columns by position. The text ends in "And" so that the date condition can follow.
constexpr char kNoPersonRowsSelect[] =
    " Select null, null, null, null, null, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end), "
    "(select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)),  B.* From "
    "cyBill B  Join cyType D on D.xh = B.type Where not exists (select 1 from Empinfoall A where A.empid = "
    "B.empid) And b.KH > 10000 And ";
constexpr char kMergedOrder[] = "order by gh, kh, lsh";

// Whether a condition holds a column of the person (a."…"): rows of no
// person never meet it.
bool namesPerson(const QString& condition)
{
    static const QRegularExpression person(QStringLiteral("\\ba\\."), QRegularExpression::CaseInsensitiveOption);
    return person.match(condition).hasMatch();
}

} // namespace

// The position is the category number, so the order must match the constants in the header. The
// conditions on a.status also drop bills without a person, as a null status satisfies neither
// comparison.
const QVector<Category>& Categories()
{
    static const QVector<Category> list = {
        {QStringLiteral("全部明细"), QString(), false},
        {QStringLiteral("开户明细"), QStringLiteral(" B.Type = 1 "), false},
        {QStringLiteral("充值明细"), QStringLiteral(" B.Type In (2,8) "), false},
        {QStringLiteral("退款明细"), QStringLiteral(" B.Type In (3) "), false},
        {QStringLiteral("换卡销户"), QStringLiteral(" B.Type = 4 and a.status=1 "), false},
        {QStringLiteral("补助明细"), QStringLiteral(" B.Type = 5 "), false},
        {QStringLiteral("报餐明细"), QStringLiteral(" B.Type in (11,12) "), true},
        {QStringLiteral("消费明细"), QStringLiteral(" B.Type in (6,7) "), false},
        {QStringLiteral("离职销户"), QStringLiteral(" B.Type = 4 and  a.status<>1 "), false},
        {QStringLiteral("报餐异常"), QString(), false},
    };
    return list;
}

// Both days count whole. For meal orders with an integer bc, the division moves the day: bc 1 to 4
// add 0 days, 5 to 8 add 1.
QString DateCondition(const QDate& start, const QDate& end, bool byMealDay)
{
    const QString from = QuotedStr(start.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
    const QString to = QuotedStr(end.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"));
    const QString left = byMealDay ? QStringLiteral("(rq + (bc - 1) / 4)") : QStringLiteral("rq");
    return QStringLiteral(" (%1 Between %2 and %3) ").arg(left, from, to);
}

// "A." is set before the filter once, so the filter has to begin with a column name, as in "Empid
// In(…)".
QString DetailWhere(const QString& personFilter, const QString& dateCondition)
{
    if (personFilter.isEmpty())
        return QStringLiteral(" Where b.KH > 10000 And ") + dateCondition;
    return QStringLiteral(" Where b.KH > 10000 And A.") + personFilter + QStringLiteral(" And ") + dateCondition;
}

// `category` must be a valid index, since at() does not check it in release builds.
QString DetailStatement(int category, const QString& personFilter, const QDate& start, const QDate& end, bool embedded)
{
    const Category& c = Categories().at(category);
    const QString dates = DateCondition(start, end, c.byMealDay);
    const QString type = c.typeCondition.isEmpty() ? QString() : QStringLiteral(" And ") + c.typeCondition;
    if (embedded && !c.byMealDay) {
        QString sql = QString::fromUtf8(kPersonRowsSelect) + QStringLiteral(" Where A.empid = B.empid And b.KH > 10000 And ") +
                      (personFilter.isEmpty() ? QString() : QStringLiteral("A.") + personFilter + QStringLiteral(" And ")) +
                      dates + type;
        // With a person filter, rows of no person cannot match. With a condition on a.status they
        // cannot either, and the second select has no table `a` at that level, so the statement
        // would fail.
        if (personFilter.isEmpty() && !namesPerson(c.typeCondition))
            sql += QStringLiteral("\n union all") + QString::fromUtf8(kNoPersonRowsSelect) + dates + type;
        return sql + QLatin1Char('\n') + QString::fromUtf8(kMergedOrder);
    }
    QString sql = QString::fromUtf8(kDetailSelect) + DetailWhere(personFilter, dates) + type;
    if (c.byMealDay && embedded)
        sql += QStringLiteral(" And ") + MealSlotBound(QStringLiteral("11,12"), start, end, QStringLiteral("b."));
    return sql + QLatin1Char('\n') + QString::fromUtf8(kDetailOrder);
}

namespace sql {

QString LayoutTable(const QString& operatorNumber)
{
    // A table name cannot be a bound parameter, so the whole name is checked before it is joined
    // into a statement.
    const QString table = QStringLiteral("cyRepMX_") + operatorNumber;
    return domain::RequireIdentifier(table, "layout table");
}

QString LayoutRows(const QString& operatorNumber)
{
    return QStringLiteral("select * from ") + LayoutTable(operatorNumber);
}

} // namespace sql

} // namespace canteen::txnledger
