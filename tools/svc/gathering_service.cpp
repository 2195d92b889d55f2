/*
 * Works through the active rows of cyDevice in rounds and writes back what each terminal did. The
 * loop in run reads the pause count, starts runRound once its time has come and looks at the daily
 * backup afterwards. Inside a round a terminal goes to gatherOne or reachOne; the contact that
 * comes back goes through keepState into the table and into the RoundFigures, and the round ends
 * with the consolidation. The PauseSvr row of cyParam is shared with the terminal operations, so
 * it is read again before every round and every terminal. A database error ends the round in hand,
 * not the loop.
 */
#include "tools/svc/gathering_service.h"

#include <QScopeGuard>
#include <algorithm>
#include <exception>

#include "domain/common/dbhelpers.h"
#include "domain/ledger/consolidation.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/gathering.h"
#include "domain/terminals/terminal_run.h"
#include "platform/core/clock.h"
#include "platform/core/stop_request.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"

namespace canteen::svc {

namespace {

// run pairs one sleep of this length with one call of countDownPause, so it sets how fast a pause
// lapses: a count of 300 takes about 300 s.
constexpr int kPauseStepMs = 1000; // one count of PauseSvr
constexpr int kWaitStepMs = 250;   // how often a wait looks for a stop

// The gather's result lines, kept for the round's log: the reason a
// terminal failed, and the lines that name the run holding it.
class ServiceSink : public domain::GatherSink {
public:
    void beginRun(const QString&, const QString&) override {}
    void addLine(const QString& line) override { lines << line; }
    void setOperationText(const QString&) override {}
    // A later reason replaces an earlier one. gatherOne uses a new sink for each terminal, so a
    // reason never carries over to the next.
    void failureReason(const QString&, const QString& why) override { reason = why; }
    void endRun() override {}
    QStringList lines;
    QString reason;
};

QString contactText(TerminalContact contact)
{
    switch (contact) {
    case TerminalContact::Answered: return QStringLiteral("answered");
    case TerminalContact::Silent: return QStringLiteral("silent");
    case TerminalContact::InUse: return QStringLiteral("in use by another run, passed over");
    }
    return QString();
}

} // namespace

GatheringService::GatheringService(db::Connection& con, const ServiceSettings& settings, Log log)
    : con_(con), settings_(settings), backup_(settings), log_(std::move(log))
{}

void GatheringService::log(const QString& line) const
{
    // Calling an empty std::function throws std::bad_function_call, so a service built without a
    // log stays silent instead.
    if (log_)
        log_(line);
}

int GatheringService::pauseCount()
{
    auto ds = con_.query(QStringLiteral("Select ParaValue From cyParam Where ParaName = 'PauseSvr'"));
    const QString value = ds->isEmpty() ? QString() : ds->valueAt(0, 0).toString().trimmed();
    if (value.isEmpty())
        return 0;
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok) {
        // While run waits it asks for the count about four times a second, so an unusable text is
        // logged once and remembered, not repeated at each look.
        if (value != lastPauseText_)
            log(QStringLiteral("PauseSvr is \"%1\", not a number: taken as not raised").arg(value));
        lastPauseText_ = value;
        return 0;
    }
    // A readable number forgets the bad text; if the same text comes back later it is logged
    // again.
    lastPauseText_.clear();
    // A negative number counts as not raised: -5 gives 0.
    return n > 0 ? n : 0;
}

void GatheringService::countDownPause()
{
    auto ds = con_.query(QStringLiteral("Select ParaValue From cyParam Where ParaName = 'PauseSvr'"));
    if (ds->isEmpty())
        return;
    // The text is kept as read, spaces included, because the update below compares it with the
    // stored value. A trimmed copy of " 12" would match no row.
    const QString value = ds->valueAt(0, 0).toString();
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    // Stops the count at zero: 1 becomes 0, and from then on nothing is written.
    if (!ok || n <= 0)
        return;
    // Only the value read is lowered: an operation that raised it again
    // meanwhile keeps its 300.
    con_.execute(QStringLiteral("Update cyParam Set ParaValue = ? Where ParaName = 'PauseSvr' And ParaValue = ?"),
                 {QString::number(n - 1), value});
}

// The update goes by JH, so rows sharing a number take the state together. For a terminal in use
// DevState is left alone, since this round learned nothing about whether it is online.
void GatheringService::keepState(int machine, TerminalContact contact)
{
    switch (contact) {
    case TerminalContact::Answered:
        con_.execute(QStringLiteral("Update cyDevice Set DevState = 1, IsBusy = 1 Where JH = ?"), {machine});
        break;
    case TerminalContact::Silent:
        con_.execute(QStringLiteral("Update cyDevice Set DevState = 0, IsBusy = 0 Where JH = ?"), {machine});
        break;
    case TerminalContact::InUse: con_.execute(QStringLiteral("Update cyDevice Set IsBusy = 2 Where JH = ?"), {machine}); break;
    }
}

// Runs the gather for a single machine and reduces its counts to one contact. Both out parameters
// are set before the first return, so the caller can add them up whatever the contact is.
TerminalContact GatheringService::gatherOne(int machine, long long& records, bool& gathered)
{
    ServiceSink sink;
    domain::GatherOptions options;
    options.machine = machine;
    options.operatorName = kServiceOperator;
    options.pauseService = false;
    options.logNothingGathered = false;
    const domain::GatherOutcome outcome = domain::RunGather(con_, sink, options);
    records = outcome.records;
    gathered = outcome.gathered > 0;
    // The order decides: in use comes before unreachable, and a failed gather is looked at last
    // because the terminal did answer.
    if (outcome.busy > 0)
        return TerminalContact::InUse;
    if (outcome.unreachable > 0)
        return TerminalContact::Silent;
    // Without a stated reason the last line but one of the sink is used: of three lines, the one
    // at index 1. With fewer than two lines value() gets an index out of range and gives an empty
    // text instead of failing.
    if (outcome.failed > 0)
        log(QStringLiteral("  gather of terminal %1 failed: %2")
                .arg(machine)
                .arg(sink.reason.isEmpty() ? sink.lines.value(sink.lines.size() - 2) : sink.reason));
    return TerminalContact::Answered; // the link opened, whatever the gather did then
}

// Opens the link and closes it again without gathering. busy() is asked first, so that a terminal
// held by another run is not put down as silent.
TerminalContact GatheringService::reachOne(const QString& model, const QString& address, int port, int openMachine)
{
    domain::TerminalLink link(domain::DriverPathForModel(model), address, port, {}, openMachine);
    if (link.busy())
        return TerminalContact::InUse;
    const bool open = link.isOpen();
    link.close();
    return open ? TerminalContact::Answered : TerminalContact::Silent;
}

void GatheringService::consolidate(RoundFigures& round)
{
    domain::ConsolidationReport report;
    round.consolidated = domain::ConsolidateTransactions(con_, &report);
    // A reported failure does not throw; it becomes a text for the round's last log line. The
    // step's name and the message go in with one arg call, so a "%3" inside the name is not taken
    // for a placeholder.
    if (!round.consolidated)
        round.consolidationProblem =
            QStringLiteral("step %1 (%2): %3").arg(report.failedStep).arg(report.failedStepName, report.message);
}

RoundFigures GatheringService::runRound()
{
    RoundFigures round;
    // Counted before the first database call, so that run names the right round when it logs an
    // error thrown from here.
    round.number = ++rounds_;
    const QDateTime started = Clock::current().now();
    // A terminal another run holds is passed over at once: the service
    // comes back to it next round, and the window never waits on it long.
    const int previousLimit = domain::TerminalWaitLimit();
    domain::SetTerminalWaitLimit(0);
    // The guard also runs when a query below throws; otherwise the limit of 0 would outlast the
    // round.
    const auto restore = qScopeGuard([previousLimit] { domain::SetTerminalWaitLimit(previousLimit); });

    domain::RefreshTerminalAddresses(con_);
    auto rows = con_.query(
        QStringLiteral("Select DeviceNO, DevType, IP, Port, JH, xh From cyDevice Where PauseUse = 0 Order By DeviceNO, JH"));
    const int fDevice = rows->requireField(QStringLiteral("DeviceNO"));
    const int fType = rows->requireField(QStringLiteral("DevType"));
    const int fIp = rows->requireField(QStringLiteral("IP"));
    const int fPort = rows->requireField(QStringLiteral("Port"));
    const int fJh = rows->requireField(QStringLiteral("JH"));
    const int fXh = rows->requireField(QStringLiteral("xh"));
    log(QStringLiteral("round %1: %2 active terminals").arg(round.number).arg(rows->recordCount()));
    for (int r = 0; r < rows->recordCount(); ++r) {
        // Looked at between terminals, so the one in hand is finished first. After a pause the
        // records gathered so far are still consolidated below; after a stop they are not.
        if (StopRequested() || pauseCount() > 0) {
            round.steppedAside = true;
            log(StopRequested() ? QStringLiteral("  stop requested: the round ends here")
                                : QStringLiteral("  PauseSvr raised: the round steps aside here"));
            break;
        }
        const QString deviceNo = rows->valueAt(r, fDevice).toString().trimmed();
        const QString type = rows->valueAt(r, fType).toString().trimmed();
        const QString ip = rows->valueAt(r, fIp).toString().trimmed();
        const int port = static_cast<int>(rows->valueAt(r, fPort).toInt());
        const int jh = static_cast<int>(rows->valueAt(r, fJh).toInt());
        const QString model = rows->valueAt(r, fXh).toString().trimmed();
        // Either mark is enough, the device type or the number. An issuer is never gathered, and
        // reachOne gets its number to open it with, where other terminals pass 0.
        const bool issuer = type == QStringLiteral("发卡机") || jh == domain::kCardIssuerNumber;
        ++round.terminals;
        // Shown busy while the service works on it.
        con_.execute(QStringLiteral("Update cyDevice Set IsBusy = 2 Where JH = ?"), {jh});
        TerminalContact contact;
        long long records = 0;
        bool gathered = false;
        if (!issuer && !domain::SkippedInGather(jh, model)) {
            contact = gatherOne(jh, records, gathered);
            round.gathered += gathered;
            // Adds 0 or 1. An answered terminal with no successful gather counts as failed; a
            // silent one or one in use does not.
            round.gatherFailed += !gathered && contact == TerminalContact::Answered;
            round.records += records;
        } else {
            // The gather does not take it: only its link is tried.
            contact = reachOne(model, ip, port, issuer ? jh : 0);
        }
        // Replaces the busy mark written before the work began.
        keepState(jh, contact);
        round.answered += contact == TerminalContact::Answered;
        round.silent += contact == TerminalContact::Silent;
        round.inUse += contact == TerminalContact::InUse;
        QString line = QStringLiteral("  %1[%2] jh %3: %4").arg(deviceNo, ip).arg(jh).arg(contactText(contact));
        if (gathered)
            line += QStringLiteral(", %1 records gathered").arg(records);
        log(line);
    }
    // After a stop the records are safe in cyBillRecord: the next round (or
    // a report window) consolidates them.
    if (!StopRequested())
        consolidate(round);
    // Each terminal worked on falls under exactly one of answered, silent and in use, so the three
    // add up to round.terminals. The duration has one decimal: 12345 ms is shown as 12.3 s.
    log(QStringLiteral("round %1 done: %2 answered, %3 silent, %4 in use; %5 terminals gathered, %6 failed, %7 records; %8; %9 s")
            .arg(round.number)
            .arg(round.answered)
            .arg(round.silent)
            .arg(round.inUse)
            .arg(round.gathered)
            .arg(round.gatherFailed)
            .arg(round.records)
            .arg(round.consolidated ? QStringLiteral("consolidated")
                 : StopRequested()  ? QStringLiteral("not consolidated (stopping)")
                                    : QStringLiteral("consolidation failed at ") + round.consolidationProblem)
            .arg(started.msecsTo(Clock::current().now()) / 1000.0, 0, 'f', 1));
    return round;
}

void GatheringService::backupIfDue()
{
    // One reading of the clock serves both calls, so the day found due is the day the backup is
    // made for, even around midnight.
    const QDateTime now = Clock::current().now();
    if (!backup_.due(now))
        return;
    // A failed backup is logged and goes no further, so the rounds continue without it.
    try {
        const QString file = backup_.make(con_, now);
        log(QStringLiteral("backup made: %1 (%2 kept)").arg(file).arg(backup_.backups().size()));
    } catch (const db::DbError& e) {
        log(QStringLiteral("backup failed: ") + e.message());
    } catch (const std::exception& e) {
        log(QStringLiteral("backup failed: ") + QString::fromUtf8(e.what()));
    }
}

void GatheringService::run(int maxRounds)
{
    Clock& clock = Clock::current();
    QDateTime next = clock.now(); // the first round at once
    int rounds = 0;
    bool pausedLogged = false;
    while (!StopRequested()) {
        const int pause = pauseCount();
        if (pause > 0) {
            if (!pausedLogged)
                log(QStringLiteral("PauseSvr is %1: the service waits").arg(pause));
            pausedLogged = true;
            // The sleep comes before the count is lowered, so a pause of 1 still holds the service
            // for a full second.
            clock.sleep(kPauseStepMs);
            countDownPause();
            continue;
        }
        if (pausedLogged)
            log(QStringLiteral("PauseSvr is down: the service goes on"));
        pausedLogged = false;
        if (clock.now() >= next) {
            // Set before the round starts, so its length does not add to the interval. With 300 s,
            // a round of 40 s leaves 260 s to wait; one of 320 s is followed by the next at once,
            // and missed rounds are not made up.
            next = clock.now().addSecs(settings_.gatherSeconds);
            try {
                // With the time already reached, the next pass waits out the pause and then begins
                // again at the first terminal. After a database error the time stays a full
                // interval ahead, so a locked database is not tried again at once.
                if (runRound().steppedAside)
                    next = clock.now(); // the round again once the pause is over
            } catch (const db::DbError& e) {
                // The database was not to be had (full, locked too long):
                // the records stay on the terminals for the next round.
                log(QStringLiteral("round %1 ended on a database error: %2").arg(rounds_).arg(e.message()));
            }
            // The backup is looked at after a round, not at the minute set. With backup time
            // 02:00, a round that ends at 01:59 makes none; the next one does.
            if (!StopRequested())
                backupIfDue();
            // Rounds that stepped aside or ended on an error count too. With maxRounds 0 the
            // counter is never raised.
            if (maxRounds > 0 && ++rounds >= maxRounds)
                break;
            continue;
        }
        // Sleeps at most one short step, so a stop or a pause is noticed early: with 5000 ms left
        // it sleeps 250, with 100 left it sleeps 100.
        const qint64 left = clock.now().msecsTo(next);
        clock.sleep(static_cast<int>(std::min<qint64>(left, kWaitStepMs)));
    }
    log(StopRequested() ? QStringLiteral("stopped on request") : QStringLiteral("stopped after %1 rounds").arg(rounds));
}

} // namespace canteen::svc
