/*
 * Runs the gathering against simulated terminals and checks what it shows and what it leaves
 * behind: result lines, status text, log rows, stored transactions and records still in the
 * terminals. A test starts its terminals, has them listed in cyDevice with their ports, and hands
 * the database and a sink to RunGather, which selects from cyDevice and calls the drivers. The
 * sink either records the calls or feeds the progress dialog, which driver messages also reach
 * directly. Where the job program is built, the same gathering also runs as a separate process on
 * the site's folder.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/wait_dialog.h"
#include "domain/ledger/record_store.h"
#include "domain/site/config.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/gathering.h"
#include "job_runner.h"
#include "platform/core/driver_channel.h"
#include "recording_sink.h"
#include "store_fixture.h"

using namespace canteen;
using namespace canteen::common;
using namespace canteen::domain;
using canteen::storetest::host;
using canteen::storetest::net;
using canteen::storetest::RecordingSink;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

// gtest builds a new fixture, and with it a new StoreEnv, for each test. The module's progress
// dialog is not part of it, so a test that uses WaitDialog has to free it.
class Gathering : public ::testing::Test, public StoreEnv {
protected:
    // Starting from 5 tells two outcomes apart: 4 when nothing was selected, as the run still
    // lowers the value by one, and 299 after terminals were tried, whether three or one.
    void SetUp() override { db().execute("Update cyParam set ParaValue = '5' Where ParaName = 'PauseSvr'"); }
    QString pauseSvr() { return column("Select ParaValue From cyParam Where ParaName = 'PauseSvr'").value(0); }
    QStringList logRows() { return column("select Even + '|' + Operator from cyLog where Type = '1' order by id"); }
};

TEST_F(Gathering, LinesAndLogRowsPerTerminal)
{
    // false leaves cyDevice alone; the test lists the terminals itself with addDevice, among
    // others that no simulator answers for.
    start({terminal(10002, "RK730", 11), terminal(10007, "RK840", 17)}, false);
    sim.fillTerminal(10002, 5, 1);
    sim.fillTerminal(10007, 9, 2);
    sim.injectFault(10007, {sim::FaultKind::ShortDelivery, {}, 2, sim::GarbageKind::BadDate, 1});
    addDevice("D001", 10002, "RK730", host(11), sim.port(10002));
    addDevice("D002", 10003, "W715", host(12), 9001);                  // W model: skipped
    addDevice("D003", 10004, "K256", host(13), 9);                     // nobody listens: no link
    addDevice("D004", 65021, "RK730", host(14), 9002);                 // reserved number: skipped
    addDevice("D005", 10005, "RK730", host(15), 9003, "发卡机");       // card issuer: not selected
    addDevice("D006", 10006, "RK730", host(16), 9004, "餐饮机", true); // paused: not selected
    addDevice("D007", 10007, "RK840", host(17), sim.port(10007));
    addDevice("D008", 10008, "DN840", host(18), 9005); // DN840: skipped

    RecordingSink sink;
    GatherOptions options;
    options.operatorName = QStringLiteral("系统管理员");
    const GatherOutcome outcome = RunGather(db(), sink, options);
    const QString p1 = QString::number(sim.port(10002)), p7 = QString::number(sim.port(10007));
    // Of eight devices the selection drops the card issuer and the paused one, which gives 6. The
    // three skipped ones count in that total but get no lines of their own.
    EXPECT_EQ(sink.lines,
              QStringList({"共6台餐饮机", net("正在采集D001[127.0.0.11] -> 机号[10002]餐饮机..."),
                           net("D001[127.0.0.11]采集成功，记录数：5"), net("正在采集D003[127.0.0.13] -> 机号[10004]餐饮机..."),
                           net("D003[127.0.0.13]通讯失败！"), net("原因：connect 127.0.0.13:9: Connection refused"),
                           net("正在采集D007[127.0.0.17] -> 机号[10007]餐饮机..."), net("D007[127.0.0.17]采集失败！"),
                           "原因：设备交出7条记录，与其记录数9条不符，记录留在设备中", "采集操作结束"}));
    EXPECT_EQ(sink.label, "采集操作结束, 采集结果如下：");
    EXPECT_EQ(sink.calls, QStringList({"begin:手动采集数据:正在采集数据，请等待...", net("link:127.0.0.11:") + p1 + ":RK730.DLL",
                                       net("link:127.0.0.13:9:K256.DLL"), net("link:127.0.0.17:") + p7 + ":RK840.DLL", "end"}));
    // A terminal that could not be linked leaves no log row; one that fails after linking does.
    EXPECT_EQ(logRows(), QStringList({"D001,10002号机采集成功，记录:5|系统管理员", "D007,10007号机采集失败|系统管理员"}));
    EXPECT_EQ(outcome.gathered, 1);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.unreachable, 1);
    EXPECT_EQ(outcome.skipped, 3);
    EXPECT_TRUE(outcome.anyFailed());
    // The delivery was 2 short of 9, so none is released, though the 7 received are kept in the
    // terminal's own table.
    EXPECT_EQ(sim.terminal(10007).held.size(), 9);
    EXPECT_FALSE(DriverLibraryLoaded()); // CloseComm after every terminal
    EXPECT_EQ(pauseSvr(), "299");        // raised per terminal, lowered once
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 5);
    EXPECT_EQ(scalar("select count(*) from [cy_D007_10007]"), 7); // merged by the next run
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(Gathering, NothingSelectedOnlySkippedAndOneTerminal)
{
    RecordingSink sink;
    GatherOutcome outcome = RunGather(db(), sink);
    EXPECT_TRUE(outcome.nothingSelected);
    EXPECT_TRUE(sink.lines.isEmpty());
    EXPECT_TRUE(sink.calls.isEmpty());
    // The run only reports it; the caller shows the message.
    EXPECT_TRUE(prompter.records().isEmpty());
    EXPECT_EQ(pauseSvr(), "4");

    addDevice("D002", 10003, "W715", host(12), 9001);
    addDevice("D004", 65021, "RK730", host(14), 9002);
    addDevice("D006", 10006, "RK730", host(16), 9004, "餐饮机", true);
    outcome = RunGather(db(), sink);
    // The paused D006 is not counted; the other two are skipped without a link, which is no
    // failure.
    EXPECT_EQ(sink.lines, QStringList({"共2台餐饮机", "采集操作结束"}));
    EXPECT_FALSE(outcome.anyFailed());

    // The paused terminal alone selects nothing.
    GatherOptions one;
    // The machine number is added to the usual conditions and does not override them, so a paused
    // terminal stays out even when asked for by number.
    one.machine = 10006;
    EXPECT_TRUE(RunGather(db(), sink, one).nothingSelected);
    EXPECT_EQ(GatherSelection(10006), "Select DeviceNO, DevType, IP, Port, JH, CardClass, xh From cyDevice Where "
                                      "PauseUse = 0 And devtype <> '发卡机' And JH=10006");
}

TEST_F(Gathering, DriverExceptionEndsTheRunAfterTheEndSteps)
{
    // The model name picks the library: model THROW leads to CY/THROW.DLL in the site's folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(STORE_THROWING_DRIVER), site.folder() + "CY/THROW.DLL"));
    addDevice("D001", 10002, "THROW", host(11), 1);
    RecordingSink sink;
    // THROW.DLL has no record count export: the gather fails, and CloseComm raises.
    EXPECT_THROW(RunGather(db(), sink), DriverError);
    // The error leaves RunGather only after the closing line and label, the unloading of the
    // library and the lowering of PauseSvr; an early exit would leave the raised value behind.
    EXPECT_EQ(sink.lines.last(), "采集操作结束");
    EXPECT_EQ(sink.label, "采集操作结束, 采集结果如下：");
    EXPECT_FALSE(DriverLibraryLoaded());
    EXPECT_EQ(pauseSvr(), "299");
}

TEST_F(Gathering, ProgressDialogShowsTheRunAndAnswersDriverMessages)
{
    start({terminal(10002)}, false);
    sim.fillTerminal(10002, 250, 4);
    addDevice("D001", 10002, "RK730", host(11), sim.port(10002));
    // The link drops after 120 records: the driver asks the dialog to reopen it.
    sim.injectFault(10002, {sim::FaultKind::DropLink, "GatherDevRecords", 120, sim::GarbageKind::BadDate, 1});

    // The first call creates the dialog. The values below are its starting state, so they are
    // checked before the run sets the link and the progress text.
    TfrmWait* dialog = WaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WaitDialog(), dialog); // one per module
    EXPECT_EQ(dialog->windowTitle(), "手动采集数据");
    EXPECT_EQ(dialog->operationLabel()->text(), "正在采集数据，请等待...");
    EXPECT_TRUE(dialog->progressLabel()->text().isEmpty());
    EXPECT_TRUE(dialog->memo()->isReadOnly());
    EXPECT_EQ(dialog->closeButton()->text(), "确定");
    EXPECT_EQ(dialog->linkPort(), 0);
    EXPECT_EQ(dialog->timer()->interval(), 1000);

    WaitDialogSink sink(*dialog);
    RunGather(db(), sink);
    EXPECT_EQ(dialog->lines().value(2), net("D001[127.0.0.11]采集失败！"));
    EXPECT_GE(dialog->reopenAttempts(), 1);
    EXPECT_TRUE(dialog->isCloseEnabled());
    // The driver's progress text reached Label2 before the drop.
    EXPECT_EQ(dialog->progressLabel()->text(), "正在采集第 100 条记录");
    // The next run gathers everything: 250 transactions and one unreadable record.
    RunGather(db(), sink);
    // Index 2 is the result line, after the total and the announcement; it can be used again
    // because a new run starts the list afresh. The 251 includes the unreadable record, which
    // cyBillRecord does not get.
    EXPECT_EQ(dialog->lines().value(2), net("D001[127.0.0.11]采集成功，记录数：251"));
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 250);
    FreeWaitDialog();
    EXPECT_EQ(ExistingWaitDialog(), nullptr);
}

TEST_F(Gathering, ReopenRequestNeedsALinkAndIsRetriedOnce)
{
    TfrmWait dialog;
    canteen_driver_message(kDriverProgressMessage, "第 3 条");
    EXPECT_EQ(dialog.progressLabel()->text(), "第 3 条");
    canteen_driver_message(kDriverReconnectMessage, "");
    EXPECT_EQ(dialog.reopenAttempts(), 0); // no address yet
    canteen_driver_message(4711, "ignored");
    EXPECT_EQ(dialog.progressLabel()->text(), "第 3 条");

    // A link that cannot be opened: sent twice.
    dialog.setLink(host(21), 9, DriverPathForModel("RK730"));
    canteen_driver_message(kDriverReconnectMessage, "");
    // The counter is not reset between requests: 2 after a reopening that failed twice, then 3
    // after one that succeeds at once.
    EXPECT_EQ(dialog.reopenAttempts(), 2);
    // One that opens: sent once.
    start({terminal(10002)}, false);
    dialog.setLink(host(11), sim.port(10002), DriverPathForModel("RK730"));
    canteen_driver_message(kDriverReconnectMessage, "");
    EXPECT_EQ(dialog.reopenAttempts(), 3);
    QByteArray reply;
    const QByteArray in("10002");
    // An answer from the terminal shows that the link is really open in the driver and not merely
    // counted as an attempt.
    EXPECT_TRUE(CallDriver(DriverPathForModel("RK730"), "GetDevVer", &in, &reply, 256));
    const QByteArray* none = nullptr;
    CallDriver(DriverPathForModel("RK730"), "CloseComm", none, &reply, 256);
}

// Another program holds the database: the run waits, its status line says
// so and names the other work, and after the limit the terminal fails
// without losing anything.
TEST_F(Gathering, WaitsForAnotherWriterAndSaysSoInTheStatus)
{
    start({terminal(10002, "RK730", 11)});
    sim.fillTerminal(10002, 6, 1);
    auto holder = db::openConnection(QStringLiteral("sqlite:") + site.databasePath());
    holder->setWorkName(QStringLiteral("canteen-job consolidate"));
    holder->begin();
    // The update makes sure the write lock is held: in SQLite a plain begin takes no lock until
    // the first access.
    holder->execute(QStringLiteral("update cyParam set ParaValue = '1' where ParaName = 'SYSMM'"));
    // The holder is used from this same thread and cannot let go during the run, so the wait has
    // to run out; a short limit keeps the test quick.
    db().setBusyWait(1500);
    // Keeps every status text, since the waiting text may be replaced by a later one before the
    // run returns.
    struct StatusSink : RecordingSink {
        QStringList statuses;
        void setOperationText(const QString& text) override
        {
            statuses << text;
            RecordingSink::setOperationText(text);
        }
    } sink;
    GatherOptions options;
    options.operatorName = QStringLiteral("采集数据");
    try {
        RunGather(db(), sink, options);
    } catch (const db::DbError&) {
        // the wait ran out: a database error ends the operation
    }
    // Ends the other work and undoes its change to SYSMM, so that the second run finds the
    // database free.
    holder->rollback();
    db().setBusyWait(60000);
    ASSERT_FALSE(sink.statuses.filter(QStringLiteral("等待")).isEmpty()) << sink.statuses.join('\n').toStdString();
    EXPECT_TRUE(sink.statuses.filter(QStringLiteral("等待")).first().contains(QStringLiteral("canteen-job consolidate")));
    EXPECT_EQ(sim.terminal(10002).held.size(), 6); // nothing released

    // Once the other work is done the same run goes through.
    RunGather(db(), sink, options);
    EXPECT_EQ(sim.terminal(10002).held.size(), 0);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 6);
}

#ifdef CANTEEN_JOB_PROGRAM
class Job : public Gathering {
protected:
    int runJob(const QStringList& args, QStringList* out = nullptr, QString* err = nullptr)
    {
        return storetest::runJob(site.folder(), args, out, err);
    }
};

TEST_F(Job, GathersTheSiteAndReportsFailures)
{
    start({terminal(10002, "RK730", 11), terminal(10003, "K256", 12)});
    sim.fillTerminal(10002, 30, 1);
    sim.fillTerminal(10003, 20, 2);
    QStringList out;
    EXPECT_EQ(runJob({"gather"}, &out), 0);
    EXPECT_EQ(out,
              QStringList({"共2台餐饮机", net("正在采集D001[127.0.0.11] -> 机号[10002]餐饮机..."),
                           net("D001[127.0.0.11]采集成功，记录数：30"), net("正在采集D002[127.0.0.12] -> 机号[10003]餐饮机..."),
                           net("D002[127.0.0.12]采集成功，记录数：20"), "采集操作结束"}));
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 50);
    EXPECT_EQ(logRows(), QStringList({"D001,10002号机采集成功，记录:30|采集数据", "D002,10003号机采集成功，记录:20|采集数据"}));

    // One terminal, refusing its link: a failure.
    sim.fillTerminal(10003, 4, 3);
    // Refused once only: the first job run uses the refusal up, and the next, with the same
    // arguments, stores the 4 records, 50 + 4 = 54.
    sim.injectFault(10003, {sim::FaultKind::RefuseLink, {}, 0, sim::GarbageKind::BadDate, 1});
    EXPECT_EQ(runJob({"gather", "--jh", "10003"}, &out), 1);
    EXPECT_EQ(out.value(2), net("D002[127.0.0.12]通讯失败！"));
    EXPECT_EQ(runJob({"gather", "--jh", "10003"}, &out), 0);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 54);

    QString err;
    // The exit statuses seen in this test are 0 for all gathered, 1 for a failed terminal, 2 for
    // an unknown command and 3 for an empty selection.
    EXPECT_EQ(runJob({"gather", "--jh", "999"}, &out, &err), 3);
    EXPECT_TRUE(err.contains("请先添加餐饮机！"));
    EXPECT_EQ(runJob({"scatter"}), 2);
}
#endif

} // namespace
