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

// The console's notice while the shipped administrator code is in force.
inline const QString kDefaultAdminCodeText = QStringLiteral(
    "注意：本站仍在使用出厂默认的管理员密码，知道默认密码的人都能打开本窗口、初始化设备和清除餐饮数据。\n"
    "请用 canteen-host --site 站点目录 --set-admin-code 设置本站自己的管理员密码。");

// "数据库维护": the table list, a statement field and an editable grid.
class TFsql : public QDialog {
    Q_OBJECT
public:
    explicit TFsql(QWidget* parent = nullptr);

    void attachConnection(db::Connection* connection);
    // Fills the table list and says whether the shipped administrator
    // code is in force (on show).
    void loadTables();
    // A double click on a table name.
    void openTable(const QString& table);
    // Ctrl+Enter in the statement field: runs its text.
    void runText();

    db::Connection* ADOCon = nullptr;
    // Shown while the site has not set its own administrator code.
    QLabel* lblAdminCode = nullptr;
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
