/*
 * Brackets a terminal run from the check before it starts to the closing steps after it, and gives
 * it exclusive use of each terminal meanwhile. A TerminalLink takes the endpoint's lock file,
 * opens the driver connection, passes operations on and closes in reverse order, so the lock
 * outlasts the connection. While the lock is busy, its holder's note is read back and turned into
 * the lines a waiting run shows. The wait limit and the work name are process-wide, so a program
 * sets them before it builds links.
 */
#include "domain/terminals/terminal_run.h"

#include "domain/common/dbhelpers.h"
#include "domain/ledger/record_store.h"
#include "domain/site/config.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/gathering.h"
#include "platform/core/clock.h"
#include "platform/core/owner_lock.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/text/codepage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QScopeGuard>
#include <algorithm>
#include <exception>

namespace canteen::domain {

// Tells apart a number without a row and a row this kind of run can't use, because callers word
// the two cases differently.
SingleTerminalRefusal CheckSingleTerminal(Connection& con, int machine, SingleTerminalRun run)
{
    // A row numbered 0 or below is a terminal, but no run can address it alone.
    const bool present = !con.query(QStringLiteral("Select 1 From cyDevice Where JH=") + QString::number(machine))->isEmpty();
    // The issuer's number is tested before the row's presence, so a parameter run on it gives
    // NoParameters even when cyDevice has no such row.
    if (run == SingleTerminalRun::Parameters) {
        if (machine == kCardIssuerNumber)
            return SingleTerminalRefusal::NoParameters;
    } else if (!IsLinkedTerminal(con, machine)) {
        // A missing row can fail the link test too; `present` keeps it from being reported as a
        // terminal of the wrong kind.
        return present ? SingleTerminalRefusal::NotLinked : SingleTerminalRefusal::Unknown;
    }
    return present && machine > 0 ? SingleTerminalRefusal::None : SingleTerminalRefusal::Unknown;
}

QString SingleTerminalRefusalText(SingleTerminalRefusal refusal)
{
    switch (refusal) {
    case SingleTerminalRefusal::NotLinked: return kNotForIssuerText;
    case SingleTerminalRefusal::NoParameters: return kNoParametersForIssuerText;
    default: return QString();
    }
}

QString RunOperator(const TerminalRunOptions& options)
{
    return options.operatorName.isEmpty() ? Module().operatorValues.OperatorName : options.operatorName;
}

// openProblem() is also empty for a busy link, which would get the general text here, so callers
// handle busy() first.
QString LinkProblemText(const TerminalLink& link)
{
    return link.openProblem().isEmpty() ? QStringLiteral("设备无应答或拒绝连接") : link.openProblem();
}

// Rethrows the stored error to sort it by type, so `error` must not be null; handlers go from the
// database error to the general ones.
QString RunErrorLine(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const db::DbError& e) {
        if (IsStorageFull(e.message()))
            return QStringLiteral("操作中止，数据库空间已满：") + e.message();
        return QStringLiteral("操作中止，数据库错误：") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("操作中止：") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("操作中止：未知错误");
    }
}

void RunWithEndSteps(Connection& con, GatherSink& sink, const QString& endLabel, const QString& endLine,
                     const std::function<void(bool& shown)>& body, bool releasePause)
{
    bool shown = false;
    // Reads `shown` by reference when it is called, so a body that fails before beginning the
    // sink's run gets no closing lines.
    auto closing = [&](std::exception_ptr error) {
        if (!shown)
            return;
        if (error)
            sink.addLine(RunErrorLine(error));
        sink.setOperationText(endLabel);
        sink.addLine(endLine);
        sink.endRun();
    };
    try {
        body(shown);
    } catch (...) {
        // Captured before the end steps, whose own errors are dropped: the caller has to receive
        // the body's error. Each step has its own try, so a sink that throws can't keep the pause
        // from being released.
        const std::exception_ptr error = std::current_exception();
        try {
            closing(error);
        } catch (...) {}
        try {
            if (releasePause)
                ReleaseGathering(con);
        } catch (...) {}
        std::rethrow_exception(error);
    }
    closing(nullptr);
    if (releasePause)
        ReleaseGathering(con);
}

namespace {

int g_waitLimitMs = kDefaultTerminalWaitMs;
QString g_workName;
constexpr int kLockPollMs = 100;

// Builds the note as three lines, name, process number and start time, which TerminalHolderText
// reads by position. The run's name is added only when no work name was set.
QString lockNote(const QString& runName)
{
    QString name = g_workName;
    if (name.isEmpty()) {
        name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
        if (name.isEmpty())
            name = QStringLiteral("canteen");
        if (!runName.isEmpty())
            name += QLatin1Char(' ') + runName;
    }
    // A line break inside the name would shift the process number off the second line.
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return name + QLatin1Char('\n') + QString::number(OwnerLock::processId()) + QLatin1Char('\n') +
           Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\n');
}

} // namespace

// The callbacks hold the sink by reference but copy the terminal text, so the sink must outlive
// the returned wait.
TerminalWait WaitIn(GatherSink& sink, const QString& terminal, const QString& runName)
{
    TerminalWait wait;
    wait.terminal = terminal;
    wait.runName = runName;
    wait.notice = [&sink, terminal](const QStringList& lines) { sink.waitingForTerminal(terminal, lines); };
    wait.pump = [&sink] { sink.processEvents(); };
    return wait;
}

int TerminalWaitLimit()
{
    return g_waitLimitMs;
}
void SetTerminalWaitLimit(int milliseconds)
{
    // Negative limits become 0, which means a single try without waiting.
    g_waitLimitMs = std::max(0, milliseconds);
}
void SetTerminalWorkName(const QString& name)
{
    g_workName = name;
}

QString TerminalLockFolder()
{
    return HostFolder() + QStringLiteral("locks/");
}

QString TerminalLockName(const QString& address, int port)
{
    QString key = address.trimmed().toLower();
    if (key.startsWith(QLatin1String("com")))
        key = key.toUpper(); // one serial line, whatever its baud rate
    else
        key += QLatin1Char('_') + QString::number(port);
    bool plain = !key.isEmpty();
    for (QChar c : key)
        plain = plain && c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_'));
    // Other characters may not be legal in a file name; hex keeps distinct keys distinct. "a-b"
    // with port 1 has the key "a-b_1" and becomes "612d625f31".
    if (!plain)
        key = QString::fromLatin1(key.toUtf8().toHex());
    return QStringLiteral("terminal-") + key + QStringLiteral(".lock");
}

QString TerminalHolderText(const QByteArray& note)
{
    // A complete note ends in a line break and splits into four parts; fewer than three means it
    // is empty or partly written, so no holder is named.
    const QList<QByteArray> lines = note.split('\n');
    if (lines.size() < 3)
        return QString();
    const qint64 pid = lines[1].trimmed().toLongLong();
    if (!OwnerLock::processRuns(pid))
        return QString();
    return QStringLiteral("%1（进程 %2，自 %3 起）")
        .arg(QString::fromUtf8(lines[0]).trimmed().left(200))
        .arg(pid)
        .arg(QString::fromLatin1(lines[2]).trimmed().left(40));
}

namespace {
QStringList withHolder(const QString& line, const QString& holder)
{
    QStringList lines{line};
    if (!holder.isEmpty())
        lines << QStringLiteral("占用者：") + holder;
    return lines;
}
} // namespace

QStringList TerminalWaitingLines(const QString& terminal, const QString& holder, int limitMs)
{
    // Rounds up to whole seconds: 1500 ms shows as 2, 120000 ms as 120.
    return withHolder(QStringLiteral("%1正被其他程序使用，等待其完成（最多%2秒）……").arg(terminal).arg((limitMs + 999) / 1000),
                      holder);
}

QStringList TerminalBusyLines(const QString& terminal, const QString& holder)
{
    return withHolder(terminal + QStringLiteral("正被其他程序使用，已跳过！"), holder);
}

QString TerminalWaitingLabel(const QString& terminal)
{
    return terminal + QStringLiteral("正被其他程序使用，等待中……");
}

// Tries once, then polls until the lock is free, fails or the limit passes. Only Busy at the end
// returns false; true may also mean going on without a lock.
bool TerminalLink::takeLock(const QString& address, int port, const TerminalWait& wait)
{
    lock_ = std::make_unique<OwnerLock>();
    const QString folder = TerminalLockFolder();
    const QString name = TerminalLockName(address, port);
    const QByteArray note = lockNote(wait.runName).toUtf8();
    OwnerLock::Result r = lock_->tryTake(folder, name, note);
    if (r == OwnerLock::Result::Busy) {
        Clock& clock = Clock::current();
        const QDateTime until = clock.now().addMSecs(g_waitLimitMs);
        QString told;
        bool noticed = false;
        for (int tries = 0; r == OwnerLock::Result::Busy; ++tries) {
            const QString who = TerminalHolderText(OwnerLock::readNote(folder, name));
            // An unreadable or stale note doesn't erase the last known holder, which the busy
            // lines may still need.
            if (!who.isEmpty())
                holder_ = who;
            // Checked after the note is read, so with a limit of 0 the skipped run can still name
            // the holder, while waited_ stays false.
            if (g_waitLimitMs == 0 || clock.now() >= until)
                break;
            waited_ = true;
            // The holder writes its note just after it took the lock: an
            // empty note is read once more before the run says it waits.
            const bool say = noticed ? !who.isEmpty() && who != told : !who.isEmpty() || tries > 0;
            // Speaks again when another holder takes over, or when a holder first announced
            // without a name becomes known.
            if (wait.notice && say) {
                told = who;
                noticed = true;
                wait.notice(TerminalWaitingLines(wait.terminal, who, g_waitLimitMs));
            }
            if (wait.pump)
                wait.pump();
            clock.sleep(kLockPollMs);
            r = lock_->tryTake(folder, name, note);
        }
    }
    if (r == OwnerLock::Result::Busy) {
        // busy_ with no lock object marks a link that owns nothing, so close() must leave the
        // terminal alone.
        lock_.reset();
        busy_ = true;
        return false;
    }
    if (r == OwnerLock::Result::Failed) {
        // A site whose folder cannot hold the locks still reaches its
        // terminals, as before there were locks.
        qWarning().noquote() << "terminal lock not taken:" << lock_->error();
        lock_.reset();
    }
    return true;
}

bool SkippedBusy(const TerminalLink& link, GatherSink& sink, const QString& terminal, const QString& runningLabel, int& busy)
{
    // Comes before the busy test because a run that waited and then got the terminal needs its own
    // label back too.
    if (link.waited())
        sink.setOperationText(runningLabel);
    if (!link.busy())
        return false;
    ++busy;
    for (const QString& line : TerminalBusyLines(terminal, link.holder()))
        sink.addLine(line);
    sink.processEvents();
    return true;
}

// Does not throw for a busy terminal or a refused open; the caller tests busy() and then isOpen()
// before using the link.
TerminalLink::TerminalLink(const QString& driverPath, const QString& address, int port, const TerminalWait& wait, int openMachine)
    : path_(driverPath)
{
    if (!takeLock(address, port, wait)) {
        closed_ = true; // nothing was opened
        return;
    }
    QList<DriverItem> items{address, QString::number(port)};
    if (openMachine != 0)
        items << QString::number(openMachine);
    const QByteArray in = DriverInText(items);
    QByteArray reply;
    // A failed or raising "OpenComm" still leaves the library loaded: it is closed either way.
    try {
        open_ = CallDriver(path_, QStringLiteral("OpenComm"), &in, &reply, 256);
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the library has to
        // be closed here; an error from that is dropped in favour of the first.
        try {
            close();
        } catch (...) {}
        throw;
    }
    // The object stays alive after a refusal, and its "CloseComm" follows from close() or the
    // destructor.
    if (!open_)
        openProblem_ = text::decode(reply, siteSettings().terminalCodePage).trimmed().left(200);
}

TerminalLink::~TerminalLink()
{
    if (!closed_) {
        // An exception leaving a destructor would end the program, so the close error is
        // swallowed.
        try {
            close();
        } catch (...) {}
    }
    lock_.reset();
}

// The link's state isn't tested here; callers make sure it is open. Without `reply`, the driver's
// answer goes to a local buffer and is discarded.
bool TerminalLink::call(const QString& operation, const QList<DriverItem>& items, QByteArray* reply)
{
    const QByteArray in = DriverInText(items);
    QByteArray ignored;
    return CallDriver(path_, operation, &in, reply ? reply : &ignored, 256);
}

void TerminalLink::close()
{
    if (busy_)
        return; // nothing was opened, and the lock is another run's
    // Set before the driver call, so if "CloseComm" raises, the destructor doesn't send it a
    // second time.
    closed_ = true;
    // The lock goes with the link, also when "CloseComm" raises.
    const auto unlock = qScopeGuard([this] { lock_.reset(); });
    QByteArray reply;
    const QByteArray* noText = nullptr;
    // The guard frees the lock only after this call returns or raises, so a waiting run can't open
    // the terminal while it is still being closed.
    CallDriver(path_, QStringLiteral("CloseComm"), noText, &reply, 256);
}

} // namespace canteen::domain
