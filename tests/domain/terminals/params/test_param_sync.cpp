#include <QFile>
#include <gtest/gtest.h>

#include "common/wait_dialog.h"
#include "domain/common/dbhelpers.h"
#include "domain/ledger/record_store.h"
#include "domain/terminals/param_sync.h"
#include "domain/terminals/terminal_run.h"
#include "params_fixture.h"
#include "platform/db/error.h"
#include "sim/termsim/params.h"
#include "termconsole/terminal_actions.h"
#include "tests/domain/terminals/gathering/job_runner.h"
#include "tests/domain/terminals/gathering/recording_sink.h"
#include "tests/support/golden.h"

using namespace canteen;
using namespace canteen::domain;
using namespace canteen::paramstest;
using canteen::storetest::RecordingSink;

namespace {

// The byte items of each operation, by position in its in-text.
int byteItem(const QString& op)
{
    if (op == "SetDevSysPwd" || op == "SetDevZkInfo" || op == "SetDevXeInfo")
        return 1;
    return op == "SetDevAutoDE" ? 2 : -1;
}

QString hexBytes(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex(' ').toUpper();
}

// The calls of one run as golden text: byte items unmasked, texts of the
// receipt as bytes, link operations by name only (their ports vary).
QByteArray goldenText(const QList<CallRecord>& calls)
{
    QByteArray out;
    for (const CallRecord& c : calls) {
        QStringList items;
        if (c.operation != "OpenComm" && c.operation != "CloseComm")
            for (std::size_t i = 0; i < c.items.size(); ++i) {
                const std::string& item = c.items[i];
                if (static_cast<int>(i) == byteItem(c.operation)) {
                    std::string raw;
                    items << (driver::decodeMaskedBytes(item, raw)
                                  ? hexBytes(raw)
                                  : QStringLiteral("not hex: ") + QString::fromLatin1(item.c_str()));
                } else if (c.operation == "SetDevPrtInfo" && i > 0)
                    items << hexBytes(item);
                else
                    items << QString::fromLatin1(item.c_str());
            }
        out += (c.operation + (items.isEmpty() ? QString() : QStringLiteral(" | ") + items.join(" | "))).toLatin1() + '\n';
    }
    return out;
}

class ParamSync : public ::testing::Test, public ParamsEnv {
protected:
    void startFamilies()
    {
        start(familyTerminals());
        // The K8 terminal works in XiaoCan mode and keeps its own fixed amount.
        db().execute("Update cyDevice Set XiaoCan = 1, AutoDE = 1 Where JH = 10002");
        db().execute("Update cyDevice Set CardClass = 3 Where JH = 10001");
        site.setConfig("cy_para", "PRINT_TITLE", QStringLiteral("欢迎光临"));
        site.setConfig("cy_para", "PRINT_END", QStringLiteral("谢谢惠顾"));
    }
    ParamSyncOutcome run(int machine = 0, GatherSink* into = nullptr)
    {
        ParamSyncOptions options;
        options.machine = machine;
        options.operatorName = QStringLiteral("管理员");
        return RunParameterSync(db(), into ? *into : sink, options);
    }
    RecordingSink sink;
};

// Each family's run, call by call with the bytes it sent, against the
// expected file (CANTEEN_UPDATE_GOLDEN=1 writes the files instead).
TEST_F(ParamSync, GoldenTablesPerFamily)
{
    startFamilies();
    const QList<QPair<int, QString>> cases = {{10001, "k7_consumption"}, {10002, "k8_840_xiaocan"}, {10003, "k256_receipt"},
                                              {10004, "z_family"},       {10005, "k6_meal_order"},  {10006, "w_model"}};
    const QString folder = QStringLiteral(CANTEEN_SOURCE_DIR "/tests/domain/terminals/params/golden/");
    for (const auto& [jh, name] : cases) {
        calls.clear();
        const ParamSyncOutcome outcome = run(jh);
        EXPECT_EQ(outcome.synced, 1) << name.toStdString() << ": " << sink.lines.join("\n").toStdString();
        const QByteArray got = goldenText(calls);
        testsupport::expectGolden(folder + name + ".hex", got, name.toStdString());
    }
}

TEST_F(ParamSync, TerminalsHoldTheSettingsTables)
{
    startFamilies();
    const ParamSyncOutcome outcome = run();
    EXPECT_EQ(outcome.synced, 6) << sink.lines.join("\n").toStdString();
    EXPECT_FALSE(outcome.anyFailed());

    // 22:00-02:00 gives (22:00, 24:00) and (00:00, 02:00), both with the
    // period's fixed amount; the first half carries the extra amount even
    // though the first terminal (RK730) is no "840" model.
    const sim::HeldParameters k7 = held(10001);
    ASSERT_EQ(k7.periods.size(), 6); // slots 1-5 and slot 0 (AutoDE not set)
    const sim::PeriodSlot night = k7.periods.value(4), morning = k7.periods.value(5);
    EXPECT_EQ(QList<int>({night.beginHour, night.beginMinute, night.endHour, night.endMinute}), QList<int>({22, 0, 24, 0}));
    EXPECT_EQ(QList<int>({morning.beginHour, morning.beginMinute, morning.endHour, morning.endMinute}), QList<int>({0, 0, 2, 0}));
    EXPECT_EQ(night.fixedAmount, 600);
    EXPECT_EQ(morning.fixedAmount, 600);
    EXPECT_EQ(night.extraAmount, 30);
    EXPECT_EQ(morning.extraAmount, 0);
    EXPECT_EQ(k7.periods.value(1).extraAmount, 0);
    EXPECT_EQ(k7.periods.value(0).fixedAmount, k7.periods.value(1).fixedAmount);

    // Discounts: ZK 0 -> 100, 8.5 -> 85; limits by class.
    EXPECT_EQ(k7.discounts, QVector<int>({100, 85, 93, 94, 95, 96, 97, 98}));
    ASSERT_EQ(k7.limits.size(), 8);
    EXPECT_EQ(k7.limits.value(2).maxOnce, 2000);
    EXPECT_EQ(k7.limits.value(2).dayOrCardMax, 6200); // DayTotal: the first terminal is not in XiaoCan mode
    EXPECT_EQ(k7.limits.value(3).cardMin, 100);
    EXPECT_EQ(k7.limits.value(8).cardMax, 50800);
    EXPECT_EQ(k7.limits.value(5).interval, 25);
    EXPECT_EQ(k7.limits.value(5).dayOnce, 7);
    EXPECT_EQ(k7.cardClass, 3);
    EXPECT_EQ(k7.password, QString::fromLatin1(kPassword));

    // The K8 terminal keeps its own slot 0 (AutoDE set) and takes XiaoCan.
    const sim::HeldParameters k8 = held(10002);
    EXPECT_FALSE(k8.periods.contains(0));
    EXPECT_TRUE(k8.xiaoCan);

    // Meal-order terminal: the meal-order windows and the key in the time text.
    const sim::HeldParameters meal = held(10005);
    EXPECT_TRUE(meal.mealOrderTerminal);
    EXPECT_EQ(meal.timeKey, "00 05 00");
    ASSERT_EQ(meal.mealOrders.size(), 5);
    EXPECT_EQ(meal.mealOrders.value(4).count, 3);
    EXPECT_EQ(meal.mealOrders.value(4).price, 600);
    EXPECT_EQ(meal.mealOrders.value(2).price, 1000);

    // Z family: no password, no fixed-amount slots, but classes, discounts and limits.
    const sim::HeldParameters z = held(10004);
    EXPECT_FALSE(z.passwordSet);
    EXPECT_TRUE(z.periods.isEmpty());
    EXPECT_EQ(z.limits.size(), 8);
    EXPECT_EQ(z.discounts.size(), 8);

    // The receipt texts reach the K256 in the ANSI code page.
    EXPECT_EQ(sim.terminal(10003).receiptTitle, QByteArray::fromHex("BBB6D3ADB9E2C1D9"));

    EXPECT_EQ(sink.lines.first(), "共6台餐饮设备");
    EXPECT_EQ(sink.lines.last(), "同步操作结束");
    EXPECT_EQ(sink.label, "同步参数操作结束, 结果如下：");
    EXPECT_EQ(sink.calls.count("end"), 1);
    const QStringList log = logRows();
    EXPECT_TRUE(log.contains(net("127.0.0.11,10001号机设置时间成功|管理员")));
    EXPECT_TRUE(log.contains(net("127.0.0.11,10001同步自动定额成功|管理员")));
    EXPECT_TRUE(log.contains(net("127.0.0.14,10004同步限额成功|管理员")));
    EXPECT_EQ(column("Select ParaValue From cyParam Where ParaName = 'PauseSvr'").value(0), "299");
}

TEST_F(ParamSync, OnlyFiveEntriesAreSent)
{
    start({{10001, "RK730", host(11), 0, "餐饮机", ""}});
    // Three periods: slots 4 and 5 carry zero bytes.
    setPeriods(kPeriods.mid(0, 3));
    run();
    sim::HeldParameters p = held(10001);
    EXPECT_EQ(sim.terminal(10001).autoDE.value(4), QByteArray(8, '\0'));
    EXPECT_EQ(sim.terminal(10001).autoDE.value(5), QByteArray(8, '\0'));
    EXPECT_EQ(p.periods.value(3).fixedAmount, 800);

    // Eight periods, two crossing midnight: ten entries, the first five sent.
    QList<PeriodFixture> many = kPeriods;
    many += {{"C005", "23:00", "01:00", 1.0, 0, "", "", 0, 0},
             {"C006", "02:10", "02:20", 1.5, 0, "", "", 0, 0},
             {"C007", "02:30", "02:40", 2.5, 0, "", "", 0, 0},
             {"C008", "02:50", "03:00", 3.5, 0, "", "", 0, 0}};
    setPeriods(many);
    calls.clear();
    EXPECT_EQ(run().synced, 1);
    p = held(10001);
    EXPECT_EQ(p.periods.value(5).endHour, 2); // slot 5 is the second half of 22:00-02:00
    EXPECT_EQ(operations().count("SetDevAutoDE"), 6);
}

TEST_F(ParamSync, TableProblemsSendNothingAndLeaveAnOlderDialogAlone)
{
    start({{10001, "RK730", host(11), 0, "餐饮机", ""}});
    // An older run's dialog, finished, with its lines.
    common::TfrmWait* older = common::WaitDialog();
    older->begin("同步设备时间", "同步时间操作结束, 结果如下：");
    older->addLine("同步时间操作结束。");
    older->finish();
    const QStringList olderLines = older->lines();

    setPeriods(ninePeriods());
    common::RunWaitDialogSink dialogSink(nullptr);
    ParamSyncOutcome outcome = run(0, &dialogSink);
    EXPECT_EQ(outcome.tableProblem, TableProblem::TooManyPeriods);
    EXPECT_EQ(TableProblemText(outcome.tableProblem), "自动定额最多只支持8个餐次时段！");
    EXPECT_FALSE(outcome.sinkOpened);
    EXPECT_EQ(dialogSink.dialog(), nullptr);
    EXPECT_EQ(older->lines(), olderLines);
    EXPECT_EQ(older->operationText(), "同步时间操作结束, 结果如下：");

    setPeriods(kPeriods);
    db().execute("Delete From cyCardClass Where ClassNO = 8");
    outcome = run(0, &dialogSink);
    EXPECT_EQ(outcome.tableProblem, TableProblem::CardClassCount);
    EXPECT_EQ(TableProblemText(outcome.tableProblem), "卡类限额表存在严重错误！");
    EXPECT_EQ(older->lines(), olderLines);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(column("Select ParaValue From cyParam Where ParaName = 'PauseSvr'").value(0), "299");

    // Without any dialog, a refused table creates none.
    common::FreeWaitDialog();
    common::RunWaitDialogSink fresh(nullptr);
    run(0, &fresh);
    EXPECT_EQ(common::ExistingWaitDialog(), nullptr);
}

// A stored password the terminals cannot take (an older version let six
// wide characters through; five characters; not Base64) is told before any
// terminal is touched, in the window and in the job, and the run can go on
// once a valid one is set.
TEST_F(ParamSync, UnusablePasswordIsToldBeforeAnyTerminal)
{
    start({{10001, "RK730", host(11), 0, "餐饮机", ""}});
    for (const QString& stored : {QString::fromLatin1(QStringLiteral("密码密码密码").toUtf8().toBase64()),
                                  QString::fromLatin1(QByteArray("12345").toBase64()), QStringLiteral("密码密码密码")}) {
        SCOPED_TRACE(stored.toStdString());
        setParam("SYSMM", stored);
        sink = RecordingSink();
        const ParamSyncOutcome outcome = run();
        EXPECT_EQ(outcome.tableProblem, TableProblem::UnusablePassword);
        EXPECT_TRUE(outcome.anyFailed());
        EXPECT_EQ(TableProblemText(outcome.tableProblem), kUnusablePasswordRunText);
        EXPECT_TRUE(sink.calls.isEmpty());
        EXPECT_TRUE(sink.lines.isEmpty());
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_EQ(column("Select ParaValue From cyParam Where ParaName = 'PauseSvr'").value(0), "299");
    }

    // From the window: the text in an error box, no progress dialog.
    common::FreeWaitDialog();
    prompter.clear();
    termconsole::StartParameterSync(db(), nullptr);
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records().first().kind, ui::MessageKind::Error);
    EXPECT_EQ(prompter.records().first().text, kUnusablePasswordRunText);
    EXPECT_EQ(common::ExistingWaitDialog(), nullptr);
    EXPECT_TRUE(calls.isEmpty());

#ifdef CANTEEN_JOB_PROGRAM
    QStringList out;
    QString err;
    EXPECT_EQ(storetest::runJob(site.folder(), {"params"}, &out, &err), 1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.contains(QStringLiteral("已保存的安全密码无效"))) << err.toStdString();
#endif

    setParam("SYSMM", QString::fromLatin1(kPassword.toBase64()));
    const ParamSyncOutcome after = run();
    EXPECT_EQ(after.tableProblem, TableProblem::None);
    EXPECT_EQ(after.synced, 1);
    EXPECT_EQ(held(10001).password, QString::fromLatin1(kPassword));
}

// A refused step ends the whole run after "CloseComm"; a terminal that
// cannot be reached, refuses the time or gives no version does not.
TEST_F(ParamSync, StopRules)
{
    addDevice("D009", 10009, "RK730", host(19), 9); // first, and nobody listens
    start({{10001, "RK730", host(11), 0, "餐饮机", ""},
           {10002, "RK730", host(12), 0, "餐饮机", ""},
           {10003, "RK730", host(13), 0, "餐饮机", ""}});

    struct Case {
        const char* operation; // refused on terminal 10002
        bool stops;
        const char* line;
    };
    const Case cases[] = {
        {"SetDevSysPwd", true, "127.0.0.12[10002]设置安全密码失败..."}, // first: later runs find the password set
        {"SetDevTime", false, "127.0.0.12[10002]设置时间失败..."},
        {"GetDevVer", false, "127.0.0.12[10002]同步设备参数失败！"},
        {"SetDevXiaoCan", true, "127.0.0.12[10002]同步消餐模式失败..."},
        {"SetDevCardClass", true, "127.0.0.12[10002]同步设备卡类失败..."},
        {"SetDevZkInfo", true, "127.0.0.12[10002]同步折扣失败..."},
        {"SetDevAutoDE", true, "127.0.0.12[10002]同步自动定额失败..."},
        {"SetDevXeInfo", true, "127.0.0.12[10002]同步限额参数失败..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        sim.clearFaults(10002);
        sim.injectFault(10002, {sim::FaultKind::RefuseOperation, c.operation, 0, sim::GarbageKind::BadDate, 1});
        calls.clear();
        const ParamSyncOutcome outcome = run();
        EXPECT_EQ(outcome.unreachable, 1);
        EXPECT_TRUE(sink.lines.contains(net("127.0.0.19[10009]通信失败..."))) << sink.lines.join("\n").toStdString();
        EXPECT_TRUE(sink.lines.contains(net(c.line))) << sink.lines.join("\n").toStdString();
        EXPECT_EQ(outcome.stopped, c.stops);
        EXPECT_EQ(sink.lines.contains(net("正在同步127.0.0.13机号[10003]餐饮设备...")), !c.stops);
        EXPECT_EQ(sink.lines.contains(net("127.0.0.12[10002]同步设备参数失败！")), !c.stops);
        EXPECT_EQ(sink.lines.last(), "同步操作结束");
        // The refused terminal's link is closed before the run ends.
        const QStringList ops = operations();
        const int refused = ops.lastIndexOf(c.operation);
        ASSERT_GE(refused, 0);
        EXPECT_EQ(ops.indexOf("CloseComm", refused) >= 0, true);
        if (c.stops) {
            EXPECT_EQ(ops.last(), "CloseComm");
        }
    }
    EXPECT_TRUE(logRows().contains(net("127.0.0.19,10009通信失败|管理员")));
}

// Table bytes equal to the drivers' mask (0x6B): a day limit of 275.00 is
// 27500 = 0x6B6C, a fixed amount or a limit per payment of 1.07 is 0x006B.
// Every terminal receives them as they are, and its payments keep to them.
TEST_F(ParamSync, BytesEqualToTheMaskReachEveryTerminal)
{
    startFamilies();
    db().execute("Update cyDevice Set CardClass = 255"); // every class on every terminal
    db().execute("Update cyCardClass Set DayTotal = 275.00, MaxJeOnce = 300.00, ZK = 0 Where ClassNO = 5");
    db().execute("Update cyCardClass Set MaxJeOnce = 1.07, ZK = 0 Where ClassNO = 4");
    db().execute("Update cyCanCi Set AutoDE = 1.07 Where XH = 'C001'");
    const ParamSyncOutcome outcome = run();
    EXPECT_EQ(outcome.synced, 6) << sink.lines.join("\n").toStdString();
    EXPECT_FALSE(outcome.stopped);
    EXPECT_FALSE(outcome.anyFailed());

    // Every terminal that takes limits holds them (the W model takes only the password).
    for (int jh : {10001, 10002, 10003, 10004, 10005}) {
        SCOPED_TRACE(jh);
        const sim::HeldParameters p = held(jh);
        EXPECT_EQ(p.limits.value(5).dayOrCardMax, 27500);
        EXPECT_EQ(p.limits.value(4).maxOnce, 107);
        EXPECT_EQ(p.limits.size(), 8);
    }
    EXPECT_EQ(held(10001).periods.value(1).fixedAmount, 107);
    EXPECT_EQ(held(10003).periods.value(1).fixedAmount, 107);
    EXPECT_EQ(held(10006).password, QString::fromLatin1(kPassword));

    // The payments of every terminal that keeps a day amount (the K8 works
    // in XiaoCan mode, where bytes 4-7 are the card maximum).
    struct Case {
        qint64 card;
        int classNo;
        qint64 amount;
        QTime at;
        sim::PaymentVerdict verdict;
        qint64 charged;
    };
    using V = sim::PaymentVerdict;
    const Case cases[] = {
        {40001, 5, 27501, QTime(12, 0), V::OverDayLimit, 0}, {40002, 5, 27499, QTime(12, 0), V::Accepted, 27499},
        {40002, 5, 2, QTime(12, 30), V::OverDayLimit, 0}, // 275.01 in the day
        {40002, 5, 1, QTime(12, 31), V::Accepted, 1},     // 275.00
        {40003, 4, 108, QTime(12, 0), V::OverOnceLimit, 0},  {40004, 4, 107, QTime(12, 0), V::Accepted, 107},
    };
    for (int jh : {10001, 10003, 10004, 10005}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("terminal %1 card %2 amount %3").arg(jh).arg(c.card).arg(c.amount).toStdString());
            sim::Payment p;
            p.card = c.card;
            p.classNo = c.classNo;
            p.amount = c.amount;
            p.balance = 50000;
            p.when = QDateTime(QDate(2026, 3, 14), c.at);
            const sim::PaymentResult r = sim::playPayment(sim, jh, p);
            EXPECT_EQ(r.verdict, c.verdict);
            EXPECT_EQ(r.charged, c.charged);
        }
    }
    // Breakfast's fixed amount of 1.07 replaces what is keyed in.
    for (int jh : {10001, 10003}) {
        sim::Payment p;
        p.card = 40005;
        p.amount = 500;
        p.balance = 50000;
        p.when = QDateTime(QDate(2026, 3, 14), QTime(7, 0));
        const sim::PaymentResult r = sim::playPayment(sim, jh, p);
        EXPECT_EQ(r.verdict, sim::PaymentVerdict::Accepted) << jh;
        EXPECT_EQ(r.charged, 107) << jh;
    }
}

TEST_F(ParamSync, PausedTerminalsAndPassedOverNumbers)
{
    start({{10001, "RK730", host(11), 0, "餐饮机", ""}});
    db().execute("Update cyDevice Set PauseUse = 1 Where JH = 10001");
    addDevice("D007", 65021, "RK730", host(17), 9, "发卡机");
    addDevice("D008", 12, "RK730", host(18), 9, "补助机");
    const ParamSyncOutcome outcome = run();
    EXPECT_EQ(outcome.selected, 2); // the subsidy terminal below 255 is not selected
    EXPECT_EQ(sink.lines, QStringList({"共2台餐饮设备", net("正在同步127.0.0.11机号[10001]餐饮设备..."),
                                       net("因设备127.0.0.11[10001]已被暂停使用，系统跳过此设备的参数同步！"), "同步操作结束"}));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(run(4242).sinkOpened);
}

// The K family is asked for its password first: the same one is kept; a
// different one empties the terminal's blacklist, which cyBlackCard then
// sends again.
TEST_F(ParamSync, SecurityPasswordOfTheKFamily)
{
    start({{10001, "RK730", host(11), 0, "餐饮机", ""}});
    db().execute("Insert Into cyBlackCard(kh, jh, state) Values(501, 10001, 0)");
    db().execute("Insert Into cyBlackCard(kh, jh, state) Values(502, 10001, 2)");
    db().execute("Insert Into cyBlackCard(kh, jh, state) Values(503, 10009, 0)");
    run();
    const qint64 sleptFirst = clock.sleptMilliseconds();
    QStringList ops = operations();
    EXPECT_EQ(ops.mid(ops.indexOf("GetDevInfo"), 6),
              QStringList({"GetDevInfo", "GetDevPwd", "MoveDevFirst", "EmptyDevBlack", "SetDevSysPwd", "SetDevXiaoCan"}));
    EXPECT_EQ(column("select kh from cyBlackCard order by kh"), QStringList({"501", "503"}));
    EXPECT_EQ(column("select state from cyBlackCard order by kh"), QStringList({"1", "0"}));

    calls.clear();
    run();
    ops = operations();
    EXPECT_FALSE(ops.contains("EmptyDevBlack"));
    EXPECT_FALSE(ops.contains("SetDevSysPwd"));
    EXPECT_EQ(sim.terminal(10001).emptyBlackCount, 1);
    // The first run waited 2000 ms more, after emptying the blacklist.
    EXPECT_EQ(sleptFirst - (clock.sleptMilliseconds() - sleptFirst), 2000);
}

// The terminal decides alone: what it now holds is what the payment meets.
TEST_F(ParamSync, PaymentsFollowTheSynchronisedTables)
{
    start({{10001, "RK730", host(11), 0, "餐饮机", ""}});
    run();
    auto pay = [&](qint64 card, int classNo, qint64 amount, const QTime& at) {
        sim::Payment p;
        p.card = card;
        p.classNo = classNo;
        p.amount = amount;
        p.balance = 5000; // within every class's CardJeMax
        p.when = QDateTime(QDate(2026, 3, 14), at);
        return sim::playPayment(sim, 10001, p);
    };
    // Lunch has no fixed amount: class 2 pays 85 % of what is keyed in, at
    // most its MaxJeOnce of 20.00.
    sim::PaymentResult r = pay(10010, 2, 2000, QTime(12, 0));
    EXPECT_EQ(r.verdict, sim::PaymentVerdict::Accepted);
    EXPECT_EQ(r.charged, 1700);
    r = pay(10010, 2, 3000, QTime(12, 0));
    EXPECT_EQ(r.verdict, sim::PaymentVerdict::OverOnceLimit);
    // 23:30 lies in 22:00-02:00: the period's fixed amount.
    r = pay(10011, 2, 100, QTime(23, 30));
    EXPECT_EQ(r.verdict, sim::PaymentVerdict::Accepted);
    EXPECT_EQ(r.charged, 600);
    EXPECT_EQ(r.period, 4);
    EXPECT_EQ(pay(10011, 1, 100, QTime(1, 15)).charged, 600);
    EXPECT_EQ(pay(10011, 1, 100, QTime(3, 0)).verdict, sim::PaymentVerdict::OutsidePeriods);
    // A class the terminal does not take (CardClass 255 takes all: narrow it).
    db().execute("Update cyDevice Set CardClass = 1 Where JH = 10001");
    run();
    EXPECT_EQ(pay(10012, 2, 100, QTime(12, 0)).verdict, sim::PaymentVerdict::ClassRefused);
    EXPECT_EQ(pay(10012, 1, 100, QTime(12, 0)).verdict, sim::PaymentVerdict::Accepted);

    // A blacklisted card is refused, whatever else holds.
    {
        TerminalLink link(DriverPathForModel("RK730"), host(11), sim.port(10001));
        ASSERT_TRUE(link.call("AddDevBlackCard", {"10001", "10013"}));
        link.close();
    }
    EXPECT_EQ(pay(10013, 1, 100, QTime(12, 0)).verdict, sim::PaymentVerdict::Blacklisted);

    // The limits per day and the balance a card must keep: class 1 pays at
    // most 3 times a day, class 2 at most 62.00 a day, class 3 keeps 1.00.
    // Each payment a quarter of an hour after the one before: more than
    // any of these classes' minutes between two payments.
    db().execute("Update cyDevice Set CardClass = 255 Where JH = 10001");
    run();
    QDateTime lunch(QDate(2026, 3, 15), QTime(11, 0));
    auto payWith = [&](qint64 card, int classNo, qint64 amount, qint64 balance) {
        sim::Payment p;
        p.card = card;
        p.classNo = classNo;
        p.amount = amount;
        p.balance = balance;
        lunch = lunch.addSecs(15 * 60);
        p.when = lunch;
        return sim::playPayment(sim, 10001, p).verdict;
    };
    EXPECT_EQ(payWith(20001, 1, 100, 5000), sim::PaymentVerdict::Accepted);
    EXPECT_EQ(payWith(20001, 1, 100, 4900), sim::PaymentVerdict::Accepted);
    EXPECT_EQ(payWith(20001, 1, 100, 4800), sim::PaymentVerdict::Accepted);
    EXPECT_EQ(payWith(20001, 1, 100, 4700), sim::PaymentVerdict::DayCountReached);
    EXPECT_EQ(payWith(20002, 2, 2000, 9000), sim::PaymentVerdict::Accepted); // 17.00 each
    EXPECT_EQ(payWith(20002, 2, 2000, 9000), sim::PaymentVerdict::Accepted);
    EXPECT_EQ(payWith(20002, 2, 2000, 9000), sim::PaymentVerdict::Accepted); // 51.00 today
    EXPECT_EQ(payWith(20002, 2, 2000, 9000), sim::PaymentVerdict::OverDayLimit);
    EXPECT_EQ(payWith(20003, 3, 100, 150), sim::PaymentVerdict::BelowCardMinimum);
    EXPECT_EQ(payWith(20003, 3, 100, 250), sim::PaymentVerdict::Accepted);

    // Accepted payments are records on the terminal, gathered like any other.
    EXPECT_EQ(sim.terminal(10001).held.size(), 11);
    EXPECT_EQ(sim.terminal(10001).held.first().text.mid(23, 8), "00001700");
    EXPECT_EQ(sim.control("pay 10001 10014 1 100 5000 2026-03-14T23:30:00"), "OK accepted charged 600 period 4");
    EXPECT_TRUE(sim.control("params 10001").contains("period 4 22:00-24:00 extra 0.30 fixed 6.00"));
}

// The balance a card may hold (CardJeMax) and the minutes between two of its
// payments (xfjg) are the terminal's: what the last run sent, not what the
// settings say now.
TEST_F(ParamSync, PaymentsFollowTheCardMaximumAndTheIntervalSent)
{
    start({{10001, "RK730", host(11), 0, "餐饮机", ""}});
    run();
    struct Case {
        qint64 card;
        int classNo;
        qint64 balance; // hundredths, before the payment
        QTime at;
        sim::PaymentVerdict verdict;
    };
    auto play = [&](const QList<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("card %1 at %2").arg(c.card).arg(c.at.toString()).toStdString());
            sim::Payment p;
            p.card = c.card;
            p.classNo = c.classNo;
            p.amount = 100;
            p.balance = c.balance;
            p.when = QDateTime(QDate(2026, 3, 14), c.at);
            EXPECT_EQ(sim::playPayment(sim, 10001, p).verdict, c.verdict);
        }
    };
    using V = sim::PaymentVerdict;
    // Class 1: at most 501.00 on the card, 5 minutes apart; class 2: 502.00, 10 minutes.
    play({
        {30001, 1, 50101, QTime(12, 0), V::OverCardMaximum},
        {30001, 1, 50100, QTime(12, 0), V::Accepted},
        {30001, 1, 50000, QTime(12, 4), V::IntervalNotReached},
        {30001, 1, 50000, QTime(12, 5), V::Accepted},
        {30002, 2, 50200, QTime(12, 1), V::Accepted}, // another card: its own interval
        {30002, 2, 50100, QTime(12, 10), V::IntervalNotReached},
        {30002, 2, 50100, QTime(12, 11), V::Accepted},
        {30002, 2, 50201, QTime(12, 30), V::OverCardMaximum},
    });
    // Changed settings mean nothing to the terminal until they are sent.
    db().execute("Update cyCardClass Set xfjg = 0, CardJeMax = 1000 Where ClassNO = 2");
    play({{30003, 2, 90000, QTime(13, 0), V::OverCardMaximum}, {30002, 2, 50000, QTime(12, 12), V::IntervalNotReached}});
    run();
    play({{30003, 2, 90000, QTime(13, 0), V::Accepted},
          {30002, 2, 50000, QTime(12, 12), V::Accepted},
          {30002, 2, 100001, QTime(12, 12), V::OverCardMaximum},
          {30001, 1, 50000, QTime(12, 6), V::IntervalNotReached}}); // class 1 unchanged
    // The simulator's control command says the same.
    EXPECT_EQ(sim.control("pay 10001 30001 1 100 50101 2026-03-14T12:30:00"), "OK over-card-maximum charged 0 period 2");
    EXPECT_EQ(sim.control("pay 10001 30001 1 100 50000 2026-03-14T12:07:00"), "OK interval-not-reached charged 0 period 2");
}

#ifdef CANTEEN_JOB_PROGRAM
// canteen-job params: the same run for a schedule, its lines on standard output.
TEST_F(ParamSync, JobRunsTheSameCode)
{
    startFamilies();
    auto runJob = [&](const QStringList& args, QStringList* out, QString* err = nullptr) {
        return storetest::runJob(site.folder(), QStringList{"params"} + args, out, err);
    };
    QStringList out;
    EXPECT_EQ(runJob({"--jh", "10004"}, &out), 0);
    EXPECT_EQ(out, QStringList({"共1台餐饮设备", net("正在同步127.0.0.14机号[10004]餐饮设备..."),
                                net("127.0.0.14[10004]同步设备参数成功！"), "同步操作结束"}));
    EXPECT_EQ(held(10004).limits.value(2).maxOnce, 2000);
    EXPECT_TRUE(logRows().contains(net("127.0.0.14,10004同步限额成功|同步设备参数")));

    EXPECT_EQ(runJob({}, &out), 0);
    EXPECT_EQ(out.size(), 1 + 6 * 2 + 1);
    EXPECT_EQ(held(10001).password, QString::fromLatin1(kPassword));

    sim.injectFault(10001, {sim::FaultKind::RefuseOperation, "SetDevZkInfo", 0, sim::GarbageKind::BadDate, 1});
    EXPECT_EQ(runJob({}, &out), 1);
    EXPECT_EQ(out.value(out.size() - 2), net("127.0.0.11[10001]同步折扣失败..."));

    QString err;
    setPeriods(ninePeriods());
    EXPECT_EQ(runJob({}, &out, &err), 1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.contains("自动定额最多只支持8个餐次时段！")) << err.toStdString();
    setPeriods(kPeriods);
    EXPECT_EQ(runJob({"--jh", "4242"}, &out, &err), 3);
}
#endif

} // namespace
