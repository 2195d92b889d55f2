#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>

#include "domain/common/row_checks.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "termconsole/crform/field_bindings.h"

class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace canteen::ui {
class DataGrid;
}

namespace canteen::termconsole {

using domain::RowTexts;

// What a list-and-detail panel asks of its owner. Unset hooks do nothing
// (and let every post and deletion through).
struct RecordHooks {
    std::function<void()> afterOpen;
    // Before a new row is begun; false refuses it.
    std::function<bool()> beforeInsert;
    // After a new row was begun (fields empty, editable).
    std::function<void()> afterInsert;
    // Before the row is written, with the fields' texts; false abandons the
    // post (the row stays in edit state). Changed texts are shown in the fields.
    std::function<bool(RowTexts&)> beforePost;
    // Writes the checked texts; by default into the dataset and posted.
    std::function<void(const RowTexts&)> writeRow;
    std::function<void()> afterPost;
    std::function<bool()> beforeDelete;
    // After the fields show another row or the edit state changed.
    std::function<void()> rowShown;
};

// A read-only grid over the query QY, a navigator (insert, delete, edit,
// post, cancel, refresh, hints "增加" … "刷新") and a box of edit fields.
// The fields can be changed only while a row is being inserted or edited;
// the grid keeps its row meanwhile. The navigator asks nothing itself.
class RecordPanel : public QWidget {
    Q_OBJECT
public:
    explicit RecordPanel(QWidget* parent = nullptr);

    void setConnection(db::Connection* connection);
    void setQuery(const QString& sql) { sql_ = sql; }
    // Opens QY on its statement; a refused statement shows the server's message.
    void open();
    bool isOpened() const { return opened_; }

    void insertRow();
    void editRow();
    bool postRow(); // true when posted
    void cancelRow();
    bool deleteRow(); // true when deleted
    // Closes and reopens QY (the dataset's own refresh is not used).
    void refresh();
    // Posts a pending edit (as "确定" does); true when nothing is pending afterwards.
    bool postPending();

    bool editing() const;
    // True while the fields are being filled from the row.
    bool showingRow() const { return showingRow_; }
    // Writes the texts into QY and posts it.
    void storeAndPost(const RowTexts& texts);
    // Shows the current row in the fields again.
    void showCurrent();
    void focusField(const QString& field);
    // A line edit named "edt" + field in the box, on a form row with the
    // label, bound to the field.
    QLineEdit* addTextField(QFormLayout* form, const QString& field, const QString& label);

    db::Connection* connection = nullptr;
    db::Dataset QY;
    ui::DataGrid* grid = nullptr;
    QWidget* navigator = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnPost = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnRefresh = nullptr;
    QGroupBox* box = nullptr;
    FieldBindings Fields;
    RecordHooks hooks;

private:
    void updateState();

    QString sql_;
    bool opened_ = false;
    bool showingRow_ = false;
};

// Gives a widget its object name (the name tests and the system know it by).
template <class W>
W* Named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// Shows a database error with the server's message.
void ShowDbError(const db::DbError& error);

} // namespace canteen::termconsole
