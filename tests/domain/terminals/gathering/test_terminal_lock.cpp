// One run at a time on a terminal: the lock per terminal, the wait for a
// terminal in use (said and naming the other run), the skip when the wait
// ends, and a lock that ends with its process.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

#include "domain/ledger/record_store.h"
#include "domain/terminals/gathering.h"
#include "domain/terminals/terminal_run.h"
#include "job_runner.h"
#include "platform/core/owner_lock.h"
#include "recording_sink.h"
#include "store_fixture.h"

using namespace canteen;
using namespace canteen::domain;
using canteen::storetest::host;
using canteen::storetest::net;
using canteen::storetest::RecordingSink;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

TEST(OwnerLockFile, ExcludesASecondHolderKeepsItsNoteAndRefusesASymlink)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/locks");
    OwnerLock a, b;
    EXPECT_EQ(a.tryTake(folder, "t.lock", "first\n"), OwnerLock::Result::Taken);
    EXPECT_TRUE(a.held());
    // Two holders in one process exclude each other as two processes do.
    EXPECT_EQ(b.tryTake(folder, "t.lock", "second\n"), OwnerLock::Result::Busy);
    EXPECT_FALSE(b.held());
    EXPECT_EQ(OwnerLock::readNote(folder, "t.lock"), "first\n");
    a.release();
    EXPECT_EQ(b.tryTake(folder, "t.lock", "second\n"), OwnerLock::Result::Taken);
    EXPECT_EQ(OwnerLock::readNote(folder, "t.lock"), "second\n"); // the older, longer note is gone
    b.release();

    // A symlink in place of the lock file is never followed or written through.
    QFile target(dir.path() + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep");
    target.close();
    ASSERT_TRUE(QFile::link(target.fileName(), folder + QStringLiteral("/s.lock")));
    EXPECT_EQ(a.tryTake(folder, "s.lock", "note\n"), OwnerLock::Result::Failed);
    EXPECT_FALSE(a.error().isEmpty());
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "keep");
}

TEST(TerminalLockNames, OnePerEndpointAndOnePerSerialLine)
{
    EXPECT_EQ(TerminalLockName(" 127.0.0.11 ", 9001), "terminal-127.0.0.11_9001.lock");
    EXPECT_NE(TerminalLockName("127.0.0.11", 9001), TerminalLockName("127.0.0.11", 9002));
    // Every machine number on a serial line shares the line, whatever its baud rate.
    EXPECT_EQ(TerminalLockName("com3", 9600), "terminal-COM3.lock");
    EXPECT_EQ(TerminalLockName("COM3", 19200), "terminal-COM3.lock");
    // A name that is not a plain address never makes a path of its own.
    const QString odd = TerminalLockName("../x/终端", 1);
    EXPECT_FALSE(odd.contains('/'));
    EXPECT_TRUE(odd.startsWith("terminal-") && odd.endsWith(".lock"));
}

class TerminalInUse : public ::testing::Test, public StoreEnv {
protected:
    void SetUp() override
    {
        start({terminal(10002, "RK730", 21), terminal(10003, "RK730", 22)});
        sim.fillTerminal(10002, 40, 1);
        sim.fillTerminal(10003, 30, 2);
        previousLimit_ = TerminalWaitLimit();
    }
    void TearDown() override { SetTerminalWaitLimit(previousLimit_); }

    // Another run's hold on D001, noted as canteen-job notes it (its
    // process: this one, so that it runs).
    bool holdFirst(OwnerLock& lock)
    {
        const QByteArray note = "canteen-job gather\n" + QByteArray::number(OwnerLock::processId()) + "\n2027-01-04 09:30:00\n";
        return lock.tryTake(TerminalLockFolder(), TerminalLockName(host(21), sim.port(10002)), note) == OwnerLock::Result::Taken;
    }
    QString holderText() const
    {
        return QStringLiteral("canteen-job gather（进程 %1，自 2027-01-04 09:30:00 起）").arg(OwnerLock::processId());
    }

    int previousLimit_ = kDefaultTerminalWaitMs;
};

// A sink that sees the run's waits and lets the other run finish after a
// few tries.
struct WaitingSink : RecordingSink {
    QStringList labels;
    QStringList waits;
    int pumps = 0;
    std::function<void(int)> onPump;
    void setOperationText(const QString& text) override
    {
        labels << text;
        RecordingSink::setOperationText(text);
    }
    void waitingForTerminal(const QString& terminal, const QStringList& lines) override
    {
        waits << lines.join('|');
        GatherSink::waitingForTerminal(terminal, lines);
    }
    void processEvents() override
    {
        ++pumps;
        if (onPump)
            onPump(pumps);
    }
};

TEST_F(TerminalInUse, TheRunWaitsNamingTheOtherRunThenGathers)
{
    OwnerLock other;
    ASSERT_TRUE(holdFirst(other));
    WaitingSink sink;
    int pumpsAtWait = -1;
    sink.onPump = [&](int n) {
        if (!sink.waits.isEmpty() && pumpsAtWait < 0)
            pumpsAtWait = n;
        if (pumpsAtWait >= 0 && n >= pumpsAtWait + 5)
            other.release(); // the other run is done with the terminal
    };
    const GatherOutcome outcome = RunGather(db(), sink);
    const QString waiting = net("D001[127.0.0.21]正被其他程序使用，等待其完成（最多120秒）……");
    const QString holder = QStringLiteral("占用者：") + holderText();
    EXPECT_EQ(sink.waits, QStringList{waiting + '|' + holder});
    const QString label = net("D001[127.0.0.21]正被其他程序使用，等待中……");
    EXPECT_TRUE(sink.labels.contains(label));
    const int at = static_cast<int>(sink.lines.indexOf(waiting));
    ASSERT_GE(at, 0) << sink.lines.join('\n').toStdString();
    EXPECT_EQ(sink.lines.value(at + 1), holder);
    // After the wait the operation line is the run's own again.
    EXPECT_EQ(sink.labels.value(sink.labels.indexOf(label) + 1), "正在采集数据，请等待...");
    EXPECT_TRUE(sink.lines.contains(net("D001[127.0.0.21]采集成功，记录数：40")));
    EXPECT_EQ(outcome.gathered, 2);
    EXPECT_EQ(outcome.busy, 0);
    EXPECT_FALSE(outcome.anyFailed());
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 70);
    // Polled in steps of the program's clock, never slept for real here.
    EXPECT_GE(clock.sleptMilliseconds(), 500);
}

TEST_F(TerminalInUse, ATerminalStillInUseWhenTheWaitEndsIsSkippedNotFailed)
{
    OwnerLock other;
    ASSERT_TRUE(holdFirst(other));
    SetTerminalWaitLimit(3000);
    WaitingSink sink;
    const GatherOutcome outcome = RunGather(db(), sink);
    const QString holder = QStringLiteral("占用者：") + holderText();
    EXPECT_EQ(sink.waits, QStringList{net("D001[127.0.0.21]正被其他程序使用，等待其完成（最多3秒）……|") + holder});
    const int at = static_cast<int>(sink.lines.indexOf(net("D001[127.0.0.21]正被其他程序使用，已跳过！")));
    ASSERT_GE(at, 0) << sink.lines.join('\n').toStdString();
    EXPECT_EQ(sink.lines.value(at + 1), holder);
    EXPECT_TRUE(sink.lines.filter(QStringLiteral("失败")).isEmpty()) << sink.lines.join('\n').toStdString();
    EXPECT_EQ(outcome.busy, 1);
    EXPECT_EQ(outcome.gathered, 1);
    EXPECT_FALSE(outcome.anyFailed());
    // Nothing was sent to it: its records wait for the other run or the next.
    EXPECT_EQ(sim.terminal(10002).held.size(), 40);
    EXPECT_FALSE(sim.terminal(10002).operations.contains("GetDevRecordCount"));
    EXPECT_EQ(column("select Even from cyLog where Type = '1' order by id"),
              QStringList({"D001,10002号机正被其他程序使用，未采集", "D002,10003号机采集成功，记录:30"}));
    // With no wait at all it is skipped at once.
    SetTerminalWaitLimit(0);
    WaitingSink at0;
    EXPECT_EQ(RunGather(db(), at0).busy, 1);
    EXPECT_TRUE(at0.waits.isEmpty());
}

#ifdef CANTEEN_JOB_PROGRAM
// The scheduled job meets a terminal the window is gathering: it says whom
// it waits for and, when the wait ends, skips it with its own exit status.
TEST_F(TerminalInUse, TheJobNamesTheRunHoldingATerminalAndSkipsIt)
{
    SetTerminalWorkName(QString());
    std::optional<TerminalLink> window;
    window.emplace(DriverPathForModel("RK730"), host(21), sim.port(10002), TerminalWait{"D001", "手动采集数据", {}, {}});
    ASSERT_TRUE(window->isOpen());
    QStringList out;
    QString err;
    EXPECT_EQ(storetest::runJob(site.folder(), {"gather", "--wait", "1"}, &out, &err), 4) << err.toStdString();
    const QString who = QCoreApplication::applicationName() + QStringLiteral(" 手动采集数据（进程 %1，自 %2 起）")
                                                                  .arg(OwnerLock::processId())
                                                                  .arg(clock.now().toString("yyyy-MM-dd HH:mm:ss"));
    const int waitAt = static_cast<int>(out.indexOf(net("D001[127.0.0.21]正被其他程序使用，等待其完成（最多1秒）……")));
    ASSERT_GE(waitAt, 0) << out.join('\n').toStdString();
    EXPECT_EQ(out.value(waitAt + 1), QStringLiteral("占用者：") + who);
    const int skipAt = static_cast<int>(out.indexOf(net("D001[127.0.0.21]正被其他程序使用，已跳过！")));
    ASSERT_GE(skipAt, 0) << out.join('\n').toStdString();
    EXPECT_EQ(out.value(skipAt + 1), QStringLiteral("占用者：") + who);
    EXPECT_TRUE(out.contains(net("D002[127.0.0.22]采集成功，记录数：30")));
    EXPECT_EQ(sim.terminal(10002).held.size(), 40);
    window->close();
    window.reset();
    EXPECT_EQ(storetest::runJob(site.folder(), {"gather", "--wait", "1"}, &out), 0);
    EXPECT_EQ(sim.terminal(10002).held.size(), 0);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 70);
}

// A gather killed while it holds a terminal (a crash, a power cut of the
// job's machine) leaves no lock behind: the next run goes straight in, and
// every record ends up stored once.
TEST_F(TerminalInUse, AKilledGatherLeavesTheTerminalFree)
{
    sim.fillTerminal(10002, 60000, 3);
    int readable = 0; // what cyBillRecord is to hold: unreadable records are only logged
    for (int jh : {10002, 10003})
        for (const auto& r : sim.terminal(jh).held)
            readable += r.text.mid(13, 2) != QLatin1String("99");
    const QString lockName = TerminalLockName(host(21), sim.port(10002));
    QProcess job;
    job.start(QStringLiteral(CANTEEN_JOB_PROGRAM), {"--site", site.folder(), "gather", "--jh", "10002"});
    ASSERT_TRUE(job.waitForStarted());
    const QByteArray pid = QByteArray::number(job.processId());
    QElapsedTimer waited;
    waited.start();
    bool holding = false;
    while (!holding && waited.elapsed() < 60000 && job.state() == QProcess::Running) {
        holding = OwnerLock::readNote(TerminalLockFolder(), lockName).split('\n').value(1) == pid;
        if (!holding)
            QThread::msleep(5);
    }
    ASSERT_TRUE(holding) << "the job never held the terminal";
    job.kill();
    ASSERT_TRUE(job.waitForFinished());

    WaitingSink sink;
    const GatherOutcome outcome = RunGather(db(), sink);
    EXPECT_TRUE(sink.waits.isEmpty()) << sink.waits.join('\n').toStdString();
    EXPECT_EQ(outcome.gathered, 2);
    EXPECT_TRUE(sim.terminal(10002).held.isEmpty());
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), readable);
    EXPECT_EQ(scalar("select count(*) from (select nKh, nSerial, strDateTime from cyBillRecord "
                     "group by nKh, nSerial, strDateTime having count(*) > 1) d"),
              0);
}
#endif

} // namespace
