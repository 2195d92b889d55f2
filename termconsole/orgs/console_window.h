#pragma once

#include <QDialog>
#include <functional>

#include "common/reports/busy_run.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace canteen::ui {
class DataGrid;
}

namespace canteen::termconsole {

// The console's notice while the shipped administrator code is in force.
inline const QString kDefaultAdminCodeText =
    QStringLiteral("注意：本站仍在使用出厂默认的管理员密码，知道默认密码的人都能打开本窗口、初始化设备和清除餐饮数据。\n"
                   "请用 canteen-host --site 站点目录 --set-admin-code 设置本站自己的管理员密码。");

// The status line while a statement runs, and after it was stopped.
inline constexpr char kStatementRunningText[] = "正在执行… 按 Esc 停止";
inline constexpr char kStatementStoppedText[] = "已停止执行";

// "数据库维护": the table list, a statement field and an editable grid.
// A statement runs on the window's thread under the connection's progress
// hook: the window repaints and takes input meanwhile, and the stop button
// or Esc stops the statement (a close stops it and closes after).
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
    // The stop button or Esc while a statement runs: stops it; the window
    // stays open with what it showed before. Does nothing when idle.
    void stopStatement();
    bool running() const { return busy_.busy(); }

    db::Connection* ADOCon = nullptr;
    // Shown while the site has not set its own administrator code.
    QLabel* lblAdminCode = nullptr;
    QListWidget* tablelist = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* btnStop = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    ui::DataGrid* DBGridEh1 = nullptr;
    db::Dataset Q;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void openQuery(const QString& sql);
    // Runs a statement's step with the commands disabled; false when it was
    // stopped (the status line says so) or failed (the server's message shown).
    bool runStep(const std::function<void()>& step);
    void showMessages();
    // the messages (PRINT, RAISERROR below severity 11) of the statement running
    QStringList messages_;
    bool loaded_ = false;
    common::BusyRun busy_{*this};
};

// Asks for the administrator code, then shows the console modally.
void OpenMaintenanceConsole(QWidget* parent, db::Connection& connection);

} // namespace canteen::termconsole
