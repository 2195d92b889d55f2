#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

#include "tools/svc/daily_backup.h"
#include "tools/svc/service_settings.h"

namespace canteen::db {
class Connection;
}

namespace canteen::svc {

// The operator text of the service's log rows (cyLog).
inline const QString kServiceOperator = QStringLiteral("采集服务");

// What a terminal did in a round; kept in cyDevice as DevState and IsBusy.
enum class TerminalContact {
    Answered, // the link opened: DevState 1 (online), IsBusy 1 (idle)
    Silent,   // no link: DevState 0 (offline), IsBusy 0 (unknown)
    InUse,    // another run held it: IsBusy 2 (busy), DevState as it was
};

struct RoundFigures {
    int number = 0;
    int terminals = 0; // active terminals worked on
    int answered = 0, silent = 0, inUse = 0;
    int gathered = 0, gatherFailed = 0;
    long long records = 0;
    bool steppedAside = false; // a raised pause (or a stop) ended the round early
    bool consolidated = false;
    QString consolidationProblem;
};

// The background gathering service of a site: on a schedule, each active
// terminal in turn is gathered through the record store (or, when the
// gather does not take it, only reached), its DevState and IsBusy kept, the
// transaction table consolidated after the round, the database backed up
// once a day. Every terminal is worked on under its lock, as the windows
// and the jobs do; one in use is passed over at once, not waited for. While
// a terminal operation raises PauseSvr the service starts no round and no
// terminal (see pauseCount).
class GatheringService {
public:
    using Log = std::function<void(const QString& line)>;
    GatheringService(db::Connection& con, const ServiceSettings& settings, Log log);

    // One round over the active terminals. It ends early, before the next
    // terminal, when a pause is raised or a stop requested (StopRequested).
    RoundFigures runRound();

    // Rounds on the schedule until a stop is requested, or `maxRounds`
    // rounds have run (0: no limit). Waits in short steps of the clock.
    void run(int maxRounds = 0);

    // The pause request PauseSvr as a count: 0 when not raised (no row, an
    // empty value, 0; a value that is not a number is logged and taken as
    // 0). The operations write 300 and lower it by one when they end; the
    // service counts it down by one a second while it waits
    // (countDownPause), so that a pause whose operation never ended (a
    // window that crashed) lapses after five minutes.
    int pauseCount();
    void countDownPause();

    // Makes the daily backup when it is due; logs what it did.
    void backupIfDue();

private:
    TerminalContact gatherOne(int machine, long long& records, bool& gathered);
    TerminalContact reachOne(const QString& model, const QString& address, int port, int openMachine);
    void keepState(int machine, TerminalContact contact);
    void consolidate(RoundFigures& round);
    void log(const QString& line) const;

    db::Connection& con_;
    ServiceSettings settings_;
    DailyBackup backup_;
    Log log_;
    int rounds_ = 0;
    QString lastPauseText_;
};

} // namespace canteen::svc
