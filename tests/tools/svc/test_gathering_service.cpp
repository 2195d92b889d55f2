// The gathering service's rounds in process, under a fixed clock: the
// states it keeps for answering, silent and busy terminals, the pause
// request of the terminal operations, the daily backup and its settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "domain/common/dbhelpers.h"
#include "domain/terminals/gathering/delivered_records.h"
#include "domain/terminals/gathering/store_fixture.h"
#include "domain/terminals/terminal_run.h"
#include "platform/core/owner_lock.h"
#include "platform/core/stop_request.h"
#include "tools/svc/gathering_service.h"

using namespace canteen;
using canteen::storetest::host;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

struct ServiceEnv : StoreEnv {
    svc::ServiceSettings settings;
    QStringList lines;
    std::function<void(const QString&)> onLine; // hears each line after it is kept

    ServiceEnv()
    {
        settings.backupFolder = site.path(QStringLiteral("backup/"));
        storetest::addSimulatorCards(db());
        ClearStopRequest();
    }
    svc::GatheringService service()
    {
        return svc::GatheringService(db(), settings, [this](const QString& line) {
            lines << line;
            if (onLine)
                onLine(line);
        });
    }
    // DevState and IsBusy of a terminal.
    std::pair<qint64, qint64> state(int jh)
    {
        return {scalar(QStringLiteral("select DevState from cyDevice where JH = ?"), {jh}),
                scalar(QStringLiteral("select IsBusy from cyDevice where JH = ?"), {jh})};
    }
    QString pauseValue() { return column(QStringLiteral("select ParaValue from cyParam where ParaName = 'PauseSvr'")).value(0); }
    int held(int jh) { return sim.terminal(jh).held.size(); }
};

using State = std::pair<qint64, qint64>;

} // namespace

TEST(GatheringService, KeepsTheStatesOfAnsweringSilentAndBusyTerminals)
{
    ServiceEnv env;
    sim::TerminalConfig issuer = terminal(65021, QStringLiteral("RK730"), 13);
    issuer.devType = QStringLiteral("发卡机");
    env.start({terminal(10002, QStringLiteral("RK730"), 11), terminal(10003, QStringLiteral("RK840"), 12), issuer});
    // Nothing listens there.
    env.addDevice(QStringLiteral("D004"), 10004, QStringLiteral("RK730"), host(14), 9);
    env.sim.fillTerminal(10002, 50, 1, 3);
    env.sim.fillTerminal(10003, 20, 2, 3);
    // States the service has not written: whatever was there before.
    env.db().execute(QStringLiteral("update cyDevice set DevState = 3, IsBusy = 7"));

    // The window works on 10003: its lock is held.
    OwnerLock window;
    ASSERT_EQ(window.tryTake(domain::TerminalLockFolder(), domain::TerminalLockName(host(12), env.sim.port(10003)),
                             "canteen-host 手动采集数据\n1\n2026-03-31 23:58:00\n"),
              OwnerLock::Result::Taken);

    svc::GatheringService service = env.service();
    svc::RoundFigures round = service.runRound();
    EXPECT_EQ(round.terminals, 4);
    EXPECT_EQ(round.answered, 2);
    EXPECT_EQ(round.silent, 1);
    EXPECT_EQ(round.inUse, 1);
    EXPECT_EQ(round.gathered, 1);
    EXPECT_EQ(round.records, 50);
    EXPECT_TRUE(round.consolidated) << round.consolidationProblem.toStdString();
    EXPECT_EQ(env.state(10002), State(1, 1)); // 在线, 空闲
    EXPECT_EQ(env.state(65021), State(1, 1)); // reached, not gathered
    EXPECT_EQ(env.state(10004), State(0, 0)); // 离线, 未知
    EXPECT_EQ(env.state(10003), State(3, 2)); // 设备忙; whether it answers is not known
    EXPECT_EQ(env.held(10002), 0);
    EXPECT_EQ(env.held(10003), 20);
    EXPECT_EQ(env.scalar(QStringLiteral("select count(*) from cyBill where jh = 10002")), 50);
    EXPECT_EQ(env.scalar(QStringLiteral("select count(*) from cyLog where Operator = ?"), {svc::kServiceOperator}), 2)
        << "a row for the gathered terminal and one for the busy one";
    // The service does not raise the pause it honours.
    EXPECT_EQ(env.pauseValue(), QStringLiteral("0"));

    // Once the window lets go, the next round gathers it.
    window.release();
    round = service.runRound();
    EXPECT_EQ(round.records, 20);
    EXPECT_EQ(env.state(10003), State(1, 1));
    EXPECT_EQ(env.state(10004), State(0, 0));
    EXPECT_EQ(env.held(10003), 0);
    EXPECT_EQ(env.scalar(QStringLiteral("select count(*) from cyBill where jh = 10003")), 20);

    // Rounds that find nothing leave the log as it was: a row every few
    // minutes for each terminal would bury the log in a year.
    const qint64 logRows = env.scalar(QStringLiteral("select count(*) from cyLog"));
    round = service.runRound();
    EXPECT_EQ(round.gathered, 2);
    EXPECT_EQ(round.records, 0);
    EXPECT_EQ(env.scalar(QStringLiteral("select count(*) from cyLog")), logRows);
}

TEST(GatheringService, StartsNoRoundAndNoTerminalWhilePauseIsRaised)
{
    ServiceEnv env;
    env.start({terminal(10002, QStringLiteral("RK730"), 11), terminal(10003, QStringLiteral("RK730"), 12)});
    env.sim.fillTerminal(10002, 30, 1, 3);
    env.sim.fillTerminal(10003, 30, 2, 3);
    svc::GatheringService service = env.service();

    // A window's operation raises it (300) and lowers it by one at its end.
    domain::PauseGathering(env.db());
    domain::ReleaseGathering(env.db());
    ASSERT_EQ(env.pauseValue(), QStringLiteral("299"));
    EXPECT_EQ(service.pauseCount(), 299);
    const svc::RoundFigures skipped = service.runRound();
    EXPECT_TRUE(skipped.steppedAside);
    EXPECT_EQ(skipped.terminals, 0);
    EXPECT_EQ(env.held(10002), 30);

    // The service waits, counting it down a second at a time, and gathers
    // once it is down.
    const QDateTime start = env.clock.now();
    env.lines.clear();
    service.run(1);
    EXPECT_GE(start.secsTo(env.clock.now()), 299);
    EXPECT_EQ(env.pauseValue(), QStringLiteral("0"));
    EXPECT_EQ(env.held(10002), 0);
    EXPECT_EQ(env.held(10003), 0);
    ASSERT_FALSE(env.lines.isEmpty());
    EXPECT_TRUE(env.lines.first().endsWith(QStringLiteral("PauseSvr is 299: the service waits")))
        << env.lines.first().toStdString();

    // Raised while a round runs (an operator starts a gather in the window
    // as the service finishes a terminal): the next terminal waits.
    env.sim.fillTerminal(10002, 10, 3, 1);
    env.sim.fillTerminal(10003, 10, 4, 1);
    env.onLine = [&](const QString& line) {
        if (line.contains(QStringLiteral(" jh 10002: ")))
            domain::PauseGathering(env.db());
    };
    const svc::RoundFigures aside = service.runRound();
    env.onLine = nullptr;
    EXPECT_TRUE(aside.steppedAside);
    EXPECT_EQ(aside.terminals, 1);
    EXPECT_EQ(env.held(10002), 0);
    EXPECT_EQ(env.held(10003), 10);

    // A pause raised again meanwhile is not counted down by the service.
    env.db().execute(QStringLiteral("update cyParam set ParaValue = '300' where ParaName = 'PauseSvr'"));
    service.countDownPause();
    EXPECT_EQ(env.pauseValue(), QStringLiteral("299"));

    // A value that is no count does not stop the service for good.
    env.db().execute(QStringLiteral("update cyParam set ParaValue = 'x' where ParaName = 'PauseSvr'"));
    EXPECT_EQ(service.pauseCount(), 0);
    EXPECT_EQ(service.runRound().records, 10);
    EXPECT_EQ(env.held(10003), 0);
}

TEST(GatheringService, StopRequestedEndsTheRoundAtTheNextTerminal)
{
    ServiceEnv env;
    env.start({terminal(10002, QStringLiteral("RK730"), 11), terminal(10003, QStringLiteral("RK730"), 12)});
    env.sim.fillTerminal(10002, 30, 1, 3);
    env.sim.fillTerminal(10003, 30, 2, 3);
    env.onLine = [](const QString& line) {
        if (line.contains(QStringLiteral(" jh 10002: ")))
            RequestStop();
    };
    svc::GatheringService service = env.service();
    service.run();
    ClearStopRequest();
    EXPECT_EQ(env.held(10002), 0);
    EXPECT_EQ(env.held(10003), 30);
    EXPECT_EQ(env.scalar(QStringLiteral("select count(*) from cyBillRecord")), 30);
    ASSERT_FALSE(env.lines.isEmpty());
    EXPECT_TRUE(env.lines.last().endsWith(QStringLiteral("stopped on request")));
}

TEST(GatheringService, DailyBackupKeepsTheNewestAndLeavesOtherFilesAlone)
{
    ServiceEnv env;
    env.settings.backupKeep = 3;
    env.settings.backupTime = QTime(2, 0);
    const QString folder = env.settings.backupFolder;
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"notes.txt", "canteen-old.db", "canteen-20260301-020000.db.part"}) {
        QFile f(folder + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    svc::GatheringService service = env.service();
    svc::DailyBackup backup(env.settings);
    for (int day = 1; day <= 5; ++day) {
        env.clock.set(QDateTime(QDate(2026, 3, day), QTime(1, 59, 59)));
        EXPECT_FALSE(backup.due(env.clock.now())) << "day " << day;
        env.clock.set(QDateTime(QDate(2026, 3, day), QTime(2, 0, day)));
        ASSERT_TRUE(backup.due(env.clock.now())) << "day " << day;
        if (day == 5)
            env.db().execute(QStringLiteral("insert into cyParam(ParaName, ParaValue) values('BackupMark', '5')"));
        service.backupIfDue();
        env.clock.advance(3600 * 1000);
        EXPECT_FALSE(backup.due(env.clock.now())) << "one a day, day " << day;
        service.backupIfDue();
    }
    EXPECT_EQ(backup.backups(),
              QStringList({QStringLiteral("canteen-20260303-020003.db"), QStringLiteral("canteen-20260304-020004.db"),
                           QStringLiteral("canteen-20260305-020005.db")}));
    for (const char* name : {"notes.txt", "canteen-old.db"})
        EXPECT_TRUE(QFile::exists(folder + QString::fromLatin1(name))) << name;
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("canteen-20260301-020000.db.part")));
    // Each is the database of its day.
    auto newest = db::openConnection(QStringLiteral("sqlite:") + folder + backup.backups().last(), false);
    EXPECT_EQ(newest->query(QStringLiteral("select ParaValue from cyParam where ParaName = 'BackupMark'"))->recordCount(), 1);
    auto before = db::openConnection(QStringLiteral("sqlite:") + folder + backup.backups().first(), false);
    EXPECT_EQ(before->query(QStringLiteral("select ParaValue from cyParam where ParaName = 'BackupMark'"))->recordCount(), 0);

    env.settings.dailyBackup = false;
    env.clock.set(QDateTime(QDate(2026, 3, 6), QTime(3, 0)));
    EXPECT_FALSE(svc::DailyBackup(env.settings).due(env.clock.now()));
}

TEST(GatheringService, SettingsOfConfigIni)
{
    struct Case {
        const char* key;
        const char* value;
        const char* problem; // empty: taken
    };
    const Case cases[] = {
        {"GatherSeconds", "60", ""},
        {"GatherSeconds", "0", "Config.ini: [Service] GatherSeconds is \"0\", not a whole number from 1 to 86400"},
        {"GatherSeconds", "5m", "Config.ini: [Service] GatherSeconds is \"5m\", not a whole number from 1 to 86400"},
        {"BackupKeep", "30", ""},
        {"BackupKeep", "-1", "Config.ini: [Service] BackupKeep is \"-1\", not a whole number from 1 to 3650"},
        {"BackupTime", "23:15", ""},
        {"BackupTime", "", ""},
        {"BackupTime", "25:00", "Config.ini: [Service] BackupTime is \"25:00\", not a time HH:mm (empty: no backup)"},
        {"BackupFolder", "../saved", ""},
    };
    for (const Case& c : cases) {
        testsupport::TestSite site(false);
        site.setConfig(QStringLiteral("Service"), QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        QStringList problems;
        const svc::ServiceSettings s = svc::ReadServiceSettings(site.folder(), &problems);
        EXPECT_EQ(problems.join('\n'), QString::fromLatin1(c.problem)) << c.key << "=" << c.value;
        const QString key = QString::fromLatin1(c.key);
        if (key == QLatin1String("GatherSeconds")) {
            EXPECT_EQ(s.gatherSeconds, *c.problem ? 300 : QString::fromLatin1(c.value).toInt());
        } else if (key == QLatin1String("BackupKeep")) {
            EXPECT_EQ(s.backupKeep, *c.problem ? 7 : QString::fromLatin1(c.value).toInt());
        } else if (key == QLatin1String("BackupTime") && !*c.problem) {
            EXPECT_EQ(s.dailyBackup, *c.value != 0);
        } else if (key == QLatin1String("BackupFolder")) {
            EXPECT_EQ(s.backupFolder, QDir::cleanPath(site.folder() + QStringLiteral("../saved")) + QLatin1Char('/'));
        }
    }
    // Without a [Service] section: the defaults.
    testsupport::TestSite site(false);
    QStringList problems;
    const svc::ServiceSettings s = svc::ReadServiceSettings(site.folder(), &problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(s.gatherSeconds, 300);
    EXPECT_EQ(s.backupKeep, 7);
    EXPECT_EQ(s.backupTime, QTime(2, 0));
    EXPECT_EQ(s.backupFolder, site.folder() + QStringLiteral("backup/"));
}
