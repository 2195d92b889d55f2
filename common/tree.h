#pragma once

#include <QString>
#include <QStringList>

#include "domain/site/messages.h"
#include "platform/db/connection.h"

class QTreeWidgetItem;

namespace canteen::db {
class Dataset;
}

namespace canteen::ui {
class CheckTree;
}

namespace canteen::common {

// The department and person tree of the report windows: the company at the
// root (stored number 0), the departments nested by their numbers
// ("(" + number + ")" + name), the persons under their department
// ("[" + work number + "]" + name, stored number EmpID).
//
// Department levels: numbers grow by two characters a level. A number
// shorter than four characters is on level 1; a longer one hangs below the
// department whose number it is without its last two characters, or on
// level 1 when that department has not come before it in the rows.

// The statement FillStaffTree runs for an operator id, a department scope
// ("0" means every department) and a comma-separated list of person
// statuses. Throws DbError when the id is not all digits (it names the
// operator's person view "v_kq" + id + "rs"), when the scope holds anything
// but letters and digits (it becomes a LIKE prefix), or when the status list
// is not a list of whole numbers.
QString StaffTreeStatement(const QString& operatorId, const QString& deptScope, const QString& statusList);

// `FillStaffTree`: fills the tree from the host's department table and the
// operator's person view (this module's operator values and kept company
// name), persons of the given statuses. Every department that is not
// deleted is listed, also without persons; the person "admin" never is.
// The tree is filled in one step with the wait cursor; on a database error
// it stays empty and enabled and the DbError passes to the caller.
void FillStaffTree(ui::CheckTree& tree, db::Connection& connection, const QString& statusList);

// `FillTreeFromRows`: the same from the caller's rows: columns bm_bh
// (department number), bm_name, gh (work number, empty for a department
// without persons), ID (person number) and Name, ordered by department
// number and work number; visible rows in their order. Departments get the
// stored number 1. A missing column throws DbError and leaves the tree empty.
void FillTreeFromRows(ui::CheckTree& tree, db::Dataset& rows);

// `AddTreePath`: walks `texts` from the top level down, taking at each level
// the first child whose text equals the text exactly and creating it where
// missing. A created node gets the state image of its level + 1 (1 on the
// top level); the last node, when created, gets `number` (others 0). With
// `sort`, the siblings of each created node are sorted by text. Returns the
// last node of the path; nullptr for an empty path.
QTreeWidgetItem* AddTreePath(ui::CheckTree& tree, const QStringList& texts, qint64 number, bool sort);

// The tree's numbered messages (section "TreeDeptUser" of the language file).
domain::MessageTable& TreeMessages();
// Loads them for a language name ("Chinese", "English"); returns how many
// were loaded. Runs when the plug-in is loaded.
int LoadTreeMessages(const QString& languageName);
// Tree message n; "" when the language file does not supply it.
QString TreeMessage(int n);

} // namespace canteen::common
