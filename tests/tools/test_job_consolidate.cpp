// The office's scheduled consolidation: per-step counts and a failing step.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <sys/types.h>

#include "platform/db/dataset.h"
#include "program_run.h"
#include "test_site.h"

using namespace canteen;

namespace {

// One finished run, with its output already split into lines so that a test can address a step by
// its index.
struct JobRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

JobRun consolidate(const QString& site)
{
    const testsupport::ProgramRun r = testsupport::runProgram(
        QStringLiteral("canteen-job"), {QStringLiteral("--site"), site, QStringLiteral("consolidate")}, 60000);
    return {r.exitCode, r.outLines(), r.err};
}

TEST(JobConsolidate, PrintsRowsPerStepAndNamesAFailingStep)
{
    testsupport::TestSite site;
    // One card and one terminal record of 5.50 for it, the least that gives the consolidation
    // something to copy. Both go in before the job starts, as it is a separate process and sees
    // only what is in the database file.
    site.db().execute(
        QStringLiteral("insert into cyCard(kh, empid, CardLevel) values(10001, 1201, 1);"
                       "insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) "
                       "values(6, 5.50, 94.50, 12, 10001, '2023-06-01 11:30', 7, 0)"));
    JobRun r = consolidate(site.folder());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // One line per step, 17 in all. The index is one behind the step number: out[1] is the line of
    // step 2.
    ASSERT_EQ(r.out.size(), 17);
    EXPECT_TRUE(r.out[1].startsWith(QStringLiteral("2. "))) << r.out[1].toStdString();
    // A step's line ends in its row count, here the single terminal record put in above.
    EXPECT_TRUE(r.out[1].endsWith(QStringLiteral(": 1"))) << r.out[1].toStdString();
    // Nothing new: the terminal record is not copied twice.
    r = consolidate(site.folder());
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out[1].endsWith(QStringLiteral(": 0"))) << r.out[1].toStdString();

    // Step 11 needs this table, so dropping it makes exactly that step fail while the ten before
    // it still run and print.
    site.db().execute(QStringLiteral("drop table cyCanCi"));
    r = consolidate(site.folder());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.size(), 10); // steps 1 to 10 ran, 11 failed
    EXPECT_TRUE(r.err.contains(QStringLiteral("step 11"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("cyCanCi"), Qt::CaseInsensitive)) << r.err.toStdString();
}

// A consolidation that meets another program's write transaction waits for
// it (longer than the old five seconds), says so and then does its work.
TEST(JobConsolidate, WaitsForAnotherWriterInsteadOfFailing)
{
    testsupport::TestSite site;
    site.db().execute(
        QStringLiteral("insert into cyCard(kh, empid, CardLevel) values(10001, 1201, 1);"
                       "insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) "
                       "values(6, 5.50, 94.50, 12, 10001, '2023-06-01 11:30', 7, 0)"));
    // A second connection plays the other program. Its work name is set before the transaction
    // begins, because the waiting job is expected to print that name as the one it waits for.
    auto holder = db::openConnection(QStringLiteral("sqlite:") + site.databasePath());
    holder->setWorkName(QStringLiteral("canteen-job gather"));
    holder->begin();
    // The write makes sure that the transaction holds SQLite's write lock, even where a begin
    // alone would not take it.
    holder->execute(QStringLiteral("update cyParam set ParaValue = '300' where ParaName = 'PauseSvr'"));

    QProcess p;
    p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-job"),
            {QStringLiteral("--site"), site.folder(), QStringLiteral("consolidate")});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 7000 && p.state() == QProcess::Running)
        QThread::msleep(50);
    // The commit has to come before the wait below: the job cannot finish while this process keeps
    // the lock, and the two would wait for each other until the timeout.
    holder->commit();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The usual 17 step lines and one more at the front, the notice that the job is waiting.
    ASSERT_EQ(lines.size(), 18) << out.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("canteen-job gather")) && lines[0].contains(QStringLiteral("等待")))
        << lines[0].toStdString();
    // The wait must neither lose the record nor copy it twice: exactly one bill of type 6 for the
    // card.
    EXPECT_EQ(site.db().query(QStringLiteral("select count(*) from cyBill where kh = 10001 and type = 6"))->valueAt(0, 0).toInt(),
              1);
}

// A site with 300 cards and 30,000 terminal records to consolidate.
void fillForKill(testsupport::TestSite& site)
{
    // One transaction around all inserts: on its own each of the 30,300 would be a separate
    // commit, which is far slower.
    auto& db = site.db();
    db.begin();
    for (int kh = 10001; kh <= 10300; ++kh)
        db.execute(QStringLiteral("insert into cyCard(kh, empid, CardLevel, YE, FKDate, khje, lsh) "
                                  "values(?, ?, 1, 0, '2026-01-05 08:00:00', 0, 0)"),
                   {kh, kh});
    // Every card gets 100 records with serials 1 to 100, spread over 20 days. For i = 1501 that is
    // card 10002, day 2, 12:01, serial 6 and a balance of 98499. Nothing is random, so every site
    // filled here starts with the same ledger.
    for (int i = 0; i < 30000; ++i)
        db.execute(
            QStringLiteral("insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) "
                           "values(6, 2.50, ?, 12, ?, ?, ?, 0)"),
            {100000 - i, 10001 + i % 300,
             QStringLiteral("2026-03-%1 12:%2").arg(1 + i / 1500, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
             1 + i / 300});
    db.commit();
}

// What the ledger looks like: transactions, their amounts and meal periods,
// card balances, terminal records kept.
QString ledger(db::Connection& db)
{
    // Five totals in one row. isnull turns the sum over an empty table, which is null in SQL, into
    // 0.
    auto ds = db.query(QStringLiteral(
        "select (select count(*) from cyBill), (select isnull(sum(je), 0) from cyBill), "
        "(select count(*) from cyBill where len(cc) = 0 and type in (6, 7)), (select isnull(sum(YE), 0) from cyCard), "
        "(select count(*) from cyBillRecord)"));
    QStringList cells;
    for (int f = 0; f < ds->fieldCount(); ++f)
        cells << ds->valueAt(0, f).toString();
    // Joined into one string, so two ledgers compare with a single == and a failure prints all
    // five figures.
    return cells.join('|');
}

// A consolidation killed at any moment leaves the ledger as it was before
// it, or as a whole run leaves it; never half of it.
TEST(JobConsolidate, AKilledRunLeavesTheLedgerWhole)
{
    // This site is never killed. It supplies the two permitted states and the running time for the
    // sites in the loop, which works only because fillForKill gives them all the same data.
    testsupport::TestSite reference;
    fillForKill(reference);
    const QString before = ledger(reference.db());
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(consolidate(reference.folder()).exitCode, 0);
    const qint64 full = timer.elapsed();
    const QString after = ledger(reference.db());
    // If a whole run changed nothing, the comparisons below would hold whatever a kill did.
    ASSERT_NE(before, after);

    int killed = 0;
    for (int percent : {10, 25, 40, 55, 70, 85}) {
        testsupport::TestSite site;
        fillForKill(site);
        QProcess p;
        p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-job"),
                {QStringLiteral("--site"), site.folder(), QStringLiteral("consolidate")});
        ASSERT_TRUE(p.waitForStarted());
        // The kill point is a share of the measured full run: if that took 2000 ms, 25 percent
        // sleeps 500 ms. The time includes the start of the process, so an early kill may fall
        // before the first write.
        QThread::msleep(static_cast<unsigned long>(full * percent / 100));
        // SIGKILL cannot be caught, so the job has no chance to roll back or tidy up; only the
        // database's own transactions can keep the ledger whole.
        if (p.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            ++killed;
        }
        // The process must be gone before the ledger is read, otherwise it could still be writing.
        p.waitForFinished();
        const QString state = ledger(site.db());
        EXPECT_TRUE(state == before || state == after) << "killed at " << percent << "%: " << state.toStdString() << " (before "
                                                       << before.toStdString() << ", after " << after.toStdString() << ")";
        // Whichever of the two states the kill left, the next run must end in the same ledger: it
        // does the whole work from the first and copies nothing again from the second.
        ASSERT_EQ(consolidate(site.folder()).exitCode, 0);
        EXPECT_EQ(ledger(site.db()), after) << "the next run after a kill at " << percent << "%";
    }
    EXPECT_GT(killed, 0);
}

// No database file at the site: the job names it, says how to make one,
// and creates nothing.
TEST(JobConsolidate, MissingDatabaseIsNamedNotCreated)
{
    testsupport::TestSite site(false);
    // SQLite may keep a write-ahead log and a shared-memory file beside the database; they go with
    // it, so nothing of the old database stays behind.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(site.databasePath() + QLatin1String(suffix));
    for (const char* command : {"consolidate", "gather"}) {
        QProcess p;
        p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-job"),
                {QStringLiteral("--site"), site.folder(), QString::fromLatin1(command)});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_NE(p.exitCode(), 0) << command;
        EXPECT_TRUE(err.contains(site.databasePath()) && err.contains(QStringLiteral("--init"))) << err.toStdString();
        // Checked after each command, so a file made by the first is not put down to the second.
        EXPECT_FALSE(QFileInfo::exists(site.databasePath())) << command;
    }
}

} // namespace

// Every run of the job is in the site's log: its start with the command
// line, the lines it printed (errors as warnings), and its exit status.
TEST(JobConsolidate, WritesItsRunsToTheSiteLog)
{
    testsupport::TestSite site;
    site.db().execute(
        QStringLiteral("insert into cyCard(kh, empid, CardLevel) values(10001, 1201, 1);"
                       "insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) "
                       "values(6, 5.50, 94.50, 12, 10001, '2023-06-01 11:30', 7, 0)"));
    // Two runs on one site, a good one and a failing one, so that the log must hold both in order.
    const JobRun done = consolidate(site.folder());
    ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    site.db().execute(QStringLiteral("drop table cyCanCi"));
    const JobRun failed = consolidate(site.folder());
    ASSERT_EQ(failed.exitCode, 1);

    QFile f(site.path(QStringLiteral("log/canteen.log")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the job wrote no log";
    QStringList messages; // what follows "canteen-job[PID] "
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The first "] " closes the process number: of "... canteen-job[4321] info canteen.job:
        // ..." the part from "info" on is kept. Without the number, which differs from run to run,
        // the messages can be compared as they stand.
        const qsizetype at = line.indexOf(QStringLiteral("] "));
        ASSERT_TRUE(line.contains(QStringLiteral(" canteen-job[")) && at > 0) << line.toStdString();
        messages << line.mid(at + 2);
    }
    // Both runs have the same arguments, so this exact line must be there twice.
    const QString started = QStringLiteral("info canteen.job: consolidate started: --site %1 consolidate").arg(site.folder());
    ASSERT_EQ(messages.count(started), 2) << messages.join(QLatin1Char('\n')).toStdString();
    // The first run: started, its 17 step lines as printed, ended.
    ASSERT_GE(messages.size(), 19);
    EXPECT_EQ(messages[0], started);
    for (int i = 0; i < done.out.size(); ++i)
        EXPECT_EQ(messages[1 + i], QStringLiteral("info canteen.job: ") + done.out[i]);
    EXPECT_EQ(messages[1 + done.out.size()], QStringLiteral("info canteen.job: consolidate ended: exit status 0"));
    // The second: the failed step as a warning, and its exit status.
    const QStringList second = messages.mid(messages.lastIndexOf(started));
    EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](const QString& m) {
        return m.startsWith(QStringLiteral("warning canteen.job: step 11 (")) &&
               m.contains(QStringLiteral("cyCanCi"), Qt::CaseInsensitive);
    })) << second.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(second.last(), QStringLiteral("info canteen.job: consolidate ended: exit status 1"));
}
