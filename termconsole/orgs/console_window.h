#pragma once

#include <QDialog>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

namespace canteen::ui {
class DataGrid;
}

namespace canteen::termconsole {

// "数据库维护": the table list, a statement field and an editable grid.
class TFsql : public QDialog {
    Q_OBJECT
public:
    explicit TFsql(QWidget* parent = nullptr);

    void attachConnection(db::Connection* connection);
    // Fills the table list (on show).
    void loadTables();
    // A double click on a table name.
    void openTable(const QString& table);
    // Ctrl+Enter in the statement field: runs its text.
    void runText();

    db::Connection* ADOCon = nullptr;
    QListWidget* tablelist = nullptr;
    QLabel* lblCount = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    ui::DataGrid* DBGridEh1 = nullptr;
    db::Dataset Q;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openQuery(const QString& sql);
    bool loaded_ = false;
};

// Asks for the administrator code, then shows the console modally.
void OpenMaintenanceConsole(QWidget* parent, db::Connection& connection);

} // namespace canteen::termconsole
