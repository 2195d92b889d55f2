/*
 * Collects the stored records of the consumption terminals, one terminal after another, over a
 * single database connection. RunGather selects the device rows, derives the driver path from each
 * model, opens a TerminalLink and hands an open terminal to GatherTerminal together with its
 * staging table name. Results travel two ways: lines for the person watching go to the GatherSink,
 * rows for later reading go through WriteLog, and GatherOutcome keeps the counts for the caller. A
 * terminal that is busy, unreachable or fails to gather does not end the run; a full database or
 * an escaping exception does.
 */
#include "domain/terminals/gathering.h"

#include <QScopeGuard>

#include "domain/common/dbhelpers.h"
#include "domain/ledger/record_store.h"
#include "domain/terminals/bridge.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"

namespace canteen::domain {

// Defined out of line because the other virtual members are pure or inline; with the Itanium C++
// ABI this gives the vtable one home.
GatherSink::~GatherSink() = default;

QString GatherSelection(int machine)
{
    // The text ends in a complete condition, so the machine filter can be appended: 5 adds " And
    // JH=5", while 0 or a negative number leaves all active terminals selected. By SQL's rules a
    // row whose PauseUse or devtype is NULL does not satisfy the comparison and is left out.
    QString sql = QStringLiteral(
        "Select DeviceNO, DevType, IP, Port, JH, CardClass, xh From cyDevice Where PauseUse = 0 And devtype <> '发卡机'");
    if (machine > 0)
        sql += QStringLiteral(" And JH=") + QString::number(machine);
    return sql;
}

bool SkippedInGather(int machine, const QString& model)
{
    // The comparison is exact and case-sensitive, so the model must arrive trimmed, as RunGather
    // passes it: "W1" is passed over, " W1" would not be.
    return machine == kCardIssuerNumber || model == QLatin1String("DN840") || model.startsWith(QLatin1Char('W'));
}

namespace {
const QString kCaption = QStringLiteral("手动采集数据");
const QString kLabel = QStringLiteral("正在采集数据，请等待...");
const QString kEndLabel = QStringLiteral("采集操作结束, 采集结果如下：");
const QString kEndLine = QStringLiteral("采集操作结束");
} // namespace

GatherOutcome RunGather(Connection& con, GatherSink& sink, const GatherOptions& options)
{
    GatherOutcome outcome;
    const QString op = RunOperator(options);
    con.setBusyNotice([&sink](const QString& text) { sink.waitingForDatabase(text); });
    // The notice holds a reference to the sink, while the connection belongs to the caller and
    // lives on. The guard therefore clears the notice on every way out, exceptions included.
    const auto noNotice = qScopeGuard([&con] { con.setBusyNotice({}); });
    RunWithEndSteps(
        con, sink, kEndLabel, kEndLine,
        [&](bool& shown) {
            RefreshTerminalAddresses(con);
            // Queried after the address refresh, so that the IP values read here are the newly
            // resolved ones.
            auto rows = con.query(GatherSelection(options.machine));
            outcome.selected = rows->recordCount();
            if (outcome.selected == 0) {
                // Returning while shown is still false means no progress display was begun; the
                // caller tells the user from this flag.
                outcome.nothingSelected = true;
                return;
            }
            sink.beginRun(kCaption, kLabel);
            shown = true;
            sink.addLine(QStringLiteral("共") + QString::number(outcome.selected) + QStringLiteral("台餐饮机"));
            sink.processEvents();

            // Column positions are looked up once for the whole result; a row is then read by
            // number.
            const int fDevice = rows->requireField(QStringLiteral("DeviceNO"));
            const int fIp = rows->requireField(QStringLiteral("IP"));
            const int fPort = rows->requireField(QStringLiteral("Port"));
            const int fJh = rows->requireField(QStringLiteral("JH"));
            const int fXh = rows->requireField(QStringLiteral("xh"));
            for (int r = 0; r < outcome.selected; ++r) {
                // Repeated for each row, not once per run, and before the skip test, so
                // passed-over rows renew it too.
                if (options.pauseService)
                    PauseGathering(con);
                const QString deviceNo = rows->valueAt(r, fDevice).toString().trimmed();
                const QString ip = rows->valueAt(r, fIp).toString().trimmed();
                const int port = static_cast<int>(rows->valueAt(r, fPort).toInt());
                int jh = static_cast<int>(rows->valueAt(r, fJh).toInt());
                const QString model = rows->valueAt(r, fXh).toString().trimmed();
                if (SkippedInGather(jh, model)) {
                    ++outcome.skipped;
                    continue;
                }
                sink.addLine(QStringLiteral("正在采集") + deviceNo + QLatin1Char('[') + ip + QStringLiteral("] -> 机号[") +
                             QString::number(jh) + QStringLiteral("]餐饮机..."));
                const QString terminal = deviceNo + QLatin1Char('[') + ip + QLatin1Char(']');
                const QString path = DriverPathForModel(model);
                // Set before the link is opened, because a reconnect request from the driver
                // refers to the terminal named here.
                sink.setLink(ip, port, path);
                TerminalLink link(path, ip, port, WaitIn(sink, terminal, kCaption));
                // Leaves the row without a gathered, failed or unreachable count; no line here
                // adds to busy, which is handed over for that purpose.
                if (SkippedBusy(link, sink, terminal, kLabel, outcome.busy)) {
                    // Another run has the terminal: its records stay for that run or the next.
                    WriteLog(con,
                             deviceNo + QLatin1Char(',') + QString::number(jh) + QStringLiteral("号机正被其他程序使用，未采集"),
                             op, QStringLiteral("1"));
                    continue;
                }
                bool stop = false;
                if (link.isOpen()) {
                    int count = 0;
                    const QString staging = StagingTableName(deviceNo, jh);
                    GatherFailure why;
                    if (GatherTerminal(path, con, jh, staging, count, &why)) {
                        ++outcome.gathered;
                        outcome.records += count;
                        // A gather that found nothing is logged only on request, but its result
                        // line below is shown either way.
                        if (count > 0 || options.logNothingGathered)
                            WriteLog(con,
                                     deviceNo + QLatin1Char(',') + QString::number(jh) + QStringLiteral("号机采集成功，记录:") +
                                         QString::number(count),
                                     op, QStringLiteral("1"));
                        sink.addLine(deviceNo + QLatin1Char('[') + ip + QStringLiteral("]采集成功，记录数：") +
                                     QString::number(count));
                    } else {
                        ++outcome.failed;
                        // Stays set once one terminal has reported it, whatever the later
                        // terminals return.
                        outcome.tooManyRecords = outcome.tooManyRecords || why.problem == GatherProblem::TooManyRecords;
                        // With the database full no log row can be written, and
                        // no other terminal could be stored either: the run stops.
                        stop = why.problem == GatherProblem::StorageFull;
                        outcome.storageFull = outcome.storageFull || stop;
                        sink.addLine(deviceNo + QLatin1Char('[') + ip + QStringLiteral("]采集失败！"));
                        if (!why.text.isEmpty())
                            sink.failureReason(terminal, why.text);
                        // When the database is full this log row is expected to fail as well, and
                        // that error is swallowed so the run can still close the link and show why
                        // it stopped. For any other gather failure a database error here is real
                        // and ends the run.
                        try {
                            WriteLog(con, deviceNo + QLatin1Char(',') + QString::number(jh) + QStringLiteral("号机采集失败"), op,
                                     QStringLiteral("1"));
                        } catch (const db::DbError&) {
                            if (!stop)
                                throw;
                        }
                    }
                    sink.processEvents();
                } else {
                    ++outcome.unreachable;
                    sink.addLine(deviceNo + QLatin1Char('[') + ip + QStringLiteral("]通讯失败！"));
                    sink.failureReason(terminal, LinkProblemText(link));
                }
                // Closed before the stop test, so the terminal is released on the break as well.
                link.close();
                if (stop) {
                    sink.addLine(QStringLiteral("数据库空间已满，采集中止，其余设备未采集"));
                    break;
                }
            }
        },
        options.pauseService);
    return outcome;
}

} // namespace canteen::domain
