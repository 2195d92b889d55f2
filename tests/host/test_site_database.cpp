// The host, canteen-job and the simulator open the same database of a site:
// the one its Config.ini names, even with a canteen.db beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include "host/passwords.h"
#include "platform/db/connection.h"
#include "schema/schema.h"
#include "sim/termsim/termsim.h"
#include "test_site.h"

using namespace canteen;

namespace {

// What one finished program left behind: its exit status and both its outputs, read as UTF-8.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program of the build and waits up to a minute for it. CANTEEN_PASSWORD is removed from
// the environment, so the passwords in this test come from the input alone and not from the
// developer's shell.
ProgramRun runProgram(const char* name, const QStringList& args, const QString& input = QString())
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("CANTEEN_PASSWORD"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/") + QLatin1String(name), args);
    p.write(input.toUtf8());
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000)) << name;
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(SiteDatabase, HostJobAndSimulatorOpenTheFileConfigIniNames)
{
    // canteen.db stays empty; data/other.db, the one Config.ini names, holds
    // a terminal, a card and a terminal record.
    testsupport::TestSite site;
    // SQLite makes a missing database file but not a missing folder, so data has to exist before
    // the connection is opened.
    ASSERT_TRUE(QDir(site.folder()).mkpath(QStringLiteral("data")));
    // Opened here by its full path, while Config.ini names it relative to the site's folder below.
    // Both must lead to the same file, which also checks how the programs resolve the relative
    // name.
    auto other = db::openConnection(QStringLiteral("sqlite:") + site.path(QStringLiteral("data/other.db")));
    schema::createDatabase(*other);
    // The record takes 5.50 from card 10001 and leaves 94.50; the card itself is inserted without
    // a balance.
    other->execute(
        QStringLiteral("insert into cyDevice(DeviceNO, JH, DevType, IP, Port, xh2, xh) values('D001', 10061, '餐饮机', "
                       "'127.0.0.61', 8000, 'RK730', 'RK730');"
                       "insert into cyCard(kh, empid, CardLevel) values(10001, 1201, 1);"
                       "insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) "
                       "values(6, 5.50, 94.50, 12, 10001, '2023-06-01 11:30', 7, 0)"));
    // Set before the first program starts, since all the runs below are meant to follow this
    // entry.
    site.setConfig(QStringLiteral("Database"), QStringLiteral("Connection"), QStringLiteral("sqlite:data/other.db"));

    // The host sets the administrator's password in the named database.
    const ProgramRun host = runProgram(
        "canteen-host", {QStringLiteral("--site"), site.folder(), QStringLiteral("--set-password"), QStringLiteral("admin")},
        QStringLiteral("pw-admin\n"));
    ASSERT_EQ(host.exitCode, 0) << host.err.toStdString();
    // Checked from both sides: the password must be in the named database and must not be in
    // canteen.db. The first check alone would also pass if the host wrote to both.
    EXPECT_TRUE(host::PasswordStore(*other).verify(QStringLiteral("admin"), QStringLiteral("pw-admin")));
    EXPECT_FALSE(host::PasswordStore(site.db()).verify(QStringLiteral("admin"), QStringLiteral("pw-admin")));

    // canteen-job consolidates the named database's record (step 2: one row).
    const ProgramRun job = runProgram("canteen-job", {QStringLiteral("--site"), site.folder(), QStringLiteral("consolidate")});
    ASSERT_EQ(job.exitCode, 0) << job.err.toStdString();
    const QStringList lines = job.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Guards lines[1]. Empty lines were dropped in the split, so the second line is the one of
    // step 2, and its final 1 is the single record inserted above.
    ASSERT_GT(lines.size(), 1) << job.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2. ")) && lines[1].endsWith(QStringLiteral(": 1"))) << lines[1].toStdString();

    // The simulator plays the named database's terminal and card.
    QList<sim::TerminalConfig> terminals;
    QString error;
    ASSERT_TRUE(sim::readSiteTerminals(site.folder(), terminals, &error)) << error.toStdString();
    ASSERT_EQ(terminals.size(), 1);
    EXPECT_EQ(terminals[0].jh, 10061);
    QList<sim::FleetCard> cards;
    ASSERT_TRUE(sim::readSiteCards(site.folder(), cards, &error)) << error.toStdString();
    ASSERT_EQ(cards.size(), 1);
    // Card 10001 exists only in data/other.db, so finding it shows which file was read. Its
    // balance is counted in hundredths: 9450 is the 94.50 the record left.
    EXPECT_EQ(cards[0].number, 10001);
    EXPECT_EQ(cards[0].balance, 9450);

    // A named file that is missing is reported, never replaced by canteen.db.
    site.setConfig(QStringLiteral("Database"), QStringLiteral("Connection"), QStringLiteral("sqlite:data/none.db"));
    // The full path is looked for in the messages of the host and the job, although Config.ini
    // holds only the relative one, so a maintainer can see which file was tried.
    const QString missing = site.path(QStringLiteral("data/none.db"));
    const ProgramRun hostMissing = runProgram(
        "canteen-host", {QStringLiteral("--site"), site.folder(), QStringLiteral("--set-password"), QStringLiteral("admin")},
        QStringLiteral("pw-admin\n"));
    EXPECT_NE(hostMissing.exitCode, 0);
    EXPECT_TRUE(hostMissing.err.contains(missing)) << hostMissing.err.toStdString();
    const ProgramRun jobMissing =
        runProgram("canteen-job", {QStringLiteral("--site"), site.folder(), QStringLiteral("consolidate")});
    EXPECT_NE(jobMissing.exitCode, 0);
    EXPECT_TRUE(jobMissing.err.contains(missing)) << jobMissing.err.toStdString();
    // The simulator's reader runs inside the test and reports through its result and the error
    // text, not through an exit status. Its message is checked for the relative name only.
    EXPECT_FALSE(sim::readSiteTerminals(site.folder(), terminals, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("data/none.db"))) << error.toStdString();
}
