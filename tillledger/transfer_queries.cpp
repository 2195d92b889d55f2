/*
 * Builds the SQL text of the transfer window and works out the layout of its person tree, without
 * touching a database or a widget. Conditions come from two sides, the checked persons and the
 * condition dialog, and an empty string from either means no restriction. The record statement
 * appends both to a head that ends in "where", while the statistics put the dialog's part into a
 * template at its placeholder. Staff nodes carry their work number in square brackets, and the
 * person condition later reads the number back from that text, so both functions must keep the
 * same node format.
 */
#include "tillledger/transfer_queries.h"

#include <algorithm>

#include "common/reports/print.h"
#include "domain/common/sqltext.h"
#include "platform/text/codepage.h"

namespace canteen::tillledger {

using domain::QuotedStr;

namespace {

// Ends in "where ", so a condition has to follow, 1=1 or 1=0 if need be. TransferPersonCondition
// relies on the alias B for cyzzcz, as it writes B.GH.
const QString kRecordsHead = QStringLiteral(
    "Select A.gonghao as gh, Name, c.deptnum as bm_bh, c.deptname as bm_name, b.gh as bgh, (b.djrq-0) as czmonth,  "
    "b.* From Empinfo A Inner Join cyzzcz B On A.empid = B.empid Inner Join deptinfo C on A.deptid = C.deptid  where ");

const QString kDepartmentStatistics = QStringLiteral(
    "select deptnum as bm_bh, convert(char(7) ,djrq, 120) as czmonth,  count(czje) as ybrs, sum(czje) as ybje, "
    "sum(case when hascz=1 then 1 else 0 end) as sbrs,  sum(case when hascz=1 then czje else 0 end) as sbje, null as "
    "bak  from cyzzcz a left join empinfoall b on a.empid=b.empid  where (%s) group by deptnum, convert(char(7) ,djrq, "
    "120) order by deptnum, czmonth ");

// Returns the same column names as kCanteenByTerminal, with null for the terminal, so one grid can
// show either result. Two transfers of 50 and 30 in a month, the first one loaded, give ybrs 2,
// ybje 80, sbrs 1 and sbje 50.
const QString kCanteenByStoredName = QStringLiteral(
    "select czmonth, null as jh, ybrs, ybje, sbrs, sbje, bak, null as jgbh,  stname as jgmc from (select stName, "
    "convert(char(7) ,djrq, 120) as czmonth,  count(czje) as ybrs, sum(czje) as ybje, sum(case when hascz=1 then 1 "
    "else 0 end) as sbrs,  sum(case when hascz=1 then czje else 0 end) as sbje, null as bak from cyzzcz a  where (%s) "
    "group by stName, convert(char(7) ,djrq, 120)) a  order by czmonth, stname");

const QString kCanteenByTerminal = QStringLiteral(
    "select (case when czjh=0 then '未圈存' else czmonth end) as czmonth,jh, ybrs, ybje, sbrs, sbje, bak, jgbh,  (case "
    "when czjh=0 then '****' else jgname end) as jgmc from (select czjh, convert(char(7) ,djrq, 120) as czmonth,  "
    "count(czje) as ybrs, sum(czje) as ybje, sum(case when hascz=1 then 1 else 0 end) as sbrs,  sum(case when "
    "hascz=1 then czje else 0 end) as sbje, null as bak from cyzzcz a  where (%s) group by czjh, convert(char(7) "
    ",djrq, 120)) a left join  (select jh,jgbh,jgname from cyjg inner join cyqiyu on cyjg.jgbh=cyqiyu.jgno inner "
    "join cydevice on cydevice.pzno=cyqiyu.qyno) b  on a.czjh=b.jh order by czmonth, jgbh, jh");

// The template with its one "%s" replaced by `condition` (as it stands:
// nothing inside the condition is read as a further placeholder).
QString fill(const QString& statement, const QString& condition)
{
    // The position is not checked, so a statement passed here must contain the placeholder.
    const int at = statement.indexOf(QLatin1String("%s"));
    return statement.left(at) + condition + statement.mid(at + 2);
}

// "1=1", and the dialog's condition when there is one.
QString statisticsCondition(const QString& dialog)
{
    return dialog.isEmpty() ? QStringLiteral("1=1") : QStringLiteral("1=1 and ") + dialog;
}

} // namespace

const QString kTransferTable = QStringLiteral("cyZzcz");
const QString kNoTransferData = QStringLiteral("未检测到圈存数据！");
const QString kRefreshTransferStaffNumbers =
    QStringLiteral("update cyzzcz set gh=b.gonghao from cyzzcz a inner join empinfo b on a.empid=b.empid where a.gh<>b.gonghao");

const QString kDepartmentList = QStringLiteral("select deptnum as bm_bh, deptname as bm_name from deptinfo order by deptnum");
// Takes its text from kRecordsHead during static initialization, so it must stay below that
// constant in the same source file.
const QString kNoTransferRecords = kRecordsHead + QStringLiteral("1=0 Order by a.gonghao, czrq");
// The right join keeps departments without staff. TransferTreeNodes depends on the order by
// deptnum: 01 comes before 0101, so a parent exists before its children.
const QString kTransferTreeRows =
    QStringLiteral("select b.deptnum as bm_bh, b.deptname as bm_name, a.gonghao as gh, name from empinfo a right join "
                   "deptinfo b on a.deptid=b.deptid order by b.deptnum, gonghao");

QVector<TransferTreeNode> TransferTreeNodes(const QString& company, const QVector<TransferTreeRow>& rows)
{
    QVector<TransferTreeNode> nodes;
    nodes.push_back({-1, company});
    // The last department node added at each depth; the root at depth 0.
    QVector<int> lastAtDepth{0};
    int current = 0; // the department of the staff that follow
    QString previous;
    for (const TransferTreeRow& row : rows) {
        QString number = row.deptNumber.trimmed();
        if (number.size() > previous.size() + 2)
            number.truncate(previous.size() + 2);
        if (number != previous) {
            // A number of one character would be at depth 0: it hangs below the root.
            const int depth = std::max<int>(1, static_cast<int>(number.size()) / 2);
            // For 01, 0101, 0102, 02 the depths are 1, 2, 2, 1: both four-character numbers find
            // 01 in slot 1, and 02 finds the root in slot 0. The cap keeps the index inside the
            // list.
            const int parent = lastAtDepth[std::min<int>(depth, static_cast<int>(lastAtDepth.size())) - 1];
            nodes.push_back({parent, QLatin1Char('(') + number + QLatin1Char(')') + row.deptName.trimmed()});
            current = static_cast<int>(nodes.size()) - 1;
            // Slots deeper than the new node are dropped, so the next department cannot be hung
            // below a branch that has ended.
            lastAtDepth.resize(std::min<int>(depth, static_cast<int>(lastAtDepth.size())) + 1);
            lastAtDepth[lastAtDepth.size() - 1] = current;
            previous = number;
        }
        const QString workNumber = row.workNumber.trimmed();
        if (!workNumber.isEmpty())
            nodes.push_back({current, QLatin1Char('[') + workNumber + QLatin1Char(']') + row.name.trimmed()});
    }
    return nodes;
}

QString FindTransferPerson(const QString& text)
{
    const QString quoted = QuotedStr(text.trimmed());
    return QStringLiteral("Select GH From KqUser Where Gh = ") + quoted + QStringLiteral(" OR Name = ") + quoted;
}

const QString kStartAfterEnd = QStringLiteral("开始日期不能大于结束日期！");

QString TransferDialogCondition(bool loaded, bool notLoaded, bool byTransferDate, const QDate& from, const QDate& to)
{
    QStringList parts;
    if (loaded && !notLoaded)
        parts << QStringLiteral("(hascz=1)");
    else if (notLoaded && !loaded)
        parts << QStringLiteral("(hascz=0)");
    // Both ends belong to the range, so the same day for from and to covers that day from 00:00:00
    // to 23:59:59.
    if (byTransferDate)
        parts << QStringLiteral("(djrq between '") + from.toString(Qt::ISODate) + QStringLiteral(" 00:00:00' and '") +
                     to.toString(Qt::ISODate) + QStringLiteral(" 23:59:59')");
    return parts.join(QStringLiteral(" and "));
}

QString TransferPersonCondition(const QVector<TransferPersonNode>& nodes)
{
    // A checked root means everybody, which needs no list.
    if (nodes.isEmpty() || nodes.front().checked)
        return QString();
    QStringList numbers;
    for (const TransferPersonNode& node : nodes) {
        if (!node.checked || !node.text.startsWith(QLatin1Char('[')))
            continue;
        // "[1001]Name" has its closing bracket at 5, so mid(1, 4) gives 1001.
        const int close = node.text.indexOf(QLatin1Char(']'));
        numbers << QuotedStr(close < 0 ? node.text.mid(1) : node.text.mid(1, close - 1));
    }
    const QString list = numbers.join(QLatin1Char(','));
    // With no number collected the condition is left out, because In() with an empty list is not
    // valid SQL; the records are then not limited by person.
    return list.size() > 2 ? QStringLiteral("B.GH In(") + list + QLatin1Char(')') : QString();
}

QString TransferRecords(const QString& person, const QString& dialog)
{
    QString sql = kRecordsHead + (person.isEmpty() ? QStringLiteral("1=1") : person);
    if (!dialog.isEmpty())
        sql += QStringLiteral(" and ") + dialog;
    return sql + QStringLiteral(" Order by b.djrq");
}

QString DepartmentStatistics(const QString& dialog)
{
    return fill(kDepartmentStatistics, statisticsCondition(dialog));
}

QString CanteenStatistics(const QString& dialog, bool byStoredName)
{
    return fill(byStoredName ? kCanteenByStoredName : kCanteenByTerminal, statisticsCondition(dialog));
}

const QString kCanteenNameColumn = QStringLiteral("stName");

QString DepartmentPath(const QString& number, const QHash<QString, QString>& names)
{
    const QString n = number.trimmed();
    QStringList parts;
    // 010203 gives the names of 01, 0102 and 010203. An odd last character, as in 01020, adds no
    // part, and characters after the eighth are not looked at.
    for (int length = 2; length <= 8 && length <= n.size(); length += 2) {
        const QString name = names.value(n.left(length));
        parts << (length == 2 ? text::gbkLeft(name, 8) : name);
    }
    return parts.join(QLatin1Char('_'));
}

const QString kFunctionCancelled = QStringLiteral("此功能已取消！");
const QString kDepartmentExportName = QStringLiteral("部门充值统计");
const QString kCanteenExportName = QStringLiteral("食堂充值统计");
const QString kTransferReport = QStringLiteral("cyBZ.frf");

QString MissingReportMessage(const QString& path)
{
    return common::kNoReportFile + QLatin1Char('\n') + path;
}

} // namespace canteen::tillledger
