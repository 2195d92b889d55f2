/*
 * Tests the history gather, terminal initialisation and the parameter sync, first through the
 * domain calls and then through the dialogs and buttons that start them. ParamsEnv gives the
 * fixtures a database, simulated terminals and a list of the driver calls made. Modal windows are
 * answered by callbacks queued on a ScriptedModalRunner before the action that opens them, and
 * message boxes by answers queued on the prompter. A test then compares the texts shown with what
 * the terminal and the database hold afterwards, so both a wrong message and a wrong effect fail
 * it.
 */
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/dialogs.h"
#include "common/wait_dialog.h"
#include "domain/common/dbhelpers.h"
#include "domain/terminals/gathering.h"
#include "domain/terminals/history_gather.h"
#include "domain/terminals/terminal_init.h"
#include "params_fixture.h"
#include "platform/core/owner_lock.h"
#include "platform/ui/modal_runner.h"
#include "termconsole/console/console_hooks.h"
#include "termconsole/gather_his_date.h"
#include "termconsole/main_window.h"
#include "termconsole/terminal_actions.h"

using namespace canteen;
using namespace canteen::domain;
using namespace canteen::paramstest;

namespace {

// Writes the window to CANTEEN_SHOT_DIR/<name>.png when that is set.
void shot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("CANTEEN_SHOT_DIR");
    // Without the variable nothing is shown or written, so ordinary runs do not depend on a
    // writable folder. With it, a picture that cannot be saved fails the calling test.
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w.show();
    // Handles the pending show and layout events, so that the grab sees the window as laid out.
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Each end of the range takes ten digits: year, month, day, hour and minute. Year and month first
// become one number, a = two-digit year * 12 + month, which is kept modulo 256; once it has
// wrapped, it is split by 12 again into the year and month digits.
TEST(HistoryRange, RangeTextEncodesYearAndMonthForTheTerminal)
{
    struct Case {
        QDateTime start, end;
        const char* text;
    };
    // June 2023 gives 23 * 12 + 6 = 282, less 256 is 26 = 2 * 12 + 2, hence "0202". March 2026
    // gives 315, less 256 is 59 = 4 * 12 + 11, hence "0411". The two 2021 cases stand on either
    // side of the wrap: 255 still reads "2103", 256 becomes "0000". December 2020 gives 252 and
    // must stay "2012", not turn into month 0 of the next year.
    const Case cases[] = {
        {{QDate(2023, 6, 1), QTime(0, 0)}, {QDate(2023, 6, 30), QTime(23, 59)}, "02020100000202302359"},
        {{QDate(2021, 3, 5), QTime(7, 8)}, {QDate(2021, 3, 6), QTime(9, 10)}, "21030507082103060910"}, // a = 255
        {{QDate(2021, 4, 1), QTime(0, 0)}, {QDate(2021, 4, 2), QTime(0, 0)}, "00000100000000020000"},  // a = 256
        {{QDate(2020, 12, 31), QTime(23, 59)}, {QDate(2020, 12, 31), QTime(23, 59)}, "20123123592012312359"},
        {{QDate(2026, 3, 1), QTime(0, 0)}, {QDate(2026, 3, 31), QTime(23, 59)}, "04110100000411312359"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryRangeText(c.start, c.end), c.text) << c.text;
}

// An empty refusal means that the range may be gathered. The check looks at month numbers and
// order, not at length: two days across the end of May are refused, while a range of a year and
// two days from June to June passes.
TEST(HistoryRange, OnlyOneMonthNumberMayBeGathered)
{
    struct Case {
        QDate start, end;
        QString refusal;
    };
    const Case cases[] = {
        {QDate(2023, 6, 1), QDate(2023, 6, 30), QString()},
        {QDate(2023, 5, 31), QDate(2023, 6, 1), "不能跨月采集！"},
        {QDate(2022, 6, 10), QDate(2023, 6, 12), QString()}, // only the month number is compared
        {QDate(2023, 6, 2), QDate(2023, 6, 1), "开始日期不能大于结束日期！"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryRangeRefusal(c.start, c.end), c.refusal) << c.start.toString(Qt::ISODate).toStdString();
}

// Two terminals are registered, but the records all lie on 10001; 10002 is there so that the
// dialog has a second address to choose. Nothing is in cyBillRecord until a test gathers.
class History : public ::testing::Test, public ParamsEnv {
protected:
    void SetUp() override
    {
        start({{10001, "RK730", host(11), 0, "餐饮机", ""}, {10002, "K256", host(12), 0, "餐饮机", ""}});
        const QDateTime base(QDate(2026, 3, 10), QTime(11, 0));
        // Two records in February, then five in March (a range whose first
        // point is 1 is asked for from 0, which would take the record before it).
        addRecordAt(QDateTime(QDate(2026, 2, 27), QTime(12, 0)));
        addRecordAt(QDateTime(QDate(2026, 2, 28), QTime(12, 0)));
        // Five hours apart from 10 March 11:00, so the last falls on 11 March 07:00: the records
        // cross midnight but stay within one month, and a range for March finds exactly five.
        for (int n = 0; n < 5; ++n)
            addRecordAt(base.addSecs(3600 * 5 * n));
    }
    void addRecordAt(const QDateTime& when)
    {
        // The counter is static and runs on from test to test within one process. The first test
        // to use the fixture gets cards 10101 and 10102 in February and 10103 to 10107 in March;
        // the next one starts at 10108. A test that names a card number therefore depends on its
        // place in the run.
        static qint64 card = 10100;
        sim.addRecord(10001, sim.makeRecord(10001, ++card, 1, 5000, 300, when));
    }
    qint64 records() { return scalar("select count(*) from cyBillRecord"); }
    HistoryTerminal terminal10001()
    {
        // Describes the same terminal that start() registered as D001. The port is asked from the
        // simulator on each call and must not be written in as a constant.
        return {host(11), sim.port(10001), 10001, QStringLiteral("D001"), QStringLiteral("RK730")};
    }
    ui::ScriptedModalRunner runner;
    // Declared after the runner it refers to, so it is destroyed first and never points at a
    // runner that is gone.
    ui::ScopedModalRunner runnerGuard{runner};
};

// A history gather after an ordinary one finds the records again and merges
// them without doubling; a record lost in the database comes back.
TEST_F(History, MergesWithoutDoubling)
{
    // The ordinary gather needs a sink, but its progress is of no interest here; only its effect
    // on the database and the terminal matters.
    struct NoSink : GatherSink {
        void beginRun(const QString&, const QString&) override {}
        void addLine(const QString&) override {}
        void setOperationText(const QString&) override {}
        void endRun() override {}
    } none;
    ASSERT_EQ(RunGather(db(), none).records, 7);
    ASSERT_EQ(records(), 7);
    // The terminal no longer holds the records for an ordinary gather, so whatever the history
    // gather finds below comes from its history.
    EXPECT_TRUE(sim.terminal(10001).held.isEmpty());
    // Makes one of the five March records missing in the database, 10104 being the second of them.
    // The history gather has to put back this one and leave the other four alone.
    db().execute("delete from cyBillRecord where nKh = 10104");

    QStringList hints;
    const QString range = HistoryRangeText({QDate(2026, 3, 1), QTime(0, 0)}, {QDate(2026, 3, 31), QTime(23, 59)});
    HistoryGatherOutcome outcome =
        GatherHistoryRange(db(), terminal10001(), range, "管理员", [&](const QString& h) { hints << h; });
    EXPECT_TRUE(outcome.gathered);
    // The count is of records read from the terminal, not of rows added: five are read, one is
    // new, and the table goes from six rows back to seven.
    EXPECT_EQ(outcome.count, 5);
    EXPECT_EQ(records(), 7);
    EXPECT_EQ(scalar("select count(*) from cyBillRecord where nKh = 10104"), 1);
    // The points in the hint frame the March records: two February records come before point 2,
    // and 7 - 2 = 5 records follow.
    EXPECT_EQ(hints, QStringList({"正在获取历史数据...", "已获取数据，正在采集历史数据...[000002, 000007]",
                                  "采集完成，成功采集了5条历史数据!"}));
    // Skips the two rows logged before the history gather began, leaving its start row and its
    // result row.
    EXPECT_EQ(logRows().mid(2), QStringList({net("机号：10001, IP:127.0.0.11 采集历史记录...|管理员"),
                                             net("机号：10001, IP:127.0.0.11, 成功采集了5条历史数据.|管理员")}));

    // The same range again: nothing new.
    outcome = GatherHistoryRange(db(), terminal10001(), range, "管理员", [](const QString&) {});
    // Still five, although no row is added this time; the unchanged total of seven is what shows
    // that nothing was doubled.
    EXPECT_EQ(outcome.count, 5);
    EXPECT_EQ(records(), 7);

    // A month without records.
    hints.clear();
    const QString empty = HistoryRangeText({QDate(2026, 1, 1), QTime(0, 0)}, {QDate(2026, 1, 31), QTime(23, 59)});
    outcome = GatherHistoryRange(db(), terminal10001(), empty, "管理员", [&](const QString& h) { hints << h; });
    EXPECT_EQ(outcome.count, 0);
    EXPECT_EQ(hints.last(), "采集完成，但没有发现指定日期范围的数据！");

    // A refused point request.
    sim.injectFault(10001, {sim::FaultKind::RefuseOperation, "GetDevHistoryPoint", 0, sim::GarbageKind::BadDate, 1});
    hints.clear();
    outcome = GatherHistoryRange(db(), terminal10001(), range, "管理员", [&](const QString& h) { hints << h; });
    // Tells a failed point request apart from an empty month, which also stores nothing but ends
    // with a hint of its own.
    EXPECT_FALSE(outcome.pointsRead);
    EXPECT_EQ(hints.last(), "正在获取历史数据...获取数据失败。");
    // Checked after the refused request too: a gather that fails must let go of the driver library
    // just as a successful one does.
    EXPECT_FALSE(DriverLibraryLoaded());
}

// No ordinary gather runs first, so the table is empty and every row counted at the end was stored
// by the dialog. The default dates are yesterday and today by the fixture's clock, which stands at
// 14 March 2026.
TEST_F(History, DialogChoosesTheTerminalAndChecksTheRange)
{
    TfrmGatherHisDate dialog(db(), "管理员");
    dialog.show();
    EXPECT_EQ(dialog.dtpStartDate->date(), QDate(2026, 3, 13));
    EXPECT_EQ(dialog.dtpEndDate->date(), QDate(2026, 3, 14));
    EXPECT_EQ(dialog.dtpStartTime->time(), QTime(0, 0, 0));
    EXPECT_EQ(dialog.dtpEndTime->time(), QTime(23, 59, 59));
    EXPECT_EQ(dialog.lblHint->text(), "选择IP和开始/结束日期后，再按[开始采集]");
    ASSERT_EQ(dialog.cbIP->count(), 2);
    // No address is chosen at first, so the start button cannot reach a terminal the operator did
    // not pick; the first startGather below gets only the request to choose one.
    EXPECT_EQ(dialog.cbIP->currentIndex(), -1);

    dialog.startGather();
    EXPECT_EQ(prompter.texts(), QStringList({"请选择IP地址或输入机号！"}));

    // By machine number, then by address.
    dialog.edtJH->setText("10002");
    // The handler is called directly with the typed text. It looks the number up and fills in
    // address, device number and port together.
    dialog.machineEdited("10002");
    EXPECT_EQ(dialog.cbIP->currentText(), host(12));
    EXPECT_EQ(dialog.edtDeviceNo->text(), "D002");
    EXPECT_EQ(dialog.edtPort->text(), QString::number(sim.port(10002)));
    // An unknown number must clear the earlier choice. If 10002's port and address stayed, a start
    // would go to a terminal other than the one typed.
    dialog.machineEdited("999");
    EXPECT_EQ(dialog.cbIP->currentIndex(), -1);
    EXPECT_TRUE(dialog.edtPort->text().isEmpty());
    dialog.cbIP->setCurrentIndex(0);
    dialog.chooseAddress(0);
    EXPECT_EQ(dialog.edtJH->text(), "10001");
    EXPECT_EQ(dialog.edtDeviceNo->text(), "D001");

    prompter.clear();
    dialog.dtpStartDate->setDate(QDate(2026, 2, 27));
    dialog.dtpEndDate->setDate(QDate(2026, 3, 1));
    dialog.startGather();
    EXPECT_EQ(prompter.texts(), QStringList({"不能跨月采集！"}));
    // The range is checked before the driver is loaded, so a refused range never reaches the
    // terminal.
    EXPECT_FALSE(DriverLibraryLoaded());

    prompter.clear();
    dialog.dtpStartDate->setDate(QDate(2026, 3, 1));
    dialog.dtpEndDate->setDate(QDate(2026, 3, 31));
    dialog.startGather();
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_EQ(dialog.lblHint->text(), "采集完成，成功采集了5条历史数据!");
    // The button must be usable again after a run, or a second gather would need a new dialog.
    EXPECT_TRUE(dialog.btnStart->isEnabled());
    // Five of the seven records: the two from February lie outside the range and stay unstored.
    EXPECT_EQ(records(), 5);
    shot(dialog, "history-dialog");

    // A terminal that does not answer.
    sim.injectFault(10001, {sim::FaultKind::RefuseLink, {}, 0, sim::GarbageKind::BadDate, 1});
    dialog.startGather();
    EXPECT_EQ(prompter.texts(), QStringList({net("127.0.0.11 通信失败！")}));
}

TEST_F(History, StartedBehindTheAdministratorCode)
{
    // The callback runs when the modal window opens. The cast to a reference throws if some other
    // window comes up, so a changed order of windows does not pass unnoticed.
    runner.then([](QWidget& w) {
        auto& ask = dynamic_cast<common::TForm_Ask&>(w);
        ask.Edit1->setText("wrong");
        ask.accept();
    });
    termconsole::StartHistoryGather(db(), nullptr);
    // Only the code window was opened; after a wrong code the history dialog does not follow.
    EXPECT_EQ(runner.windows().size(), 1);
    EXPECT_EQ(prompter.texts(), QStringList({"密码错误！  "}));

    runner.then([](QWidget& w) {
        auto& ask = dynamic_cast<common::TForm_Ask&>(w);
        // Typed in lower case and with spaces around it, and still accepted: the comparison
        // ignores both.
        ask.Edit1->setText(" zkvrt8461 ");
        ask.accept();
    });
    runner.then([](QWidget& w) { EXPECT_EQ(w.windowTitle(), "采集历史数据"); });
    termconsole::StartHistoryGather(db(), nullptr);
    EXPECT_EQ(runner.windows().last(), "frmGatherHisDate");
    EXPECT_EQ(column("Select ParaValue From cyParam Where ParaName = 'PauseSvr'").value(0), "299");
}

// The blacklist row and the four held records are there to be lost: their survival or
// disappearance shows whether the terminal was really initialised, whatever the notices say.
class Initialisation : public ::testing::Test, public ParamsEnv {
protected:
    void SetUp() override
    {
        start({{10001, "RK730", host(11), 0, "餐饮机", ""}});
        db().execute("Insert Into cyBlackCard(kh, jh, state) Values(501, 10001, 0)");
        sim.fillTerminal(10001, 4, 1);
    }
    QStringList run()
    {
        // Cleared on each call, so the result holds the notices of this run alone. The prefix
        // keeps the kind of notice in the comparison, and an error shown as information fails the
        // test.
        notices.clear();
        InitialiseTerminal(db(), "D001", kNode, "管理员", [&](NoticeKind kind, const QString& text) {
            notices << (kind == NoticeKind::Error ? "error:" : "info:") + text;
        });
        return notices;
    }
    const QString kNode = QStringLiteral("[D001]餐饮机{一楼}");
    QStringList notices;
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner runnerGuard{runner};
};

TEST_F(Initialisation, OutcomesByVersionLetters)
{
    struct Case {
        const char* version;
        const char* refused; // operation refused once, or null
        QStringList notices;
        bool initialised;
    };
    const QString wait30 = "info:" + kNode + "初始化设备成功, 请等待30秒！";
    const QString done = "info:" + kNode + "初始化设备成功！";
    const QString card = "info:请将[密码卡]放在设备感应区！";
    const QString onlyCanteen = "error:操作失败, 只有餐饮机才能初始化！";
    // The version text decides the path. K7 initialises and asks for 30 seconds; Z9 first asks for
    // the password card, after which K6 goes on and X6 is refused; W7.W3 reports success without
    // an initialisation being counted. The last three rows refuse one step each of the K7 path: an
    // unread version and a refused InitDevice end in the same text, while a refused password has
    // its own and stops before InitDevice.
    const Case cases[] = {
        {"K7.30", nullptr, {wait30}, true},
        {"Z9.K6", nullptr, {card, done}, true},
        {"Z9.X6", nullptr, {card, onlyCanteen}, false},
        {"W7.W3", nullptr, {done}, false},
        {"K7.30", "GetDevVer", {onlyCanteen}, false},
        {"K7.30", "SetDevSysPwd", {"error:设置密码操作失败, 请重试！"}, false},
        {"K7.30", "InitDevice", {onlyCanteen}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + (c.refused ? c.refused : ""));
        sim.setVersion(10001, c.version);
        // A fault left over from one case would otherwise strike in the next.
        sim.clearFaults(10001);
        if (c.refused)
            sim.injectFault(10001, {sim::FaultKind::RefuseOperation, c.refused, 0, sim::GarbageKind::BadDate, 1});
        // The simulated terminal counts over all cases, so each case compares the difference.
        const int initsBefore = sim.terminal(10001).initCount;
        EXPECT_EQ(run(), c.notices);
        EXPECT_EQ(sim.terminal(10001).initCount - initsBefore, c.initialised ? 1 : 0);
        EXPECT_FALSE(DriverLibraryLoaded());
    }
    // The password stays after a refused InitDevice; the K terminal's
    // blacklist rows went with its first initialisation.
    EXPECT_EQ(sim.terminal(10001).passwordText(), QString::fromLatin1(kPassword));
    EXPECT_EQ(scalar("select count(*) from cyBlackCard"), 0);
    // Two of the seven cases initialise, K7.30 and Z9.K6, and only these write the success row.
    EXPECT_EQ(logRows().count("10001号机初始化设备成功|管理员"), 2);

    sim.injectFault(10001, {sim::FaultKind::RefuseLink, {}, 0, sim::GarbageKind::BadDate, 1});
    // The reason comes from the driver and carries the port, which is known only at run time and
    // so is put in here.
    EXPECT_EQ(run(), QStringList({net("error:127.0.0.11 通信失败！\n原因：terminal at 127.0.0.11:") +
                                  QString::number(sim.port(10001)) + " refused the link"}));
}

// Another run holds the terminal: the initialisation says whom it waits
// for, keeps the window painted between its tries, and initialises once
// the terminal is free.
TEST_F(Initialisation, WaitsForATerminalInUseRepaintingThenInitialises)
{
    OwnerLock other;
    // Three lines: the program, its process and the start time. The wait notice builds its text on
    // the holder from them. The process named is this one, so the note points to a process that is
    // running.
    const QByteArray note = "canteen-svc\n" + QByteArray::number(OwnerLock::processId()) + "\n2027-01-04 09:30:00\n";
    // Folder, name and port must be those the initialisation works out for D001; with any other
    // lock name the two would not meet and nothing would wait.
    ASSERT_EQ(other.tryTake(TerminalLockFolder(), TerminalLockName(host(11), sim.port(10001)), note), OwnerLock::Result::Taken);
    QStringList waits;
    int pumps = 0;
    TerminalWait wait;
    wait.notice = [&](const QStringList& lines) { waits << lines.join('|'); };
    wait.pump = [&] {
        // The release happens inside the pump, which the wait calls between its tries. Without a
        // pump call the lock would stay held, so getting through at all proves that the window is
        // kept alive.
        if (++pumps == 5)
            other.release();
    };
    sim.setVersion(10001, "K7.30");
    // Called directly and not through run(), which passes no TerminalWait.
    InitialiseTerminal(
        db(), "D001", kNode, "管理员",
        [&](NoticeKind kind, const QString& text) { notices << (kind == NoticeKind::Error ? "error:" : "info:") + text; }, wait);
    // One entry for the whole wait: the notice is given once, not on every try.
    EXPECT_EQ(waits, QStringList{net("127.0.0.11正被其他程序使用，等待其完成（最多120秒）……|占用者：canteen-svc（进程 ") +
                                 QString::number(OwnerLock::processId()) + "，自 2027-01-04 09:30:00 起）"});
    EXPECT_GE(pumps, 5);
    EXPECT_EQ(notices, QStringList{"info:" + kNode + "初始化设备成功, 请等待30秒！"});
    EXPECT_EQ(sim.terminal(10001).initCount, 1);
}

// The window shows those lines while it waits.
TEST(TerminalWaitWindowShows, TheLinesOfTheWait)
{
    termconsole::TerminalWaitWindow window(nullptr);
    // The dialog is made by the first notice, so an operation that meets a free terminal shows no
    // waiting window.
    EXPECT_EQ(window.dialog(), nullptr);
    window.wait().notice(
        {QStringLiteral("D001[127.0.0.11]正被其他程序使用，等待其完成（最多120秒）……"), QStringLiteral("占用者：canteen-svc")});
    ASSERT_NE(window.dialog(), nullptr);
    EXPECT_TRUE(window.dialog()->isVisible());
    EXPECT_TRUE(window.dialog()->labelText().contains(QStringLiteral("占用者：canteen-svc")));
    window.close();
    // After close() the pointer is null again; a dialog pointer taken earlier must not be used
    // past this point.
    EXPECT_EQ(window.dialog(), nullptr);
}

// A node whose terminal was taken out of the registry meanwhile: the
// message names the node's terminal, and nothing is opened.
TEST_F(Initialisation, TerminalGoneFromTheRegistryIsNamed)
{
    // Only the registry row goes; the simulated terminal still runs and would answer. The
    // unchanged count and the four held records show that it was not approached.
    db().execute("Delete From cyDevice Where DeviceNO = 'D001'");
    EXPECT_EQ(run(), QStringList({"error:" + kNode + " 通信失败！\n原因：设备管理中已没有此设备！"}));
    EXPECT_EQ(sim.terminal(10001).initCount, 0);
    EXPECT_EQ(sim.terminal(10001).held.size(), 4);
    EXPECT_FALSE(DriverLibraryLoaded());
}

// A stored password the terminal cannot take is told before the question
// and the code; the terminal is not opened.
TEST_F(Initialisation, UnusablePasswordIsToldBeforeAnything)
{
    setParam("SYSMM", QString::fromLatin1(QStringLiteral("密码密码密码").toUtf8().toBase64()));
    EXPECT_EQ(run(), QStringList{"error:" + kUnusablePasswordRunText});
    EXPECT_FALSE(termconsole::StartInitialisation(db(), "D001", kNode));
    // run() reports through its callback and not through the prompter, so this single record comes
    // from StartInitialisation. That it is the only one also shows that the confirming question
    // was not asked.
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records().first().kind, ui::MessageKind::Error);
    EXPECT_EQ(prompter.records().first().text, kUnusablePasswordRunText);
    EXPECT_TRUE(runner.windows().isEmpty());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(sim.terminal(10001).initCount, 0);
    EXPECT_EQ(sim.terminal(10001).held.size(), 4);
}

TEST_F(Initialisation, AskedAndGuardedFromTheWindow)
{
    EXPECT_FALSE(termconsole::StartInitialisation(db(), "", "所有设备"));
    EXPECT_EQ(prompter.texts(), QStringList({"请先选择要初始化的设备！"}));

    prompter.clear();
    prompter.answer(ui::Answer::No);
    // No window is scripted here: after a "no" the code must not be asked for.
    EXPECT_FALSE(termconsole::StartInitialisation(db(), "D001", kNode));
    EXPECT_EQ(prompter.texts(), QStringList({"确认要初始化[D001]餐饮机{一楼}吗？"}));

    prompter.clear();
    prompter.answer(ui::Answer::Yes);
    runner.then([](QWidget& w) {
        auto& ask = dynamic_cast<common::TForm_Ask&>(w);
        // One character short of the accepted code, so a comparison by prefix would be noticed.
        ask.Edit1->setText("ZKVRT846");
        ask.accept();
    });
    EXPECT_FALSE(termconsole::StartInitialisation(db(), "D001", kNode));
    EXPECT_EQ(sim.terminal(10001).initCount, 0);
    // Neither the refusals nor the wrong code made a single driver call; the password and version
    // requests come only after the code is accepted.
    EXPECT_TRUE(calls.isEmpty());

    prompter.clear();
    prompter.answer(ui::Answer::Yes);
    runner.then([](QWidget& w) {
        auto& ask = dynamic_cast<common::TForm_Ask&>(w);
        ask.Edit1->setText("ZKVRT8461");
        ask.accept();
    });
    EXPECT_TRUE(termconsole::StartInitialisation(db(), "D001", kNode));
    EXPECT_EQ(prompter.texts().last(), kNode + "初始化设备成功, 请等待30秒！");
    EXPECT_EQ(sim.terminal(10001).initCount, 1);
    EXPECT_TRUE(sim.terminal(10001).held.isEmpty());
}

} // namespace

namespace {

// The progress dialog is shared by the whole process and outlives a run. It is freed before and
// after each test, or a test would find the lines of the one before it.
class ParameterWindow : public ::testing::Test, public ParamsEnv {
protected:
    void SetUp() override
    {
        common::FreeWaitDialog();
        start({{10001, "RK730", host(11), 0, "餐饮机", ""},
               {10002, "RK840", host(12), 0, "餐饮机", ""},
               {10003, "K960", host(13), 0, "餐饮机", ""}});
    }
    void TearDown() override { common::FreeWaitDialog(); }
};

TEST_F(ParameterWindow, ProgressDialogAfterARun)
{
    ParamSyncOutcome outcome = termconsole::StartParameterSync(db(), nullptr);
    EXPECT_EQ(outcome.synced, 3);
    common::TfrmWait* dialog = common::ExistingWaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "同步设备参数");
    EXPECT_EQ(dialog->operationText(), "同步参数操作结束, 结果如下：");
    EXPECT_EQ(dialog->lines().first(), "共3台餐饮设备");
    EXPECT_EQ(dialog->lines().last(), "同步操作结束");
    EXPECT_TRUE(dialog->isCloseEnabled());
    EXPECT_TRUE(prompter.texts().isEmpty());
    shot(*dialog, "progress-success");

    // The refusal is placed on the second of three terminals, so the test can tell a stopped run
    // from one that skips the terminal and goes on: the third must not even be announced.
    sim.injectFault(10002, {sim::FaultKind::RefuseOperation, "SetDevXeInfo", 0, sim::GarbageKind::BadDate, 1});
    outcome = termconsole::StartParameterSync(db(), nullptr);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(common::ExistingWaitDialog(), dialog); // reused
    EXPECT_TRUE(dialog->lines().contains(net("127.0.0.12[10002]同步限额参数失败...")));
    EXPECT_FALSE(dialog->lines().contains(net("正在同步127.0.0.13机号[10003]餐饮设备...")));
    shot(*dialog, "progress-refused");

    // A refused table: the error box, and the dialog keeps the last run's lines.
    const QStringList before = dialog->lines();
    // With one card class gone the limit table is refused as a whole, before any terminal is dealt
    // with and before the dialog is touched.
    db().execute("Delete From cyCardClass Where ClassNO = 1");
    outcome = termconsole::StartParameterSync(db(), nullptr);
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records().first().kind, ui::MessageKind::Error);
    EXPECT_EQ(prompter.records().first().text, "卡类限额表存在严重错误！");
    EXPECT_EQ(dialog->lines(), before);
}

} // namespace

namespace {

// The administration window starts these operations through its buttons and
// pop-up menu.
class ConsoleWiring : public ::testing::Test, public ParamsEnv {
protected:
    void SetUp() override
    {
        common::FreeWaitDialog();
        domain::SetDbKind(1); // as the site's settings give it
        start({{10001, "RK730", host(11), 0, "餐饮机", ""}, {10002, "RK840", host(12), 0, "餐饮机", ""}});
        // The tree is built from this chain: the device points to area P001, and the area to
        // organisation G001. One organisation gives the single root that select() relies on, and
        // the area name appears in the node text.
        db().execute("insert into cyJG(JGBh, JGName) values('G001', '第一食堂')");
        db().execute("insert into cyQiYu(QYNO, QyName, JGNO) values('P001', '一楼', 'G001')");
        db().execute("update cyDevice set PZNO = 'P001'");
        window = std::make_unique<Tfrm_TermConsole>();
        window->attachConnection(&db());
        window->show();
        // A fatal failure here keeps the test body from running, where topLevelItem(0) would be
        // null.
        ASSERT_EQ(window->tree()->topLevelItemCount(), 1) << prompter.texts().join('|').toStdString();
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so without this the window would outlive the
        // runner and its guard, which are declared after it.
        window.reset();
        common::FreeWaitDialog();
    }
    // Looks only at the direct children of the root. An unknown number leaves the current
    // selection as it was, without a failure.
    void select(const QString& deviceNo)
    {
        QTreeWidgetItem* root = window->tree()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (Tfrm_TermConsole::nodeDeviceNo(root->child(i)) == deviceNo)
                window->tree()->setCurrentItem(root->child(i));
    }
    void typeCode(const QString& code)
    {
        // The code is captured by value because the callback runs later, after typeCode has
        // returned and its argument may be gone.
        runner.then([code](QWidget& w) {
            auto& ask = dynamic_cast<common::TForm_Ask&>(w);
            ask.Edit1->setText(code);
            ask.accept();
        });
    }
    std::unique_ptr<Tfrm_TermConsole> window;
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner runnerGuard{runner};
};

TEST_F(ConsoleWiring, ButtonsAndMenuStartTheOperations)
{
    window->btnParamClick();
    common::TfrmWait* dialog = common::ExistingWaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->lines(), net(QStringList({"共2台餐饮设备", "正在同步127.0.0.11机号[10001]餐饮设备...",
                                                "127.0.0.11[10001]同步设备参数成功！", "正在同步127.0.0.12机号[10002]餐饮设备...",
                                                "127.0.0.12[10002]同步设备参数成功！", "同步操作结束"})));
    EXPECT_TRUE(window->timer()->isActive());
    // One limit row for each of the eight card classes, read from the terminal itself: the success
    // line alone would not prove that the data arrived.
    EXPECT_EQ(held(10002).limits.size(), 8);

    // "单机同步参数" on D002 only.
    select("D002");
    prompter.answer(ui::Answer::Yes);
    window->miParamClick();
    EXPECT_EQ(dialog->lines().first(), "共1台餐饮设备");
    // The choice of a single machine is back at 0 after the run, so it does not carry over to the
    // next operation.
    EXPECT_EQ(window->selectedMachine(), 0);

    // "单机初始化" behind the question and the administrator code.
    select("D001");
    prompter.clear();
    prompter.answer(ui::Answer::Yes);
    typeCode("ZKVRT8461");
    window->miInitClick();
    EXPECT_EQ(sim.terminal(10001).initCount, 1);
    EXPECT_EQ(prompter.texts(),
              QStringList({"确认要初始化[D001]餐饮机{一楼}吗？", "[D001]餐饮机{一楼}初始化设备成功, 请等待30秒！"}));

    // "初始化设备" on the root: refused before any question.
    window->tree()->setCurrentItem(window->tree()->topLevelItem(0));
    prompter.clear();
    window->btnInitClick();
    EXPECT_EQ(prompter.texts(), QStringList({"请先选择要初始化的设备！"}));

    // "采集历史数据": the code, then the dialog.
    typeCode("ZKVRT8461");
    runner.then([](QWidget& w) { EXPECT_EQ(w.objectName(), "frmGatherHisDate"); });
    window->btnHistoryClick();
    EXPECT_EQ(runner.windows().last(), "frmGatherHisDate");
    // Every queued callback was used, so no expected window failed to open.
    EXPECT_EQ(runner.pending(), 0);
}

} // namespace
