#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

// The statements and texts of the transfer records window (table cyZzcz),
// without widgets: the conditions it builds from its person tree and its
// condition dialog, the person tree's layout and the department paths of
// its statistics.
namespace canteen::tillledger {

// The index of the transfer records in "汇总方式：".
constexpr int kTransferRecords = 3;

extern const QString kTransferTable;  // "cyZzcz"
extern const QString kNoTransferData; // "未检测到圈存数据！"
// Staff numbers stored with the transfers follow the staff table.
extern const QString kRefreshTransferStaffNumbers;

// ---- opening ----------------------------------------------------------------------

extern const QString kDepartmentList;    // xhbm: bm_bh, bm_name
extern const QString kNoTransferRecords; // the records' shape, no rows
extern const QString kTransferTreeRows;  // RS: bm_bh, bm_name, gh, name

// ---- person tree --------------------------------------------------------------------

// One row of kTransferTreeRows; `workNumber` is empty for a department
// without staff.
struct TransferTreeRow {
    QString deptNumber;
    QString deptName;
    QString workNumber;
    QString name;
};

// One node of the tree: its text and the index of its parent in the list
// (-1 for the root, which comes first).
struct TransferTreeNode {
    int parent = -1;
    QString text;
};

// The nodes of the person tree in the order they are added: the company at
// the root; a department node "(" + number + ")" + name whenever the number
// changes, at depth (length of the number) ÷ 2 below the root, where a
// number more than two characters longer than the previous one is first cut
// to two more; each staff member "[" + work number + "]" + name below the
// current department.
QVector<TransferTreeNode> TransferTreeNodes(const QString& company, const QVector<TransferTreeRow>& rows);

// The person search of the find box: work number or name equal to the
// trimmed text, which is quoted as a string literal.
QString FindTransferPerson(const QString& text);

// ---- condition dialog ---------------------------------------------------------------

extern const QString kStartAfterEnd; // "开始日期不能大于结束日期！"

// The dialog's condition: "(hascz=1)" when only the loaded transfers are
// asked for, "(hascz=0)" when only those not loaded, nothing for both or
// neither; the day range of the transfer time when asked for; joined by
// " and ".
QString TransferDialogCondition(bool loaded, bool notLoaded, bool byTransferDate, const QDate& from, const QDate& to);

// ---- records and statistics ----------------------------------------------------------

// A node of the person tree as the person condition sees it.
struct TransferPersonNode {
    bool checked = false;
    QString text;
};

// `PersonCondition` of the tree's nodes in tree order (the root first):
// "B.GH In(" + the checked staff members' work numbers, each quoted as a
// string literal + ")"; empty when nobody is checked or the root is.
QString TransferPersonCondition(const QVector<TransferPersonNode>& nodes);

// The records of the persons (`person` empty: everybody) that meet the
// dialog's condition, in transfer order.
QString TransferRecords(const QString& person, const QString& dialog);
// Transfers and loadings per department and month.
QString DepartmentStatistics(const QString& dialog);
// Transfers and loadings per canteen and month: by the canteen name stored
// with the transfer when cyZzcz has the column stName, else by the canteen
// of the loading terminal (not loaded: month "未圈存", canteen "****").
QString CanteenStatistics(const QString& dialog, bool byStoredName);
extern const QString kCanteenNameColumn; // "stName"

// The department path shown for a department number in the statistics:
// the names of its prefixes of 2, 4, 6 and 8 characters (those not longer
// than the number) joined by "_", the first one cut to 8 GBK bytes; a
// prefix that names no department gives an empty name. `names` maps
// department numbers to names.
QString DepartmentPath(const QString& number, const QHash<QString, QString>& names);

// ---- commands -------------------------------------------------------------------------

extern const QString kFunctionCancelled;    // "此功能已取消！"
extern const QString kDepartmentExportName; // "部门充值统计"
extern const QString kCanteenExportName;    // "食堂充值统计"
extern const QString kTransferReport;       // "cyBZ.frf", in the host folder
// The refusal of print and design when the report file is missing, naming it.
QString MissingReportMessage(const QString& path);

} // namespace canteen::tillledger
