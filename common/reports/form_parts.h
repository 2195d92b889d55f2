#pragma once

#include <QString>

class QDateEdit;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

namespace canteen::common {

// The controls the ledger windows are built from, named by their role.

// A tool bar button, added to `layout`.
QPushButton* AddToolButton(QWidget* parent, QLayout* layout, const char* name, const QString& text);
// A date picker showing "yyyy-MM-dd", wide enough for it, added to `layout`.
// A read-only one has no calendar and no buttons.
QDateEdit* AddDatePicker(QWidget* parent, QLayout* layout, const char* name, bool readOnly = false);
// A label, added to `layout`.
QLabel* AddLabel(QWidget* parent, QLayout* layout, const char* name, const QString& text);
// A status line under a grid or a tree.
QLabel* MakeStatusPanel(QWidget* parent, const char* name, const QString& text);

} // namespace canteen::common
