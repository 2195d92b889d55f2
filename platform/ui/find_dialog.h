#pragma once

#include <QDialog>

#include "platform/ui/export.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace canteen::ui {

class DataGrid;
struct FindOptions;

// The grid's find dialog: a text, one column or all, how the text matches,
// case, and next/previous. Not modal; the found cell becomes current.
class CANTEEN_UI_API GridFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit GridFindDialog(DataGrid& grid);

    // Fills the column list from the grid's visible columns.
    void reloadColumns();
    FindOptions options(bool forward) const;
    // Finds the next (previous) match; tells the user when there is none.
    bool findNext(bool forward = true);

    QLineEdit* textEdit() const { return text_; }
    QComboBox* columnBox() const { return column_; }
    QComboBox* matchBox() const { return match_; }
    QCheckBox* caseBox() const { return case_; }

private:
    DataGrid& grid_;
    QLineEdit* text_;
    QComboBox* column_;
    QComboBox* match_;
    QCheckBox* case_;
    QPushButton* next_;
    QPushButton* prior_;
};

} // namespace canteen::ui
