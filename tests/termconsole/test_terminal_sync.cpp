// Time and blacklist synchronisation runs against the simulated terminals.
#include <gtest/gtest.h>

#include "domain/terminals/blacklist.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/time_sync.h"
#include "tests/domain/terminals/gathering/job_runner.h"
#include "tests/domain/terminals/gathering/recording_sink.h"
#include "tests/domain/terminals/gathering/store_fixture.h"

using namespace canteen;
using namespace canteen::domain;
using canteen::storetest::FaultyConnection;
using canteen::storetest::host;
using canteen::storetest::net;
using canteen::storetest::RecordingSink;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

// Builds the fault that makes a terminal refuse one named operation. The values are positional, so
// the fields before times have to be filled in to reach it.
sim::Fault refuse(const char* operation, int times = -1)
{
    return {sim::FaultKind::RefuseOperation, QString::fromLatin1(operation), 0, sim::GarbageKind::BadDate, times};
}

// Joins the store environment (database, simulated terminals, clock) with the options and the
// recording sink that the tests hand to each run. The tests then compare three views of a run:
// what the sink was told, what the database holds and what the terminals received.
class SyncTest : public ::testing::Test, public StoreEnv {
protected:
    void SetUp() override
    {
        // A known starting value: a run leaves 299 here, so a 5 found afterwards shows that no run
        // touched it.
        db().execute("Update cyParam set ParaValue = '5' Where ParaName = 'PauseSvr'");
        // This name is expected after the bar in the log rows.
        options.operatorName = QStringLiteral("系统管理员");
    }
    // Gives an empty string when the row is missing, as value(0) does not fail on an empty list.
    QString pauseSvr() { return column("Select ParaValue From cyParam Where ParaName = 'PauseSvr'").value(0); }
    QStringList logRows() { return column("select Even + '|' + Operator from cyLog where Type = '1' order by id"); }
    void addCard(int kh, int state) { db().execute("insert into cyCard(kh, State) values(?, ?)", {kh, state}); }
    // Rows of cyBlackCard as "kh:jh:state", by card and terminal.
    QStringList blackRows()
    {
        // The sorting is on the columns and not on the joined text, so terminal 200 comes before
        // 10002.
        return column("select cast(kh as varchar(10)) + ':' + cast(jh as varchar(10)) + ':' + "
                      "cast(state as varchar(2)) from cyBlackCard order by kh, jh");
    }
    // The card numbers are sorted so that comparisons do not depend on the order in which the set
    // yields them.
    QList<qint64> onTerminal(int jh)
    {
        const auto set = sim.terminal(jh).blacklist;
        QList<qint64> cards(set.cbegin(), set.cend());
        std::sort(cards.begin(), cards.end());
        return cards;
    }
    int operations(int jh, const QString& op) { return static_cast<int>(sim.terminal(jh).operations.count(op)); }

    TerminalRunOptions options;
    RecordingSink sink;
};

// ---- time ---------------------------------------------------------------------------

TEST_F(SyncTest, TimeSyncLinesLogRowsAndTheClockTheTerminalsHold)
{
    clock.set(QDateTime(QDate(2026, 5, 4), QTime(12, 34, 56)));
    // With false the test adds the device rows itself, which lets it mix simulated terminals with
    // rows that have no terminal behind them.
    start({terminal(10002, "RK730", 11), terminal(10003, "W715", 12), terminal(10007, "RK840", 17)}, false);
    sim.injectFault(10007, refuse("SetDevTime"));
    addDevice("D001", 10002, "RK730", host(11), sim.port(10002));
    addDevice("D002", 10003, "W715", host(12), sim.port(10003)); // W model: never contacted
    addDevice("D003", 10004, "K256", host(13), 9);               // nobody listens
    addDevice("D004", 65021, "K741", host(14), 9002);            // the card issuer's number
    addDevice("D005", 10005, "WK730", host(15), 9003);
    addDevice("D006", 10006, "RK730", host(16), 9004, "餐饮机", true); // paused: not selected
    addDevice("D008", 10008, "RK730", host(18), 5);                    // port 5, not K: not linked
    addDevice("D007", 10007, "RK840", host(17), sim.port(10007));

    const TerminalRunOutcome outcome = RunTimeSync(db(), sink, options);
    EXPECT_EQ(sink.caption, "同步设备时间");
    // Only three of the six counted terminals get lines; the skipped ones pass silently. Neither
    // the failed connection to 10004 nor any other trouble stops the run, as 10007 is still tried
    // afterwards.
    EXPECT_EQ(sink.lines,
              net(QStringList({"共6台餐饮设备", "正在同步127.0.0.11机号[10002]餐饮设备...", "127.0.0.11[10002]设置时间成功！",
                               "正在同步127.0.0.13机号[10004]餐饮设备...", "127.0.0.13[10004]通信失败！",
                               "原因：connect 127.0.0.13:9: Connection refused", "正在同步127.0.0.17机号[10007]餐饮设备...",
                               "127.0.0.17[10007]设置时间失败！", "同步时间操作结束。"})));
    EXPECT_EQ(sink.label, "同步时间操作结束, 结果如下：");
    EXPECT_EQ(sink.calls.last(), "end");
    // A refusal is logged like a success, but the unreachable 10004 leaves no row.
    EXPECT_EQ(logRows(),
              net(QStringList({"127.0.0.11,10002号机设置时间成功|系统管理员", "127.0.0.17,10007号机设置时间失败|系统管理员"})));
    // Each selected terminal ends in exactly one of the last four figures: 1 + 1 + 1 + 3 = 6.
    EXPECT_EQ((std::tuple{outcome.selected, outcome.succeeded, outcome.failed, outcome.unreachable, outcome.skipped}),
              (std::tuple{6, 1, 1, 1, 3}));
    // The clock in force, read just before the call (after the service's pause).
    EXPECT_EQ(sim.terminal(10002).timeSet, "2026-05-04 12:34:56");
    // The second word of the simulator's reply holds the time that was set.
    EXPECT_EQ(sim.control("time 10002").section(' ', 1, 1), "set=2026-05-04T12:34:56");
    // The terminal's own clock runs on after being set, hence a tolerance of 5 seconds instead of
    // equality.
    EXPECT_LE(std::abs(sim.terminal(10002).now().secsTo(QDateTime(QDate(2026, 5, 4), QTime(12, 34, 56)))), 5);
    EXPECT_TRUE(sim.terminal(10007).timeSet.isEmpty());
    EXPECT_TRUE(sim.terminal(10003).operations.isEmpty());
    EXPECT_FALSE(DriverLibraryLoaded());
    EXPECT_EQ(pauseSvr(), "299"); // paused once for the run, released once
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(SyncTest, TimeSyncOfOnePausedTerminalAndTwoRunsInOneSecond)
{
    start({terminal(10006, "RK730", 16)}, false);
    addDevice("D006", 10006, "RK730", host(16), sim.port(10006), "餐饮机", true);
    EXPECT_TRUE(RunTimeSync(db(), sink, options).nothingSelected); // all: the paused one is not selected
    EXPECT_TRUE(sink.calls.isEmpty());

    QStringList sent;
    // The observer sees the text handed to the driver. It refers to the local list sent, so it is
    // taken off again before the test ends.
    SetDriverCallObserver([&](const QString& op, const char* in) {
        if (op == "SetDevTime")
            sent << QString::fromLatin1(in);
    });
    const QDateTime start(QDate(2026, 12, 31), QTime(23, 59, 58, 0));
    clock.set(start);
    // Naming the machine selects the terminal even though it is paused.
    options.machine = 10006;
    EXPECT_EQ(RunTimeSync(db(), sink, options).succeeded, 1);
    // 23:59:58.000 and 23:59:58.200 give the same text in whole seconds. The second run must still
    // send it, so two equal entries are expected.
    clock.set(start.addMSecs(200));
    EXPECT_EQ(RunTimeSync(db(), sink, options).succeeded, 1);
    SetDriverCallObserver({});
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], "10006,\"2026-12-31 23:59:58\"");
    EXPECT_EQ(sent[1], sent[0]);
    // With a machine number the query filters on jh alone, which is why the paused terminal was
    // reached above.
    EXPECT_EQ(TimeSyncSelection(10006), "Select DevType, IP, Port, JH, xh From cyDevice where jh=10006");
}

TEST_F(SyncTest, TimeSyncErrorEndsTheRunThroughTheEndSteps)
{
    start({terminal(10002, "RK730", 11)});
    FaultyConnection con(db());
    // Only the log insert fails, so the error strikes in the middle of a run that has already
    // begun.
    con.failWhen = [](const QString& sql) { return sql.startsWith("Insert Into cyLog"); };
    // The error reaches the caller, yet the checks below show that the closing line, the sink's
    // end call and the unloading of the driver library still took place.
    EXPECT_THROW(RunTimeSync(con, sink, options), db::DbError);
    EXPECT_EQ(sink.lines.last(), "同步时间操作结束。");
    EXPECT_EQ(sink.calls.last(), "end");
    EXPECT_FALSE(DriverLibraryLoaded());
    EXPECT_EQ(pauseSvr(), "299");
}

// ---- blacklist ----------------------------------------------------------------------

TEST_F(SyncTest, BlacklistLinesSkipsAndLogRows)
{
    start({terminal(10002, "RK730", 11), terminal(10006, "RK730", 16), terminal(10007, "RK840", 17)}, false);
    sim.injectFault(10007, refuse("AddDevBlackCard"));
    // Of the three card states, 1 and 3 put a card on the blacklist and 0 does not: 20003 appears
    // neither on a terminal nor in cyBlackCard.
    addCard(20001, 1);
    addCard(20002, 3);
    addCard(20003, 0);
    addDevice("D001", 10002, "RK730", host(11), sim.port(10002));
    addDevice("D002", 10003, "W715", host(12), 9001);                             // W: passed over, counts as done
    addDevice("D003", 10004, "K256", host(13), 9);                                // nobody listens
    addDevice("D004", 200, "RK730", host(14), 9002, "补助机");                    // subsidy terminal below 255
    addDevice("D005", 10006, "RK730", host(16), sim.port(10006), "餐饮机", true); // paused: listed, kept
    addDevice("D006", 10007, "RK840", host(17), sim.port(10007));                 // refuses the first card

    const TerminalRunOutcome outcome = RunBlacklist(db(), sink, options);
    EXPECT_EQ(sink.caption, "同步黑名单");
    // The W model and the subsidy terminal are skipped without a line, while the paused one is
    // announced and then reported as skipped.
    EXPECT_EQ(sink.lines,
              net(QStringList({"共6台餐饮设备", "正在同步127.0.0.11机号[10002]餐饮设备...", "127.0.0.11[10002]同步黑名单成功！",
                               "正在同步127.0.0.13机号[10004]餐饮设备...", "127.0.0.13[10004]通讯失败！",
                               "原因：connect 127.0.0.13:9: Connection refused",
                               "127.0.0.13[10004]终端同步黑名单失败, 操作被中断！", "正在同步127.0.0.16机号[10006]餐饮设备...",
                               "因设备127.0.0.16机号[10006]暂停使用，系统跳过此设备的黑名单同步！",
                               "正在同步127.0.0.17机号[10007]餐饮设备...", "127.0.0.17[10007]终端同步黑名单失败, 操作被中断！",
                               "黑名单同步失败！", "同步黑名单操作结束。"})));
    EXPECT_EQ(sink.label, "同步操作结束, 采集结果如下：");
    // Unlike the time run, this one also logs the unreachable terminal. The rows name the device
    // by its code instead of its address.
    EXPECT_EQ(logRows(), QStringList({"D001,10002号机同步黑名单成功|系统管理员", "D003,10004号机同步黑名单失败|系统管理员",
                                      "D006,10007号机同步黑名单失败|系统管理员"}));
    // The three skipped are D002, D004 and D005; with one success, one refusal and one failed
    // connection that makes the 6 listed.
    EXPECT_EQ((std::tuple{outcome.succeeded, outcome.failed, outcome.unreachable, outcome.skipped}), (std::tuple{1, 1, 1, 3}));
    EXPECT_EQ(onTerminal(10002), QList<qint64>({20001, 20002}));
    EXPECT_TRUE(onTerminal(10006).isEmpty());
    EXPECT_TRUE(sim.terminal(10006).operations.isEmpty());
    EXPECT_TRUE(onTerminal(10007).isEmpty());
    // Every linked terminal got its pairs; only 10002's were sent.
    EXPECT_EQ(blackRows(),
              QStringList({"20001:200:1", "20001:10002:0", "20001:10003:1", "20001:10004:1", "20001:10006:1", "20001:10007:1",
                           "20002:200:1", "20002:10002:0", "20002:10003:1", "20002:10004:1", "20002:10006:1", "20002:10007:1"}));
    EXPECT_FALSE(DriverLibraryLoaded());
    // The wait is measured on the test's clock.
    EXPECT_GE(clock.sleptMilliseconds(), 500);
}

TEST_F(SyncTest, PushBlacklistSendsInOrderAndStopsAtARefusal)
{
    start({terminal(10002, "RK730", 11)});
    const QString path = DriverPathForModel("RK730");
    // Each push opens a link of its own and closes it again, as PushBlacklist works on a link that
    // is already open. EXPECT is used because ASSERT cannot stand in a lambda that returns a
    // value.
    auto push = [&] {
        TerminalLink link(path, host(11), sim.port(10002));
        EXPECT_TRUE(link.isOpen());
        const bool ok = PushBlacklist(path, db(), 10002);
        link.close();
        return ok;
    };
    EXPECT_TRUE(push()); // nothing pending
    // State 1 is an addition still to be sent; it becomes 0 once the terminal has the card. The
    // state-3 row is passed over and keeps its state.
    db().execute("insert into cyBlackCard(kh, jh, state) values(30001, 10002, 1)");
    db().execute("insert into cyBlackCard(kh, jh, state) values(30002, 10002, 1)");
    db().execute("insert into cyBlackCard(kh, jh, state) values(30003, 10002, 3)");
    EXPECT_TRUE(push());
    EXPECT_EQ(onTerminal(10002), QList<qint64>({30001, 30002}));
    // Only a state-3 row left: nothing sent, reported as failed.
    EXPECT_FALSE(push());
    // State 2 is a pending removal. After it has been sent the row itself is deleted, so 30001 is
    // missing from the final list.
    db().execute("update cyBlackCard set state = 2 where kh = 30001");
    db().execute("insert into cyBlackCard(kh, jh, state) values(30004, 10002, 1)");
    // The fault covers additions only, so the removal of 30001 can still go through in the same
    // push.
    sim.injectFault(10002, refuse("AddDevBlackCard"));
    EXPECT_FALSE(push()); // the removal went, the addition stays pending
    EXPECT_EQ(onTerminal(10002), QList<qint64>({30002}));
    EXPECT_EQ(blackRows(), QStringList({"30002:10002:0", "30003:10002:3", "30004:10002:1"}));
}

// A K terminal on a 38400 or 19200 baud line has its list emptied before the
// push: every card it held is sent again, so no lost card works after the run.
TEST_F(SyncTest, BlacklistResendsEverythingAfterEmptyDevBlack)
{
    // The three terminals separate the two conditions: 10021 is a K model on a 38400 line, 10022
    // has that line but is no K model, and 10023 is a K model without such a line. Only the first
    // is emptied.
    start({{10021, "K741", host(21), 38400, "餐饮机", ""},
           {10022, "RK730", host(22), 38400, "餐饮机", ""},
           {10023, "K731", host(23), 0, "餐饮机", ""}});
    addCard(20001, 1);
    addCard(20002, 1);
    EXPECT_EQ(RunBlacklist(db(), sink, options).succeeded, 3);
    addCard(20003, 3);
    EXPECT_EQ(RunBlacklist(db(), sink, options).succeeded, 3);
    // Once per run, the first run included, although the terminal held nothing then.
    EXPECT_EQ(sim.terminal(10021).emptyBlackCount, 2);
    EXPECT_EQ(sim.terminal(10022).emptyBlackCount, 0); // not a K model
    EXPECT_EQ(sim.terminal(10023).emptyBlackCount, 0); // a network port
    for (int jh : {10021, 10022, 10023})
        EXPECT_EQ(onTerminal(jh), QList<qint64>({20001, 20002, 20003})) << jh;
    EXPECT_EQ(operations(10021, "AddDevBlackCard"), 5); // 2, then all 3 again
    // Without emptying only the new card is sent in the second run: 2 + 1 = 3.
    EXPECT_EQ(operations(10022, "AddDevBlackCard"), 3);
    EXPECT_EQ(scalar("select count(*) from cyBlackCard where state <> 0"), 0);

    // An emptying that fails: the cards stay pending for the next run.
    sim.injectFault(10021, {sim::FaultKind::DropLink, "EmptyDevBlack", 0, sim::GarbageKind::BadDate, 1});
    RunBlacklist(db(), sink, options);
    // All three rows were 0 before the broken run and stand at 1 after it, so the following run
    // sends the full list again.
    EXPECT_EQ(scalar("select count(*) from cyBlackCard where jh = 10021 and state = 1"), 3);
    RunBlacklist(db(), sink, options);
    EXPECT_EQ(onTerminal(10021), QList<qint64>({20001, 20002, 20003}));
    EXPECT_EQ(scalar("select count(*) from cyBlackCard where state <> 0"), 0);
}

// The first terminal on port 19200: its terminals get everything again, but
// pending removals and the rows of terminals outside the run are kept.
TEST_F(SyncTest, BlacklistOnPort19200KeepsRemovalsAndOtherTerminals)
{
    // Neither terminal is a K model, so the repeated sending tested here comes from the port 19200
    // of the first one.
    start({{10031, "RK730", host(31), 19200, "餐饮机", ""}, {10032, "RK730", host(32), 0, "餐饮机", ""}});
    addCard(20001, 1);
    addCard(20003, 1);
    RunBlacklist(db(), sink, options);
    EXPECT_EQ(onTerminal(10032), QList<qint64>({20001, 20003}));
    // Card 20003 is found again; 20009 counts as blacklisted on 10031 and is never sent.
    db().execute("update cyCard set State = 0 where kh = 20003");
    // Marks the card for removal on both terminals, though the next run covers only 10031.
    db().execute("update cyBlackCard set state = 2 where kh = 20003");
    db().execute("insert into cyBlackCard(kh, jh, state) values(20009, 10031, 3)");

    options.machine = 10031;
    EXPECT_EQ(RunBlacklist(db(), sink, options).succeeded, 1);
    EXPECT_EQ(onTerminal(10031), QList<qint64>({20001}));
    // Two additions in the first run and one in the second: 20003 is removed and 20009 is not
    // sent.
    EXPECT_EQ(operations(10031, "AddDevBlackCard"), 3); // 20001 sent again
    // The removal on 10031 is done and its row gone, while 10032 keeps its own at state 2 for a
    // later run.
    EXPECT_EQ(blackRows(), QStringList({"20001:10031:0", "20001:10032:0", "20003:10032:2", "20009:10031:3"}));

    // Machine 0 means all terminals, so the removal waiting for 10032 is now carried out.
    options.machine = 0;
    RunBlacklist(db(), sink, options);
    EXPECT_EQ(onTerminal(10032), QList<qint64>({20001}));
    EXPECT_EQ(blackRows(), QStringList({"20001:10031:0", "20001:10032:0", "20009:10031:3"}));
}

TEST_F(SyncTest, BlacklistCardLostAgainBeforeItsRemovalStaysRefused)
{
    start({terminal(10002, "RK730", 11)});
    addCard(20001, 1);
    RunBlacklist(db(), sink, options);
    // The card is found, its removal is noted as state 2, and it is lost again before any run has
    // sent that removal.
    db().execute("update cyCard set State = 0 where kh = 20001");
    db().execute("update cyBlackCard set state = 2 where kh = 20001");
    db().execute("update cyCard set State = 1 where kh = 20001");
    RunBlacklist(db(), sink, options);
    EXPECT_EQ(onTerminal(10002), QList<qint64>({20001}));
    // The run follows the card's present state and not the outdated removal: the row ends at 0 and
    // the card stays on the terminal.
    EXPECT_EQ(blackRows(), QStringList({"20001:10002:0"}));
}

TEST_F(SyncTest, BlacklistNothingSelectedAndAnErrorMidRun)
{
    // No device has been added yet, so there is nothing to select and the sink is not called.
    EXPECT_TRUE(RunBlacklist(db(), sink, options).nothingSelected);
    EXPECT_TRUE(sink.calls.isEmpty());
    // The pause value is changed even by a run that selects nothing.
    EXPECT_EQ(pauseSvr(), "299");

    start({terminal(10002, "RK730", 11)});
    addCard(20001, 1);
    FaultyConnection con(db());
    // Fails the statement that marks a card as sent, which comes after the terminal has taken the
    // card.
    con.failWhen = [](const QString& sql) { return sql.startsWith("update cyBlackCard set state = 0"); };
    EXPECT_THROW(RunBlacklist(con, sink, options), db::DbError);
    EXPECT_EQ(sink.lines.last(), "同步黑名单操作结束。");
    EXPECT_FALSE(DriverLibraryLoaded());
    EXPECT_EQ(blackRows(), QStringList({"20001:10002:1"})); // sent, but still pending: sent again next time
}

#ifdef CANTEEN_JOB_PROGRAM
using canteen::storetest::runJob;

TEST_F(SyncTest, JobSetsTheTimeAndSendsTheBlacklist)
{
    start({terminal(10002, "RK730", 11), terminal(10003, "K256", 12)});
    addCard(20001, 1);
    QStringList out;
    // Runs the job program on the site's folder; its result is the exit code, and its output is
    // the same lines that the sink receives in the tests above.
    EXPECT_EQ(runJob(site.folder(), {"time"}, &out), 0);
    EXPECT_EQ(out, net(QStringList({"共2台餐饮设备", "正在同步127.0.0.11机号[10002]餐饮设备...",
                                    "127.0.0.11[10002]设置时间成功！", "正在同步127.0.0.12机号[10003]餐饮设备...",
                                    "127.0.0.12[10003]设置时间成功！", "同步时间操作结束。"})));
    EXPECT_FALSE(sim.terminal(10003).timeSet.isEmpty());
    // Limits the run to one terminal, so 10002 must still have an empty list afterwards.
    EXPECT_EQ(runJob(site.folder(), {"blacklist", "--jh", "10003"}, &out), 0);
    EXPECT_EQ(onTerminal(10003), QList<qint64>({20001}));
    EXPECT_TRUE(onTerminal(10002).isEmpty());
    // The job writes an operator name of its own, not the one set in options.
    EXPECT_EQ(logRows().last(), "D002,10003号机同步黑名单成功|采集数据");

    // The link is refused once: the first run ends with exit code 1, and the repeat sends the card
    // and ends with 0.
    sim.injectFault(10002, {sim::FaultKind::RefuseLink, {}, 0, sim::GarbageKind::BadDate, 1});
    EXPECT_EQ(runJob(site.folder(), {"blacklist"}, &out), 1);
    EXPECT_EQ(runJob(site.folder(), {"blacklist"}, &out), 0);
    EXPECT_EQ(onTerminal(10002), QList<qint64>({20001}));
    QString err;
    // An unknown machine number gives exit code 3, distinct from the 1 of a run in which a
    // terminal failed.
    EXPECT_EQ(runJob(site.folder(), {"time", "--jh", "999"}, &out, &err), 3);
    EXPECT_TRUE(err.contains("请先添加餐饮机！"));
}

// One terminal the window would refuse: the job refuses it too, touching
// neither the terminal nor the database.
TEST_F(SyncTest, JobRefusesWhatTheWindowRefusesForOneTerminal)
{
    start({terminal(10002, "RK730", 11), {65021, "WT08", host(10), 0, "发卡机", QString()}});
    addDevice("D009", 10009, "RK730", host(19), 3); // on a serial port: not a terminal the program talks to
    addCard(20001, 1);
    // Taken before the refused calls, so the comparison at the end shows that none of them wrote a
    // log row.
    const QStringList logBefore = logRows();
    struct Case {
        const char* command;
        const char* jh;
        const char* error;
    };
    // The card issuer's number, a terminal on a serial port and a number that does not exist are
    // each tried with several commands. For the card issuer, params has a message of its own.
    const Case cases[] = {
        {"time", "65021", "terminal 65021: 此操作对发卡机无效！"},
        {"gather", "65021", "terminal 65021: 此操作对发卡机无效！"},
        {"blacklist", "65021", "terminal 65021: 此操作对发卡机无效！"},
        {"params", "65021", "terminal 65021: 此设备无需同步参数，只需要用密码卡初始化设备！"},
        {"time", "10009", "terminal 10009: 此操作对发卡机无效！"},
        {"blacklist", "10009", "terminal 10009: 此操作对发卡机无效！"},
        {"time", "999", "no terminal has machine number 999: 请先添加餐饮机！"},
        {"gather", "999", "no terminal has machine number 999: 请先添加餐饮机！"},
        {"blacklist", "999", "no terminal has machine number 999: 请先添加餐饮机！"},
        {"params", "999", "no terminal has machine number 999: 请先添加餐饮机！"},
    };
    for (const Case& c : cases) {
        // Names the command and number in any failure, as all cases share the same checks.
        SCOPED_TRACE(std::string(c.command) + " " + c.jh);
        QStringList out;
        QString err;
        EXPECT_EQ(runJob(site.folder(), {c.command, "--jh", c.jh}, &out, &err), 3);
        // The whole error text is compared, with the program's name in front, so an additional
        // message would fail the case.
        EXPECT_EQ(err.trimmed(), QStringLiteral("canteen-job: ") + QString::fromUtf8(c.error));
        EXPECT_TRUE(out.isEmpty());
    }
    EXPECT_TRUE(sim.terminal(65021).operations.isEmpty());
    EXPECT_TRUE(sim.terminal(10002).operations.isEmpty());
    EXPECT_EQ(logRows(), logBefore);
    EXPECT_EQ(blackRows(), QStringList());
    // Still the value from SetUp: the refusal comes before the run would change the pause value.
    EXPECT_EQ(pauseSvr(), "5");
    // The linked terminal beside them is still served.
    EXPECT_EQ(runJob(site.folder(), {"time", "--jh", "10002"}), 0);
    EXPECT_FALSE(sim.terminal(10002).timeSet.isEmpty());
}
#endif

} // namespace
