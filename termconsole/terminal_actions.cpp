#include "termconsole/terminal_actions.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include "common/dialogs.h"
#include "common/localise.h"
#include "common/wait_dialog.h"
#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/terminal_init.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "termconsole/gather_his_date.h"

namespace canteen::termconsole {

using namespace canteen::domain;

namespace {
const QString kTitle = QStringLiteral("系统提示");
} // namespace

TerminalWaitWindow::TerminalWaitWindow(QWidget* owner) : owner_(owner) {}

TerminalWaitWindow::~TerminalWaitWindow() = default;

void TerminalWaitWindow::close()
{
    dialog_.reset();
}

TerminalWait TerminalWaitWindow::wait()
{
    TerminalWait w;
    w.notice = [this](const QStringList& lines) { show(lines); };
    // Repaints and timers only: a click meanwhile must not start a second
    // operation on the window.
    w.pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    return w;
}

void TerminalWaitWindow::show(const QStringList& lines)
{
    if (!dialog_) {
        dialog_ = std::make_unique<QProgressDialog>(owner_);
        dialog_->setObjectName(QStringLiteral("dlgTerminalWait"));
        dialog_->setWindowTitle(kTitle);
        dialog_->setCancelButton(nullptr);
        dialog_->setRange(0, 0);
        dialog_->setMinimumDuration(0);
        dialog_->setMinimumWidth(420);
    }
    dialog_->setLabelText(lines.join(QLatin1Char('\n')));
    dialog_->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

ParamSyncOutcome StartParameterSync(db::Connection& con, QWidget* owner, int machine)
{
    ui::WaitCursor cursor;
    common::RunWaitDialogSink sink(owner);
    ParamSyncOptions options;
    options.machine = machine;
    const ParamSyncOutcome outcome = RunParameterSync(con, sink, options);
    cursor.release();
    const QString problem = TableProblemText(outcome.tableProblem);
    if (!problem.isEmpty())
        ui::Prompter::current().error(kTitle, problem);
    return outcome;
}

bool StartInitialisation(db::Connection& con, const QString& deviceNo, const QString& nodeText, QWidget* owner)
{
    auto& prompter = ui::Prompter::current();
    if (!nodeText.startsWith(QLatin1Char('[')) || deviceNo.isEmpty()) {
        prompter.information(kTitle, kInitNotSelectedText);
        return false;
    }
    // An unusable security password is told before the questions: the
    // terminal could not be given it.
    if (SecurityPasswordState(con) == StoredPasswordState::Unusable) {
        prompter.error(kTitle, kUnusablePasswordRunText);
        return false;
    }
    if (!prompter.yes(kTitle, common::Tm(kInitConfirmTemplate).arg(nodeText)) || !common::AskAdminCode(con))
        return false;
    ui::WaitCursor cursor;
    TerminalWaitWindow waiting(owner);
    const InitOutcome outcome = InitialiseTerminal(
        con, deviceNo, nodeText, QString(),
        [&](NoticeKind kind, const QString& text) {
            waiting.close();
            cursor.release();
            if (kind == NoticeKind::Error)
                prompter.error(kTitle, text);
            else
                prompter.information(kTitle, text);
        },
        waiting.wait());
    return outcome.done;
}

void StartHistoryGather(db::Connection& con, QWidget* owner)
{
    if (!common::AskAdminCode(con))
        return;
    WithGatheringPaused(con, [&] {
        RefreshTerminalAddresses(con);
        TfrmGatherHisDate dialog(con, Module().operatorValues.OperatorName, owner);
        ui::ModalRunner::current().run(dialog);
    });
}

} // namespace canteen::termconsole
