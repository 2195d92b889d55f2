// The administration window driven through its handlers, with the seams
// (Prompter, Clock, scripted modal runner) and the simulated terminals.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/wait_dialog.h"
#include "domain/common/dbhelpers.h"
#include "domain/terminals/bridge.h"
#include "platform/ui/modal_runner.h"
#include "schema/schema.h"
#include "termconsole/console/console_hooks.h"
#include "termconsole/main_window.h"
#include "tests/domain/terminals/gathering/store_fixture.h"

using namespace canteen;
using canteen::storetest::FaultyConnection;
using canteen::storetest::host;
using canteen::storetest::net;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;
using ui::Answer;

namespace {

// Drives the administration window by calling its handlers directly and checks the outcome in four
// places: the messages the prompter recorded, the lines of the progress dialog, the database and
// the simulated terminals. A test first writes its devices and locations, then opens the window,
// because showing it upgrades the schema and builds the list from those rows. Dialog answers are
// queued before the handler that asks for them, and a driver call observer looks at the window in
// the middle of a run. The window, the progress dialog and the hooks outlive a test body, so the
// teardown clears them.
class ConsoleTest : public ::testing::Test, public StoreEnv {
protected:
    void SetUp() override
    {
        domain::SetDbKind(1); // as the site's settings give it
        db().execute("Update cyParam set ParaValue = '5' Where ParaName = 'PauseSvr'");
        db().execute("insert into cyJG(JGBh, JGName) values('G001', '第一食堂')");
        db().execute("insert into cyQiYu(QYNO, QyName, JGNO) values('P001', '一楼(东)', 'G001')");
        db().execute("insert into cyQiYu(QYNO, QyName, JGNO) values('P002', '二楼(D003)', 'G001')");
        // P009 names an organisation that is not in cyJG, so a terminal placed there must drop out
        // of the list.
        db().execute("insert into cyQiYu(QYNO, QyName, JGNO) values('P009', '无主位置', 'G404')");
    }
    void TearDown() override
    {
        window.reset();
        common::FreeWaitDialog();
        // The hooks are global and tests store lambdas in them that capture locals by reference.
        // Left in place, a later window could call one after those locals are gone.
        termconsole::Hooks() = {};
    }
    void place(const QString& deviceNo, const QString& location)
    {
        db().execute("update cyDevice set PZNO = ? where DeviceNO = ?", {location, deviceNo});
    }
    // A null con means the fixture's own database. Rows the list should show must be in place
    // before the call.
    Tfrm_TermConsole& open(db::Connection* con = nullptr)
    {
        window = std::make_unique<Tfrm_TermConsole>();
        window->attachConnection(con ? con : &db());
        window->show(); // shows: schema upgrade, list, timer
        return *window;
    }
    QTreeWidgetItem* root() { return window->tree()->topLevelItem(0); }
    // Matches the device number stored with the node, not the displayed text, and searches anew at
    // each call, so a rebuilt list leaves no stale pointer behind. A terminal that is not listed
    // gives null, which callers use without a check.
    QTreeWidgetItem* node(const QString& deviceNo)
    {
        for (int i = 0; i < root()->childCount(); ++i)
            if (Tfrm_TermConsole::nodeDeviceNo(root()->child(i)) == deviceNo)
                return root()->child(i);
        return nullptr;
    }
    // An empty device number selects the root, which the single-terminal actions treat as no
    // selection.
    void select(const QString& deviceNo) { window->tree()->setCurrentItem(deviceNo.isEmpty() ? root() : node(deviceNo)); }
    QStringList dialogLines()
    {
        common::TfrmWait* d = common::ExistingWaitDialog();
        // The marker makes a comparison fail with readable text when no dialog exists, where a
        // dereference would crash the test program.
        return d ? d->lines() : QStringList{"<no dialog>"};
    }
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QString pauseSvr() { return column("Select ParaValue From cyParam Where ParaName = 'PauseSvr'").value(0); }

    std::unique_ptr<Tfrm_TermConsole> window;
};

TEST_F(ConsoleTest, ListOfTerminalsWithTheirLinesAndPictures)
{
    addDevice("D001", 10002, "RK730", host(11), 8090);
    addDevice("D002", 10003, "K256", host(12), 8091, "餐饮机", true);
    addDevice("D003", 10004, "RK730", host(13), 8092); // location without organisation: not listed
    addDevice("D004", 10005, "RK730", host(14), 8093); // no location: not listed
    place("D001", "P001");
    place("D002", "P002");
    place("D003", "P009");
    // Each value comes back in the lines below: xh2 takes the place of model RK730 and shows K731,
    // DevState 2 reads as online and IsBusy 1 as idle.
    db().execute("update cyDevice set xh2 = 'K731', DevState = 2, IsBusy = 1 where DeviceNO = 'D001'");
    open();
    ASSERT_EQ(window->tree()->topLevelItemCount(), 1) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(root()->text(0), "所有设备");
    EXPECT_EQ(Tfrm_TermConsole::nodePicture(root()), 0);
    EXPECT_EQ(window->tree()->currentItem(), root());
    ASSERT_EQ(root()->childCount(), 2);
    QTreeWidgetItem* d1 = root()->child(0);
    EXPECT_EQ(d1->text(0), "[D001]餐饮机{一楼(东)}");
    // The picture numbers seen in this test are 0 for the root, 1 for a paused terminal, 2 for one
    // in use and 3 for a detail line.
    EXPECT_EQ(Tfrm_TermConsole::nodePicture(d1), 2);
    EXPECT_TRUE(d1->isExpanded());
    QStringList lines;
    for (int i = 0; i < d1->childCount(); ++i) {
        lines << d1->child(i)->text(0);
        EXPECT_EQ(Tfrm_TermConsole::nodePicture(d1->child(i)), 3);
    }
    EXPECT_EQ(lines, net(QStringList({"IP/串口:127.0.0.11", "端口/波特率:8090", "型号:K731", "机号:10002", "位置:一楼(东)",
                                      "所属:第一食堂", "在线情况:在线", "工作状态:空闲"})));
    EXPECT_EQ(Tfrm_TermConsole::nodePicture(root()->child(1)), 1); // paused
    EXPECT_TRUE(window->timer()->isActive());
    EXPECT_EQ(window->timer()->interval(), 3000);
    EXPECT_FALSE(button("btnRK730")->isVisible());
    EXPECT_FALSE(button("btnK256")->isVisible());
    // Without the window that provides it, its button stays disabled; the
    // parameter run is built in.
    EXPECT_TRUE(button("btnParam")->isEnabled());
    EXPECT_FALSE(button("btnDevice")->isEnabled());
    EXPECT_TRUE(button("btnGather")->isEnabled());
}

TEST_F(ConsoleTest, TimerRefreshesPicturesAndStatesAndClosesWhenIdle)
{
    addDevice("D001", 10002, "RK730", host(11), 8090);
    addDevice("D002", 10003, "RK730", host(12), 8091);
    place("D001", "P001");
    place("D002", "P001");
    open();
    // A real tick during the test would raise the idle count and spoil the exact counts checked
    // below.
    window->timer()->stop(); // the test ticks
    QTreeWidgetItem* d2 = node("D002");
    EXPECT_EQ(d2->child(6)->text(0), "在线情况:离线");
    db().execute("update cyDevice set PauseUse = 1, DevState = 3, IsBusy = 2 where DeviceNO = 'D002'");
    // A terminal removed meanwhile does not shift the states onto its neighbour.
    db().execute("delete from cyDevice where DeviceNO = 'D001'");
    window->Timer1Timer();
    EXPECT_EQ(Tfrm_TermConsole::nodePicture(d2), 1);
    EXPECT_EQ(d2->child(6)->text(0), "在线情况:在线");
    EXPECT_EQ(d2->child(7)->text(0), "工作状态:设备忙");
    // A tick updates existing nodes and does not rebuild the tree, so the deleted terminal keeps
    // its node and its last known state.
    EXPECT_EQ(node("D001")->child(6)->text(0), "在线情况:离线");
    db().execute("update cyDevice set PauseUse = 0 where DeviceNO = 'D002'");
    window->Timer1Timer();
    EXPECT_EQ(Tfrm_TermConsole::nodePicture(d2), 2);
    EXPECT_EQ(window->idleCount(), 2);

    // The count is now 152. Without the click, the 200 ticks that follow would carry it past the
    // limit and close the window early.
    for (int i = 0; i < 150; ++i)
        window->Timer1Timer();
    // A click on the list starts the count again.
    QWidget* viewport = window->tree()->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Mouse events of a tree widget arrive at its viewport, not at the widget itself. sendEvent
    // delivers at once, so the count can be checked on the next line.
    QApplication::sendEvent(viewport, &press);
    EXPECT_EQ(window->idleCount(), 0);
    // 200 idle ticks are still allowed and one more closes the window. At the 3000 ms interval
    // that is 603 seconds, about ten minutes without a click.
    for (int i = 0; i < 200; ++i)
        window->Timer1Timer();
    EXPECT_TRUE(window->isVisible());
    window->Timer1Timer(); // the 201st idle tick
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_FALSE(window->timer()->isActive());
}

TEST_F(ConsoleTest, SingleTerminalActionsRefuseWithTheirMessages)
{
    addDevice("D001", 10002, "RK730", host(11), 8090);
    addDevice("D008", 65021, "WT08", host(10), 8090, "发卡机");
    place("D001", "P001");
    place("D008", "P001");
    int paramCalls = 0;
    termconsole::Hooks().syncParameters = [&](QWidget&, db::Connection&, int) { ++paramCalls; };
    open();
    // One row per pop-up handler. The word is put into the confirmation question, and the last
    // text is what a card issuer gets after the user has agreed, so the check comes after the
    // question.
    struct Case {
        void (Tfrm_TermConsole::*handler)();
        const char* notSelected;
        const char* word;
        const char* check; // for the card issuer
    };
    const Case cases[] = {
        {&Tfrm_TermConsole::miTimeClick, "请先选择要同步时间的设备！", "同步时间", "此操作对发卡机无效！"},
        {&Tfrm_TermConsole::miParamClick, "请先选择要同步参数的设备！", "同步参数",
         "此设备无需同步参数，只需要用密码卡初始化设备！"},
        {&Tfrm_TermConsole::miGatherClick, "请先选择要采集的设备！", "采集", "此操作对发卡机无效！"},
        {&Tfrm_TermConsole::miBlackClick, "请先选择要同步黑名单的设备！", "同步黑名单", "此操作对发卡机无效！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        prompter.clear();
        select(""); // the root
        (window.get()->*c.handler)();
        EXPECT_EQ(prompter.texts(), QStringList({c.notSelected}));
        select("D001");
        // A detail line below a terminal counts as no selection, so the second message is the same
        // as for the root.
        window->tree()->setCurrentItem(node("D001")->child(0)); // a line, not a terminal
        (window.get()->*c.handler)();
        // No.
        select("D008");
        prompter.answer(Answer::No);
        (window.get()->*c.handler)();
        // Yes: the check refuses.
        prompter.answer(Answer::Yes);
        (window.get()->*c.handler)();
        // Five messages in order: two refusals for want of a selection, the question answered No,
        // which ends there, then the question answered Yes followed by the refusal of the check.
        // Hence index 2 is a question and index 4 the information.
        EXPECT_EQ(prompter.texts(),
                  QStringList({c.notSelected, c.notSelected,
                               QStringLiteral("确认要%1[D008]发卡机{一楼(东)}吗？").arg(QString::fromUtf8(c.word)),
                               QStringLiteral("确认要%1[D008]发卡机{一楼(东)}吗？").arg(QString::fromUtf8(c.word)),
                               QString::fromUtf8(c.check)}));
        EXPECT_EQ(prompter.records()[2].kind, ui::MessageKind::Question);
        EXPECT_EQ(prompter.records()[4].kind, ui::MessageKind::Information);
        EXPECT_EQ(prompter.records()[4].title, "系统提示");
        EXPECT_TRUE(prompter.problems().isEmpty());
        EXPECT_EQ(window->selectedMachine(), 0);
    }
    EXPECT_EQ(paramCalls, 0);
    EXPECT_EQ(common::ExistingWaitDialog(), nullptr); // nothing ran
}

// Parentheses in a location name ("一楼(东)", "二楼(D003)") do not decide
// which terminal an action works on: the node keeps its row's device number.
TEST_F(ConsoleTest, ParenthesesInALocationNameActOnTheRightTerminal)
{
    // start() also registers the terminals, as D001, D002 and D003 in the order given, which is
    // why they can be placed without addDevice.
    start({terminal(10002, "RK730", 11), terminal(10003, "RK730", 12), terminal(10004, "RK730", 13)});
    place("D001", "P001");
    place("D002", "P002"); // "二楼(D003)"
    place("D003", "P001");
    for (int jh : {10002, 10003, 10004})
        sim.fillTerminal(jh, 7, jh);
    open();
    select("D001");
    prompter.answer(Answer::Yes);
    window->miGatherClick();
    EXPECT_EQ(sim.terminal(10002).held.size(), 0);
    select("D002");
    prompter.answer(Answer::Yes);
    // -1 tells a gather that never reached the driver apart from 0, the value the window holds
    // when no single terminal is being worked on.
    int machineDuring = -1; // the selected machine number, while the terminal is gathered
    domain::SetDriverCallObserver([&](const QString& op, const char*) {
        if (op == "GatherDevRecords")
            machineDuring = window->selectedMachine();
    });
    window->miGatherClick();
    // The observer is global and captures a local by reference, so it has to be removed before the
    // test ends.
    domain::SetDriverCallObserver({});
    EXPECT_EQ(machineDuring, 10003);
    EXPECT_EQ(window->selectedMachine(), 0);
    EXPECT_EQ(sim.terminal(10003).held.size(), 0);
    // A device number taken from the text "二楼(D003)" would have emptied this terminal instead of
    // D002. Its 7 records stay, and the 14 stored bills are the 7 each of D001 and D002.
    EXPECT_EQ(sim.terminal(10004).held.size(), 7); // not D003
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 14);
    EXPECT_EQ(dialogLines(), net(QStringList({"共1台餐饮机", "正在采集D002[127.0.0.12] -> 机号[10003]餐饮机...",
                                              "D002[127.0.0.12]采集成功，记录数：7", "采集操作结束"})));
}

TEST_F(ConsoleTest, GatherFromTheWindow)
{
    open();
    // No terminal at all.
    window->btnGatherClick();
    EXPECT_EQ(prompter.texts(), QStringList({"请先添加餐饮机！"}));
    EXPECT_EQ(common::ExistingWaitDialog(), nullptr);
    // The seed 5 has dropped by one. A run that finds no terminal does not raise the value to 300,
    // as happens around the registry dialog, but the release at its end still takes one off.
    EXPECT_EQ(pauseSvr(), "4");

    // Only terminals the run passes over.
    addDevice("D002", 10003, "W715", host(12), 9001);
    addDevice("D004", 65021, "RK730", host(14), 9002);
    window->btnGatherClick();
    common::TfrmWait* dialog = common::ExistingWaitDialog();
    ASSERT_NE(dialog, nullptr);
    // Both rows are counted, so the first line says 2, yet no line about either follows: one is
    // passed over for its model, the other for its machine number.
    EXPECT_EQ(dialog->lines(), QStringList({"共2台餐饮机", "采集操作结束"}));
    EXPECT_EQ(dialog->windowTitle(), "手动采集数据");
    EXPECT_EQ(dialog->operationLabel()->text(), "采集操作结束, 采集结果如下：");
    EXPECT_TRUE(dialog->isCloseEnabled());
    EXPECT_EQ(dialog->parentWidget(), window.get());

    // A terminal that delivers fewer records than it counts keeps them all.
    db().execute("delete from cyDevice");
    start({terminal(10002, "RK730", 11)});
    sim.fillTerminal(10002, 12, 5);
    // The fault lasts for one run; the second gather below succeeds without clearing it.
    sim.injectFault(10002, {sim::FaultKind::ShortDelivery, {}, 3, sim::GarbageKind::BadDate, 1});
    // While the run works, nothing else can start.
    QStringList during;
    // The observer runs inside the gather, at the moment the link is opened. The flags are written
    // as 0 or 1, so the single entry "0 0 0 0 0" means one opening with the buttons, the menu and
    // the timer all off.
    domain::SetDriverCallObserver([&](const QString& op, const char*) {
        if (op == "OpenComm")
            during << QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(button("btnGather")->isEnabled())
                          .arg(button("btnTime")->isEnabled())
                          .arg(button("btnExit")->isEnabled())
                          .arg(window->popupMenu()->isEnabled())
                          .arg(window->timer()->isActive());
    });
    window->btnGatherClick();
    domain::SetDriverCallObserver({});
    EXPECT_EQ(during, QStringList({"0 0 0 0 0"}));
    EXPECT_EQ(dialog, common::ExistingWaitDialog()); // reused
    // Index 2 follows the count line and the progress line. value() gives an empty string when the
    // line is absent, so the check fails without an assertion in the list.
    EXPECT_EQ(dialog->lines().value(2), net("D001[127.0.0.11]采集失败！"));
    // Short delivery is all or nothing: with 3 of 12 records missing, the 9 that could be had are
    // not stored either, and the terminal gives up none.
    EXPECT_EQ(sim.terminal(10002).held.size(), 12);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 0);
    EXPECT_TRUE(button("btnGather")->isEnabled());
    EXPECT_TRUE(window->timer()->isActive());
    // The next run gathers them.
    window->btnGatherClick();
    EXPECT_EQ(dialog->lines().value(2), net("D001[127.0.0.11]采集成功，记录数：12"));
}

TEST_F(ConsoleTest, TimeSyncSendsTheClockInForce)
{
    // The simulated clock is set before the run because the exact text sent to the terminal is
    // compared, which the real time would not allow.
    clock.set(QDateTime(QDate(2027, 1, 2), QTime(7, 8, 9)));
    start({terminal(10002, "RK730", 11), terminal(10003, "K731", 12)});
    db().execute("update cyDevice set PauseUse = 1 where DeviceNO = 'D002'");
    place("D001", "P001");
    place("D002", "P001");
    open();
    window->btnTimeClick();
    EXPECT_EQ(sim.terminal(10002).timeSet, "2027-01-02 07:08:09");
    EXPECT_TRUE(sim.terminal(10003).timeSet.isEmpty()); // paused
    common::TfrmWait* dialog = common::ExistingWaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "同步设备时间");
    EXPECT_EQ(dialog->lines(), net(QStringList({"共1台餐饮设备", "正在同步127.0.0.11机号[10002]餐饮设备...",
                                                "127.0.0.11[10002]设置时间成功！", "同步时间操作结束。"})));
    // The pop-up entry sets a paused terminal's clock too.
    clock.advance(60000);
    select("D002");
    prompter.answer(Answer::Yes);
    window->miTimeClick();
    // 07:08:09 plus the 60000 ms advance is 07:09:09; the pauses of the runs add the last second.
    // The second word of the control reply holds the time that was set.
    EXPECT_EQ(sim.control("time 10003").section(' ', 1, 1), "set=2027-01-02T07:09:10"); // 1 s of pauses
    EXPECT_LE(std::abs(sim.terminal(10003).now().secsTo(clock.now())), 5);
}

TEST_F(ConsoleTest, BlacklistFromTheWindowReachesTheTerminals)
{
    start({terminal(10002, "RK730", 11), terminal(10003, "K741", 12)});
    db().execute("insert into cyCard(kh, State) values(20001, 1)");
    db().execute("insert into cyCard(kh, State) values(20002, 0)");
    open();
    window->btnBlackClick();
    // Card 20002 has state 0 and must be absent, so the whole set is compared and not just the
    // presence of 20001. The two models are both checked.
    for (int jh : {10002, 10003})
        EXPECT_EQ(sim.terminal(jh).blacklist, QSet<qint64>({20001})) << jh;
    EXPECT_EQ(sim.control("black 10003"), "OK 20001");
    EXPECT_EQ(common::ExistingWaitDialog()->windowTitle(), "同步黑名单");
    EXPECT_EQ(common::ExistingWaitDialog()->lines().last(), "同步黑名单操作结束。");
}

// The end steps of a run touch the progress dialog only when this run
// opened it: an earlier run's results stay for the user to read.
TEST_F(ConsoleTest, EndStepsLeaveAnEarlierRunsDialogAlone)
{
    // A model the gather passes over yields a finished dialog without any simulated terminal being
    // started.
    addDevice("D002", 10003, "W715", host(12), 9001);
    FaultyConnection con(db());
    open(&con);
    window->btnGatherClick();
    common::TfrmWait* dialog = common::ExistingWaitDialog();
    ASSERT_NE(dialog, nullptr);
    const QStringList before = dialog->lines();
    const QString label = dialog->operationLabel()->text();

    // A run that selects nothing.
    db().execute("delete from cyDevice");
    window->btnTimeClick();
    window->btnBlackClick();
    EXPECT_EQ(prompter.texts(), QStringList({"请先添加餐饮机！", "请先添加餐饮机！"}));
    // A run whose selection fails.
    con.failWhen = [](const QString& sql) { return sql.startsWith("Select DevType, IP"); };
    window->btnTimeClick();
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
    EXPECT_EQ(prompter.last()->text, "injected failure");
    EXPECT_EQ(dialog, common::ExistingWaitDialog());
    // Unchanged lines, label and title show that neither the two empty runs nor the failed one
    // wrote into the earlier results.
    EXPECT_EQ(dialog->lines(), before);
    EXPECT_EQ(dialog->operationLabel()->text(), label);
    EXPECT_EQ(dialog->windowTitle(), "手动采集数据");
    EXPECT_TRUE(button("btnTime")->isEnabled());
    EXPECT_TRUE(window->timer()->isActive());
    EXPECT_EQ(pauseSvr(), "299"); // released after the failed run too
}

TEST_F(ConsoleTest, ClosingWaitsForTheRunningOperation)
{
    start({terminal(10002, "RK730", 11)});
    sim.fillTerminal(10002, 3, 1);
    open();
    bool tried = false;
    // Closing is tried from inside the gather, while the handler is still on the stack. The flag
    // keeps it to one attempt and later proves that the attempt took place.
    domain::SetDriverCallObserver([&](const QString& op, const char*) {
        if (op == "GatherDevRecords" && !tried) {
            tried = true;
            window->btnExitClick(); // the button is disabled; a close of the window itself
            window->close();
        }
    });
    window->btnGatherClick();
    domain::SetDriverCallObserver({});
    EXPECT_TRUE(tried);
    EXPECT_TRUE(window->isVisible());
    // All 3 records are stored, so the attempt to close did not cut the gather short.
    EXPECT_EQ(scalar("select count(*) from cyBillRecord"), 3);
    ASSERT_NE(common::ExistingWaitDialog(), nullptr);

    // Now it closes: the timer stops, the dialog goes, the service is released.
    window->btnExitClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->timer()->isActive());
    EXPECT_EQ(common::ExistingWaitDialog(), nullptr);
    // The gather leaves 299 and closing the window takes off one more.
    EXPECT_EQ(pauseSvr(), "298");
}

TEST_F(ConsoleTest, AddressToolIsLookedUpInTheSitesFolder)
{
    open();
    // Without this setting the window cannot tell which tool belongs to the site, so it asks for
    // the setting and looks for no file.
    site.removeConfig("cy_para", "TCP");
    window->btnSetIPClick();
    EXPECT_EQ(prompter.texts(), QStringList({"请先在[设置参数]中设定[设备通讯方式]！"}));

    // The setting picks the program: 1 leads to SerialTool.exe and 0, further down, to the network
    // address tool.
    site.setConfig("cy_para", "TCP", "1");
    prompter.clear();
    window->btnSetIPClick();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(prompter.records()[0].text, "[" + site.folder() + "CY/SerialTool.exe]文件不存在！");
    EXPECT_TRUE(window->timer()->isActive());
    // The service is released and the timer runs again even though no tool could be started.
    EXPECT_EQ(pauseSvr(), "299");

    // A tool that is there is started (and not waited for); the name is matched without regard to case.
    site.setConfig("cy_para", "TCP", "0");
    const QString marker = site.folder() + "started.txt";
    QFile tool(site.folder() + "CY/netaddrtool.EXE");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // A small shell script stands for the tool and leaves a file as proof that it ran. It is
    // closed and made executable before the click, since the window starts it as a program.
    tool.write(QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(marker).toUtf8());
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    prompter.clear();
    window->btnSetIPClick();
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join('|').toStdString();
    // The window does not wait for the tool, so the test does: at most 100 times 20 ms, about 2
    // seconds.
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(ConsoleTest, RegistryStepsAroundTheDialog)
{
    addDevice("D001", 10002, "DN840", host(11), 8090);
    place("D001", "P001");
    QString during;
    // The hook plays the registry dialog. It notes the state of the window while the dialog is
    // open, then adds a terminal as a user would. "1 0 300" means the right owner, a stopped timer
    // and a service on hold.
    termconsole::Hooks().openRegistry = [&](QWidget& owner, db::Connection& con) {
        during = QStringLiteral("%1 %2 %3").arg(&owner == window.get()).arg(window->timer()->isActive()).arg(pauseSvr());
        con.execute(net("Insert Into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh) "
                        "Values('D002', 10003, 'P001', '餐饮机', '127.0.0.12', 8090, 'RK730')"));
    };
    open();
    EXPECT_TRUE(button("btnDevice")->isEnabled());
    window->btnDeviceClick();
    EXPECT_EQ(during, "1 0 300");
    // The model DN840 entered at the start has become WK840 once the dialog is done, while the row
    // added in the dialog keeps its model.
    EXPECT_EQ(column("select rtrim(xh) from cyDevice order by DeviceNO"),
              QStringList({"WK840", "RK730"})); // char(20): kept padded
    EXPECT_EQ(root()->childCount(), 2);         // rebuilt
    EXPECT_TRUE(window->timer()->isActive());
    EXPECT_EQ(pauseSvr(), "299");
}

TEST_F(ConsoleTest, HiddenTestButtonsReadTheTestTerminal)
{
    open();
    window->btnRK730Click(); // no test terminal registered: nothing
    EXPECT_TRUE(prompter.records().isEmpty());
    start({terminal(10002, "RK730", 11)});
    sim.setClock(10002, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    sim.fillTerminal(10002, 9, 1);
    window->btnRK730Click();
    // This button asks the same RK730 terminal as the first, but for its record count, so the 9
    // records filled in above are the answer.
    window->btnK256Click();
    ASSERT_EQ(prompter.texts().size(), 2);
    // The last digit of the seconds is left open, so an answer from 05:06:07 up to 05:06:09 passes
    // even if the terminal's clock has moved on.
    EXPECT_TRUE(prompter.texts()[0].startsWith("成功获取设备时间: 2026-03-04 05:06:0")) << prompter.texts()[0].toStdString();
    EXPECT_EQ(prompter.texts()[1], "成功获取记录数: 9");
    EXPECT_FALSE(domain::DriverLibraryLoaded());
}

TEST_F(ConsoleTest, ShowingUpgradesAnOldSchema)
{
    // The registry as an old installation has it: no xh2, no sbyt, no cySbyt,
    // a model list without nFlag and the series-2 models.
    db().execute("drop table cyDevice");
    db().execute("CREATE TABLE cyDevice (DeviceNO varchar(5) NOT NULL PRIMARY KEY, JH int NOT NULL DEFAULT 0, "
                 "PZNO varchar(10) NOT NULL DEFAULT '', DevType varchar(10) NOT NULL DEFAULT '', IP varchar(15) NOT NULL "
                 "DEFAULT '', Port int NOT NULL DEFAULT 0, DNS varchar(20) NOT NULL DEFAULT '', CardClass int NOT NULL "
                 "DEFAULT 255, PauseUse bit NOT NULL DEFAULT 0, xh char(20) NOT NULL DEFAULT '', DevState int NOT NULL "
                 "DEFAULT 0, IsBusy int NOT NULL DEFAULT 0)");
    db().execute("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh) "
                 "values('D001', 10002, 'P001', '餐饮机', '127.0.0.11', 8090, 'RK730')");
    db().execute("drop table cySbyt");
    db().execute("drop table cyDevXH");
    db().execute("CREATE TABLE cyDevXH (xhid int NOT NULL PRIMARY KEY, xhname varchar(20) NOT NULL DEFAULT '')");
    // One model known under an old number shows what happens to existing rows: WK730 is listed as
    // 42 afterwards, beside the six models the upgrade adds.
    db().execute("insert into cyDevXH(xhid, xhname) values(2, 'WK730')");
    open();
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join('|').toStdString();
    EXPECT_EQ(
        column("select xhname + ':' + cast(xhid as varchar(5)) + ':' + cast(nFlag as varchar(2)) from cydevxh order by xhid"),
        QStringList({"W715:20:1", "K731:21:1", "W725:30:1", "K741:31:1", "K743:32:1", "K745:33:1", "WK730:42:1"}));
    EXPECT_EQ(column("select yt + '|' + mc + '|' + cjsd + '|' + cast(tjlx as varchar(2)) from cySbyt order by xh"),
              QStringList({"普通设备|食堂消费(小计)|08:00-11:00;13:00-16:00|0", "食堂送餐车|餐车消费(小计)|00:00-23:59|0",
                           "公司班车|乘车消费(小计)|00:00-23:59|1", "车间消费机|车间消费(小计)|08:00-11:00;13:00-16:00|0"}));
    // The two new columns start differently in an existing row: sbyt is 0, while xh2 is null,
    // which the query turns into a dash.
    EXPECT_EQ(column("select cast(sbyt as varchar(2)) + '|' + isnull(xh2, '-') from cyDevice"), QStringList({"0|-"}));
    // The upgraded list shows the terminal; a second showing finds nothing to do.
    EXPECT_EQ(root()->childCount(), 1);
    window.reset();
    open();
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join('|').toStdString();
    // Still four rows after the second showing: the upgrade must be repeatable, and inserting the
    // defaults again would give more.
    EXPECT_EQ(scalar("select count(*) from cySbyt"), 4);
}

} // namespace
