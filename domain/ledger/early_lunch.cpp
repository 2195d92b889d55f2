/*
 * Builds the SQL and prompt texts for the early lunch list; nothing here touches a database.
 * ListCondition turns the checked tree nodes into a condition on Empid, which EntriesOf and
 * AddEntries paste into their statements as it stands. An empty condition would leave their where
 * clause unfinished, so a selection with a count of 0 must be stopped before it reaches them.
 */
#include "domain/ledger/early_lunch.h"

#include <QStringList>

#include "domain/common/sqltext.h"

namespace canteen::domain::early_lunch {

namespace {

QString dateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

const QString kLockOldEntries = QStringLiteral("update cytqrs set lock=1 where lock=0 and getdate()-djrq>15");

// The status filter sits inside the joined subquery, so a department without matching staff still
// yields a row, with a null id. In the sort key, number 123 gets 8 zeros; abs keeps the length
// given to left from going negative for numbers over 11 characters.
const QString kPersonRows = QStringLiteral(
    "select empid as id, a.deptnum as bm_bh, a.deptname as bm_name, gonghao as gh, name  from deptinfo a left join "
    "(select deptid, empid, gonghao, name from empinfoall where status>=0 or status is null) b on a.deptid=b.deptid  "
    "where a.deleted<>1 order by bm_bh, left('00000000000',abs(11-len(gonghao))) + gonghao");

const QString kAllEntries = QStringLiteral(
    "select deptname,gonghao, b.name, a.* from cytqrs a left join empinfoall b  on a.empid=b.empid order by a.djrq "
    "desc, left('00000000000',abs(11-len(gonghao))) + gonghao");

const QString kChooseStaff = QStringLiteral("请选择人员！");
const QString kDatesReversed = QStringLiteral("开始日期不能大于结束日期！");
const QString kEntryLocked = QStringLiteral("自登记日起超过15天的记录不能删除！");

QString EntriesOf(const QString& condition)
{
    // The "a." prefix qualifies the condition's first column, because empid exists in both joined
    // tables; the condition must therefore start with a column name.
    return QStringLiteral("select deptname, gonghao, b.name, a. * from cytqrs a left join empinfoall b on a.empid = "
                          "b.empid  where a.") +
           condition + QStringLiteral(" order by a.djrq desc, left('00000000000',abs(11-len(gonghao))) + gonghao ");
}

QString AddEntries(const QString& condition, const QDate& from, const QDate& to)
{
    return QStringLiteral("Insert into cytqrs(empid, bdate, edate) select empid, %1, %2 from empinfo where ")
               .arg(QuotedStr(dateText(from)), QuotedStr(dateText(to))) +
           condition;
}

QString DeleteEntry(qint64 id)
{
    // A locked entry matches no row, so the statement succeeds and deletes nothing.
    return QStringLiteral("delete from cytqrs where lock=0 and id=") + QString::number(id);
}

Selection ListCondition(bool rootChecked, const QList<qint64>& checkedStaffIds)
{
    QStringList quoted;
    quoted.reserve(checkedStaffIds.size());
    for (qint64 id : checkedStaffIds)
        quoted << QuotedStr(QString::number(id));
    const QString list = quoted.join(QLatin1Char(','));
    if (rootChecked)
        return {QStringLiteral("Empid>0"), static_cast<int>(checkedStaffIds.size())};
    // A single quoted id such as '7' already has 3 characters, so a shorter list means that nobody
    // is checked.
    if (list.size() < 3)
        return {};
    return {QStringLiteral("Empid In(") + list + QLatin1Char(')'), static_cast<int>(checkedStaffIds.size())};
}

QString AddQuestion(int count, const QDate& from, const QDate& to)
{
    return QStringLiteral("确认要添加可提前就餐人员吗？\n\n添加人数: ") + QString::number(count) +
           QStringLiteral(" 人\n有效日期: ") + dateText(from) + QStringLiteral(" 至 ") + dateText(to);
}

QString DeleteQuestion(const QString& name)
{
    return QStringLiteral("确认要删除[") + name + QStringLiteral("]吗？");
}

} // namespace canteen::domain::early_lunch
