/*
 * Sets the clocks of the selected terminals, one after another, to the program's own time.
 * RunTimeSync pauses gathering, refreshes the terminal addresses, runs the query from
 * TimeSyncSelection and then opens a link per row to send SetDevTime with the text from
 * TerminalTimeText. The sink shows progress while the returned outcome collects the counts. The
 * whole body runs inside RunWithEndSteps, so it can return early or throw and the closing steps
 * still follow.
 */
#include "domain/terminals/time_sync.h"

#include "domain/common/dbhelpers.h"
#include "domain/terminals/bridge.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"

namespace canteen::domain {

namespace {
const QString kEndLabel = QStringLiteral("同步时间操作结束, 结果如下：");
const QString kEndLine = QStringLiteral("同步时间操作结束。");
} // namespace

QString TimeSyncSelection(int machine)
{
    // Zero and negative numbers mean all terminals, so they must not reach the jh filter. Machine
    // 12 gives "... where jh=12"; being an int, the value needs no quoting.
    if (machine > 0)
        return QStringLiteral("Select DevType, IP, Port, JH, xh From cyDevice where jh=") + QString::number(machine);
    return QStringLiteral("Select DevType, IP, Port, JH, xh From cyDevice where PauseUse = 0 and ") + LinkedTerminalCondition();
}

bool SkippedInTimeSync(int machine, const QString& model)
{
    // The comparison is case-sensitive and expects a trimmed model. The test for "W" already
    // covers both WK models, so only "DN840" depends on its own test: "DN841" is still contacted.
    return machine == kCardIssuerNumber || model == QLatin1String("DN840") || model == QLatin1String("WK840") ||
           model == QLatin1String("WK730") || model.startsWith(QLatin1Char('W'));
}

QString TerminalTimeText()
{
    // HH is the 24-hour form and mm the minutes, as against MM for the month, so five past two in
    // the afternoon ends in "14:05:00". RunTimeSync calls this anew for each terminal, so time
    // spent on earlier ones does not make the value stale.
    return Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TerminalRunOutcome RunTimeSync(Connection& con, GatherSink& sink, const TerminalRunOptions& options)
{
    TerminalRunOutcome outcome;
    const QString op = RunOperator(options);
    RunWithEndSteps(con, sink, kEndLabel, kEndLine, [&](bool& shown) {
        PauseGathering(con);
        RefreshTerminalAddresses(con);
        auto rows = con.query(TimeSyncSelection(options.machine));
        outcome.selected = rows->recordCount();
        // Returning before beginRun leaves shown untouched, so the end steps know that no dialog
        // needs closing lines.
        if (outcome.selected == 0) {
            outcome.nothingSelected = true;
            return;
        }
        sink.beginRun(QStringLiteral("同步设备时间"), QStringLiteral("正在同步时间，请等待..."));
        shown = true;
        sink.addLine(QStringLiteral("共") + QString::number(outcome.selected) + QStringLiteral("台餐饮设备"));
        sink.processEvents();
        const int fIp = rows->requireField(QStringLiteral("IP"));
        const int fPort = rows->requireField(QStringLiteral("Port"));
        const int fJh = rows->requireField(QStringLiteral("JH"));
        const int fXh = rows->requireField(QStringLiteral("xh"));
        for (int r = 0; r < outcome.selected; ++r) {
            const QString ip = rows->valueAt(r, fIp).toString().trimmed();
            const int port = static_cast<int>(rows->valueAt(r, fPort).toInt());
            const int jh = static_cast<int>(rows->valueAt(r, fJh).toInt());
            const QString model = rows->valueAt(r, fXh).toString().trimmed();
            // Tested before a link is built, so a skipped terminal costs no connection and shows
            // no line. It still counts in selected: with 10 rows and 2 skipped, the announced
            // total stays 10.
            if (SkippedInTimeSync(jh, model)) {
                ++outcome.skipped;
                continue;
            }
            const QString machine = QString::number(jh);
            const QString prefix = ip + QLatin1Char('[') + machine + QLatin1Char(']');
            sink.addLine(QStringLiteral("正在同步") + ip + QStringLiteral("机号[") + machine + QStringLiteral("]餐饮设备..."));
            const QString path = DriverPathForModel(model);
            sink.setLink(ip, port, path);
            TerminalLink link(path, ip, port, WaitIn(sink, prefix, QStringLiteral("同步设备时间")));
            if (SkippedBusy(link, sink, prefix, QStringLiteral("正在同步时间，请等待..."), outcome.busy))
                continue;
            // A link that did not open is reported to the sink alone; the log entries below are
            // written only after SetDevTime was tried. The reason is taken from the link, so it
            // has to be read before close.
            if (!link.isOpen()) {
                ++outcome.unreachable;
                sink.addLine(prefix + QStringLiteral("通信失败！"));
                sink.failureReason(prefix, LinkProblemText(link));
            } else if (link.call(QStringLiteral("SetDevTime"), {machine, TerminalTimeText()})) {
                ++outcome.succeeded;
                sink.addLine(prefix + QStringLiteral("设置时间成功！"));
                WriteLog(con, ip + QLatin1Char(',') + machine + QStringLiteral("号机设置时间成功"), op, QStringLiteral("1"));
                sink.processEvents();
            } else {
                ++outcome.failed;
                sink.addLine(prefix + QStringLiteral("设置时间失败！"));
                WriteLog(con, ip + QLatin1Char(',') + machine + QStringLiteral("号机设置时间失败"), op, QStringLiteral("1"));
                sink.processEvents();
            }
            link.close();
        }
    });
    return outcome;
}

} // namespace canteen::domain
