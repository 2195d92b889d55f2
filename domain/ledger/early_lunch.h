#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace canteen::domain {

// The list of staff who may take lunch early (table cyTqRs): statements and
// the person condition, shared by the windows of both report plug-ins.
namespace early_lunch {

// Entries registered more than 15 days ago are locked for good.
extern const QString kLockOldEntries;
// Rows for the person tree (FillTreeFromRows): departments not deleted,
// staff whose status is not negative, staff numbers ordered as if padded
// with zeros to 11 characters.
extern const QString kPersonRows;
// The whole list, newest registrations first.
extern const QString kAllEntries;

// The entries of the persons a condition names (ListCondition).
QString EntriesOf(const QString& condition);
// Adds an entry from `from` to `to` for every person the condition names.
QString AddEntries(const QString& condition, const QDate& from, const QDate& to);
// Deletes an entry unless it is locked.
QString DeleteEntry(qint64 id);

// The person condition of the checked tree nodes and how many persons it
// names: "Empid>0" for everyone when the root is checked, else
// "Empid In(" + quoted staff ids + ")"; empty with a count of 0 when no
// person is checked.
struct Selection {
    QString condition;
    int count = 0;
};
Selection ListCondition(bool rootChecked, const QList<qint64>& checkedStaffIds);

// The question asked before adding.
QString AddQuestion(int count, const QDate& from, const QDate& to);

extern const QString kChooseStaff;   // "请选择人员！"
extern const QString kDatesReversed; // "开始日期不能大于结束日期！"
extern const QString kEntryLocked;   // "自登记日起超过15天的记录不能删除！"
// "确认要删除[" + name + "]吗？"
QString DeleteQuestion(const QString& name);

} // namespace early_lunch

} // namespace canteen::domain
