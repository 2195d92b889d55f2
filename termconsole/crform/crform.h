#pragma once

#include <QDialog>
#include <QString>

#include "termconsole/crform/record_panel.h"

namespace canteen::termconsole {

// The generic list-and-detail window: a record panel (grid over QY on the
// left, navigator and the box gbInfo with the derived window's edit fields
// on the right) and the connection field ADOCon that the opener sets before
// showing it. On the first show QY is opened.
class TCRForm : public QDialog {
    Q_OBJECT
public:
    explicit TCRForm(QWidget* parent = nullptr);

    void attachConnection(db::Connection* connection);
    void openQuery() { Panel->open(); }
    bool editing() const { return Panel->editing(); }

    db::Connection* ADOCon = nullptr;
    RecordPanel* Panel = nullptr;
    db::Dataset& QY;
    FieldBindings& Fields;
    ui::DataGrid* DBGridEh1 = nullptr;
    QGroupBox* gbInfo = nullptr;

    // Closing posts a pending edit first; a refused one keeps the window open.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace canteen::termconsole
