#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

#include "domain/terminals/bridge.h"
#include "platform/db/connection.h"

// What the terminal runs (gather, time, blacklist) share: their options and
// outcome, and the link to one terminal.

namespace canteen {
class OwnerLock;
}

namespace canteen::domain {

using canteen::db::Connection;

struct TerminalRunOptions {
    int machine = 0;      // one terminal (its JH); 0: all
    QString operatorName; // operator text of the log rows; empty: the module's OperatorName
    // Raise the gathering service's pause request before each terminal and
    // lower it at the end (PauseGathering, ReleaseGathering); the service
    // itself runs without, or it would pause itself.
    bool pauseService = true;
    // A log row also for a terminal gathered with no record on it (the
    // service, gathering every few minutes, writes rows only for records).
    bool logNothingGathered = true;
};

struct TerminalRunOutcome {
    bool nothingSelected = false;
    int selected = 0;
    int skipped = 0; // passed over without contact (models, numbers, paused)
    int succeeded = 0;
    int failed = 0;      // the terminal refused
    int unreachable = 0; // link not opened
    int busy = 0;        // in use by another run until the wait ended: skipped
    bool anyFailed() const { return failed > 0 || unreachable > 0; }
};

// The runs an operator may start for one terminal.
enum class SingleTerminalRun { Time, Parameters, Gather, Blacklist };

// Why a run may not work on one terminal.
enum class SingleTerminalRefusal {
    None,
    Unknown,      // no terminal has the machine number (or it is 0)
    NotLinked,    // the card issuer, or a terminal the program does not talk to
    NoParameters, // the card issuer takes no parameters
};

inline const QString kNotForIssuerText = QStringLiteral("此操作对发卡机无效！");
inline const QString kNoParametersForIssuerText = QStringLiteral("此设备无需同步参数，只需要用密码卡初始化设备！");

// The check the administration window and the scheduled job make before a
// run on the terminal with machine number `machine`. The card issuer takes
// no parameters; time, gathering and blacklist need a terminal the program
// talks to (IsLinkedTerminal).
SingleTerminalRefusal CheckSingleTerminal(Connection& con, int machine, SingleTerminalRun run);
// The window's words for NotLinked and NoParameters; empty for the others
// (each caller words Unknown itself).
QString SingleTerminalRefusalText(SingleTerminalRefusal refusal);

// The operator text of a run's log rows.
QString RunOperator(const TerminalRunOptions& options);

class GatherSink;
class TerminalLink;

// Why a link did not open: the driver's words, or a general text when it
// gave none.
QString LinkProblemText(const TerminalLink& link);
// The line a run's result list ends with when an error stopped it: the
// error's message.
QString RunErrorLine(std::exception_ptr error);

// The frame of a terminal run: `body` works through the terminals and sets
// `shown` once it began the sink's run. Then, on every path, also after an
// error: when shown, the closing label `endLabel` and the last line
// `endLine` (after an error, first a line with its message), close button
// enabled; ReleaseGathering (unless `releasePause` is false). An error
// passes on.
void RunWithEndSteps(Connection& con, GatherSink& sink, const QString& endLabel, const QString& endLine,
                     const std::function<void(bool& shown)>& body, bool releasePause = true);

// ---- one run at a time on a terminal
//
// Every program of a site (the windows, the scheduled jobs) takes a
// terminal's lock before it opens the link and keeps it until the link is
// closed, so that two runs never work on one terminal at once (two gathers
// would hand the same records over twice and fail each other's release).
// The lock is a file in the site's "locks" folder per endpoint (address and
// port, or serial line), held by the system only while its process lives.
// A terminal in use is waited for, up to a limit, and then skipped.

// How a run waits for a terminal in use by another run.
struct TerminalWait {
    QString terminal; // the terminal as the run's lines name it, e.g. "D001[127.0.0.11]"
    QString runName;  // what the run is, for others who wait for it: "手动采集数据"
    // Hears that the run waits, the lines that say so and name the other
    // run (TerminalWaitingLines): once per holder.
    std::function<void(const QStringList& lines)> notice;
    // Between two tries (a window repaints and handles its events).
    std::function<void()> pump;
};

// The wait of a run that shows itself in `sink` (its waitingForTerminal).
TerminalWait WaitIn(GatherSink& sink, const QString& terminal, const QString& runName);

// How long a run waits for a terminal in use; 0 skips it at once.
constexpr int kDefaultTerminalWaitMs = 120000;
int TerminalWaitLimit();
void SetTerminalWaitLimit(int milliseconds);
// How this program names itself to runs that wait for it ("canteen-job
// gather"); empty: the application's name followed by the run's name.
void SetTerminalWorkName(const QString& name);

// The lock file of the terminal at (address, port): a serial line "COMn"
// is one terminal line whatever its baud rate.
QString TerminalLockName(const QString& address, int port);
QString TerminalLockFolder();
// The holder a lock note names, "canteen-job gather（进程 123，自
// 2027-01-04 10:00:00 起）"; empty when its process no longer runs.
QString TerminalHolderText(const QByteArray& note);
// The lines of a run that waits for a terminal, and of one that gave up:
// what it does, then (when known) who holds the terminal.
QStringList TerminalWaitingLines(const QString& terminal, const QString& holder, int limitMs);
QStringList TerminalBusyLines(const QString& terminal, const QString& holder);
// The operation line while a run waits for a terminal.
QString TerminalWaitingLabel(const QString& terminal);
// After the wait for a terminal: the operation line back to the run's own
// once it waited, and for a terminal another run still holds, the lines
// that say so and one more counted in `busy` (true: the run goes on to its
// next terminal).
bool SkippedBusy(const TerminalLink& link, GatherSink& sink, const QString& terminal, const QString& runningLabel, int& busy);

// The terminal's lock, then "OpenComm" with (address, port), and the
// machine number `openMachine` after them when it is not 0 (the card
// issuer's link), on construction; "CloseComm" and the lock's release at the end: close() on
// the normal path (its error passes on), the destructor when leaving with
// an error (then a second error is dropped: the first is the one to
// report). A terminal still in use by another run when the wait ends is
// busy(): nothing was sent to it.
class TerminalLink {
public:
    TerminalLink(const QString& driverPath, const QString& address, int port, const TerminalWait& wait = {}, int openMachine = 0);
    ~TerminalLink();
    TerminalLink(const TerminalLink&) = delete;
    TerminalLink& operator=(const TerminalLink&) = delete;

    bool isOpen() const { return open_; }
    bool busy() const { return busy_; }
    // The run that held the terminal (busy(), or waited()); empty when unknown.
    const QString& holder() const { return holder_; }
    bool waited() const { return waited_; }
    // Why "OpenComm" failed, as the driver said it (its reply); empty when it did not say.
    const QString& openProblem() const { return openProblem_; }
    const QString& driverPath() const { return path_; }
    // An operation on the open link with the machine number first in its
    // in-text; the driver's reply (up to its NUL) in `reply` when given.
    bool call(const QString& operation, const QList<DriverItem>& items, QByteArray* reply = nullptr);
    void close();

private:
    // Takes the terminal's lock, waiting as `wait` says; false: busy.
    bool takeLock(const QString& address, int port, const TerminalWait& wait);

    QString path_;
    bool open_ = false;
    bool closed_ = false;
    bool busy_ = false;
    bool waited_ = false;
    QString holder_;
    QString openProblem_;
    std::unique_ptr<OwnerLock> lock_;
};

} // namespace canteen::domain
