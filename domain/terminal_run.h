#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "domain/bridge.h"
#include "platform/db/connection.h"

// What the terminal runs (gather, time, blacklist) share: their options and
// outcome, and the link to one terminal.

namespace canteen::domain {

using canteen::db::Connection;

struct TerminalRunOptions {
    int machine = 0;            // one terminal (its JH); 0: all
    QString operatorName;       // operator text of the log rows; empty: the module's OperatorName
};

struct TerminalRunOutcome {
    bool nothingSelected = false;
    int selected = 0;
    int skipped = 0;            // passed over without contact (models, numbers, paused)
    int succeeded = 0;
    int failed = 0;             // the terminal refused
    int unreachable = 0;        // link not opened
    bool anyFailed() const { return failed > 0 || unreachable > 0; }
};

// The runs an operator may start for one terminal.
enum class SingleTerminalRun { Time, Parameters, Gather, Blacklist };

// Why a run may not work on one terminal.
enum class SingleTerminalRefusal {
    None,
    Unknown,        // no terminal has the machine number (or it is 0)
    NotLinked,      // the card issuer, or a terminal the program does not talk to
    NoParameters,   // the card issuer takes no parameters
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

// The frame of a terminal run: `body` works through the terminals and sets
// `shown` once it began the sink's run. Then, on every path, also after an
// error: when shown, the closing label `endLabel` and the last line
// `endLine`, close button enabled; ReleaseGathering. An error passes on.
void RunWithEndSteps(Connection& con, GatherSink& sink, const QString& endLabel, const QString& endLine,
                     const std::function<void(bool& shown)>& body);

// "OpenComm" with (address, port) on construction, "CloseComm" at the end:
// close() on the normal path (its error passes on), the destructor when
// leaving with an error (then a second error is dropped: the first is the
// one to report).
class TerminalLink {
public:
    TerminalLink(const QString& driverPath, const QString& address, int port);
    ~TerminalLink();
    TerminalLink(const TerminalLink&) = delete;
    TerminalLink& operator=(const TerminalLink&) = delete;

    bool isOpen() const { return open_; }
    const QString& driverPath() const { return path_; }
    // An operation on the open link with the machine number first in its
    // in-text; the driver's reply (up to its NUL) in `reply` when given.
    bool call(const QString& operation, const QList<DriverItem>& items, QByteArray* reply = nullptr);
    void close();

private:
    QString path_;
    bool open_ = false;
    bool closed_ = false;
};

} // namespace canteen::domain
