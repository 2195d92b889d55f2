#include "termconsole/terminal_actions.h"

#include "common/dialogs.h"
#include "common/wait_dialog.h"
#include "domain/bridge.h"
#include "domain/config.h"
#include "domain/dbhelpers.h"
#include "domain/terminal_init.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "termconsole/gather_his_date.h"

namespace canteen::termconsole {

using namespace canteen::domain;

namespace {
const QString kTitle = QStringLiteral("系统提示");
constexpr int kCardIssuerMachine = 65021;

QString between(const QString& text, QChar open, QChar close)
{
    const int a = text.indexOf(open);
    const int b = a < 0 ? -1 : text.indexOf(close, a + 1);
    return b < 0 ? QString() : text.mid(a + 1, b - a - 1);
}
} // namespace

QString DeviceNoOfNode(const QString& nodeText)
{
    if (nodeText.contains(QLatin1Char('(')) && nodeText.contains(QLatin1Char(')')))
        return between(nodeText, QLatin1Char('('), QLatin1Char(')'));
    return between(nodeText, QLatin1Char('['), QLatin1Char(']'));
}

ParamSyncOutcome StartParameterSync(db::Connection& con, QWidget* owner, int machine)
{
    if (machine == kCardIssuerMachine) {
        // The card issuer takes its parameters from the password card.
        ui::Prompter::current().information(kTitle, QStringLiteral("此设备无需同步参数，只需要用密码卡初始化设备！"));
        return {};
    }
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

bool StartInitialisation(db::Connection& con, const QString& nodeText)
{
    auto& prompter = ui::Prompter::current();
    if (!nodeText.startsWith(QLatin1Char('['))) {
        prompter.information(kTitle, kInitNotSelectedText);
        return false;
    }
    if (!prompter.yes(kTitle, InitConfirmText(nodeText)) || !common::AskAdminCode())
        return false;
    ui::WaitCursor cursor;
    const InitOutcome outcome =
        InitialiseTerminal(con, DeviceNoOfNode(nodeText), nodeText, QString(), [&](NoticeKind kind, const QString& text) {
            cursor.release();
            if (kind == NoticeKind::Error)
                prompter.error(kTitle, text);
            else
                prompter.information(kTitle, text);
        });
    return outcome.done;
}

void StartHistoryGather(db::Connection& con, QWidget* owner)
{
    if (!common::AskAdminCode())
        return;
    WithGatheringPaused(con, [&] {
        RefreshTerminalAddresses(con);
        TfrmGatherHisDate dialog(con, Module().operatorValues.OperatorName, owner);
        ui::ModalRunner::current().run(dialog);
    });
}

} // namespace canteen::termconsole
