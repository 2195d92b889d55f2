#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "domain/terminals/param_sync.h"
#include "domain/terminals/terminal_run.h"
#include "platform/db/connection.h"

class QProgressDialog;
class QWidget;

// The terminal actions of the administration window that synchronise
// parameters, initialise a terminal and gather its history: each shows its
// messages through the Prompter and its progress in the module's progress
// dialog (owned by `owner`). The window resets its idle count and stops
// its timer around them.

namespace canteen::termconsole {

// "同步设备参数" (machine 0) or "单机同步参数": the run, then the message of
// a refused table (error icon). A database or driver error passes on after
// the end steps.
domain::ParamSyncOutcome StartParameterSync(db::Connection& con, QWidget* owner, int machine = 0);

// "初始化设备" / "单机初始化" on the selected node (its device number and
// text): the node check, the question, the administrator code, then the
// initialisation. False when it was not started or did not succeed.
bool StartInitialisation(db::Connection& con, const QString& deviceNo, const QString& nodeText, QWidget* owner = nullptr);

// What a terminal operation without a progress dialog shows while another
// run holds its terminal: a small window with the lines that say whom it
// waits for, shown at the first of them; the window repaints meanwhile.
class TerminalWaitWindow {
public:
    explicit TerminalWaitWindow(QWidget* owner);
    ~TerminalWaitWindow();

    // The wait to hand to the operation.
    domain::TerminalWait wait();
    void show(const QStringList& lines);
    void close();
    QProgressDialog* dialog() const { return dialog_.get(); }

private:
    QWidget* owner_;
    std::unique_ptr<QProgressDialog> dialog_;
};

// "采集历史数据": the administrator code, then the history dialog, modally,
// with the gathering service paused.
void StartHistoryGather(db::Connection& con, QWidget* owner);

} // namespace canteen::termconsole
