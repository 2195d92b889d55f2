// The office's scheduled consolidation: per-step counts and a failing step.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "platform/db/dataset.h"
#include "test_site.h"

using namespace canteen;

namespace {

struct JobRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

JobRun consolidate(const QString& site)
{
    QProcess p;
    p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-job"), {QStringLiteral("--site"), site, QStringLiteral("consolidate")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(JobConsolidate, PrintsRowsPerStepAndNamesAFailingStep)
{
    testsupport::TestSite site;
    site.db().execute(QStringLiteral(
        "insert into cyCard(kh, empid, CardLevel) values(10001, 1201, 1);"
        "insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) "
        "values(6, 5.50, 94.50, 12, 10001, '2023-06-01 11:30', 7, 0)"));
    JobRun r = consolidate(site.folder());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.out.size(), 17);
    EXPECT_TRUE(r.out[1].startsWith(QStringLiteral("2. "))) << r.out[1].toStdString();
    EXPECT_TRUE(r.out[1].endsWith(QStringLiteral(": 1"))) << r.out[1].toStdString();
    // Nothing new: the terminal record is not copied twice.
    r = consolidate(site.folder());
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out[1].endsWith(QStringLiteral(": 0"))) << r.out[1].toStdString();

    site.db().execute(QStringLiteral("drop table cyCanCi"));
    r = consolidate(site.folder());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.size(), 10);   // steps 1 to 10 ran, 11 failed
    EXPECT_TRUE(r.err.contains(QStringLiteral("step 11"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("cyCanCi"), Qt::CaseInsensitive)) << r.err.toStdString();
}

// A consolidation that meets another program's write transaction waits for
// it (longer than the old five seconds), says so and then does its work.
TEST(JobConsolidate, WaitsForAnotherWriterInsteadOfFailing)
{
    testsupport::TestSite site;
    site.db().execute(QStringLiteral(
        "insert into cyCard(kh, empid, CardLevel) values(10001, 1201, 1);"
        "insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) "
        "values(6, 5.50, 94.50, 12, 10001, '2023-06-01 11:30', 7, 0)"));
    auto holder = db::openConnection(QStringLiteral("sqlite:") + site.databasePath());
    holder->setWorkName(QStringLiteral("canteen-job gather"));
    holder->begin();
    holder->execute(QStringLiteral("update cyParam set ParaValue = '300' where ParaName = 'PauseSvr'"));

    QProcess p;
    p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-job"), {QStringLiteral("--site"), site.folder(), QStringLiteral("consolidate")});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 7000 && p.state() == QProcess::Running)
        QThread::msleep(50);
    holder->commit();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 18) << out.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("canteen-job gather")) && lines[0].contains(QStringLiteral("等待")))
        << lines[0].toStdString();
    EXPECT_EQ(site.db().query(QStringLiteral("select count(*) from cyBill where kh = 10001 and type = 6"))->valueAt(0, 0).toInt(), 1);
}

// No database file at the site: the job names it, says how to make one,
// and creates nothing.
TEST(JobConsolidate, MissingDatabaseIsNamedNotCreated)
{
    testsupport::TestSite site(false);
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
        EXPECT_FALSE(QFileInfo::exists(site.databasePath())) << command;
    }
}

} // namespace
