// The terminal registry: its rules on their own and the window driven
// through its navigator, with the database checked after every save.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include "common/wait_dialog.h"
#include "domain/common/dbhelpers.h"
#include "domain/terminals/terminal_registry.h"
#include "termconsole/console/console_hooks.h"
#include "termconsole/crform/record_panel.h"
#include "termconsole/main_window.h"
#include "termconsole/registry/registry_window.h"
#include "termconsole/settings/card_class_page.h"
#include "termconsole/settings/location_page.h"
#include "termconsole/settings/meal_order_page.h"
#include "termconsole/settings/meal_page.h"
#include "termconsole/settings/other_page.h"
#include "termconsole/settings/set_meal_page.h"
#include "termconsole/settings/settings_window.h"
#include "termconsole/window_hooks.h"
#include "termconsole_fixture.h"

using namespace canteen;
using namespace canteen::termconsole;
using namespace canteen::domain;
using canteen::termconsole::test::TermConsoleTest;

namespace {

// ---- rules on their own ----------------------------------------------------------------

TEST(RegistryRules, AddressCheck)
{
    // The rows fix the rule: four parts of at most 255, no leading zeros, no blanks around them,
    // and neither the first nor the last part 0. A 0 in the middle is fine, as in 10.0.0.1.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.1.10", true},   {"192.168.0.5", true},   {"10.0.0.1", true},    {"1.0.0.1", true},    {"0.1.2.3", false},
        {"192.168.1.0", false},   {"192.168.01.5", false}, {"192.168.1.", false}, {"1.2.3.4.5", false}, {"", false},
        {"COM1", false},          {"256.1.1.1", false},    {"1..2.3", false},     {"1.2.3.256", false}, {"1234.1.1.1", false},
        {"192.168.1.10 ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidTerminalAddress(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(RegistryRules, DriverModelFollowsTheSeries)
{
    // The series can change the answer for the same model: W715 keeps its name in series 1 and
    // becomes WK730 in series 2, while K290 becomes K256 in series 1 and keeps its name in series
    // 2.
    const struct {
        const char* model;
        const char* series;
        const char* driver;
    } cases[] = {
        {"K290", "1", "K256"},  {"RK730", "1", "RK730"}, {"W715", "1", "W715"},  {"W715", "2", "WK730"},
        {"K731", "2", "RK730"}, {"W725", "2", "WK840"},  {"K741", "2", "RK840"}, {"K745", "2", "DK840"},
        {"K743", "2", "DN840"}, {"K256", "2", "K256"},   {"WT08", "2", "WT08"},  {"K290", "2", "K290"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriverModel(QString::fromLatin1(c.model), QString::fromLatin1(c.series)), QString::fromLatin1(c.driver))
            << c.model << " series " << c.series;
}

TEST(RegistryRules, ModelChoiceDefaultsAndValuesThatFit)
{
    // The texts are changed in place. Number 7 does not fit a network model and gives way to
    // 10001; the empty address and the keys not there yet get their defaults.
    RowTexts network{{"IP", ""}, {"JH", "7"}};
    ApplyModelChoice(network, QStringLiteral("RK730"));
    EXPECT_EQ(network.value("JH"), "10001");
    EXPECT_EQ(network.value("IP"), "192.168.1.10");
    EXPECT_EQ(network.value("Port"), "8090");
    EXPECT_EQ(network.value("CardClass"), "255");
    EXPECT_EQ(network.value("PauseUse"), "0");

    // The other direction: a network address does not fit a serial model, so it is replaced by
    // COM1, with number 1 and speed 19200 beside it.
    RowTexts serial{{"IP", "192.168.1.10"}};
    ApplyModelChoice(serial, QStringLiteral("K256"));
    EXPECT_EQ(serial.value("JH"), "1");
    EXPECT_EQ(serial.value("IP"), "COM1");
    EXPECT_EQ(serial.value("Port"), "19200");

    // Values that already fit the family stay.
    RowTexts keepsNetwork{{"IP", "10.0.0.5"}, {"JH", "10007"}, {"Port", "9000"}};
    ApplyModelChoice(keepsNetwork, QStringLiteral("DN840"));
    EXPECT_EQ(keepsNetwork.value("IP"), "10.0.0.5");
    EXPECT_EQ(keepsNetwork.value("JH"), "10007");
    RowTexts keepsSerial{{"IP", "COM3"}, {"JH", "4"}};
    ApplyModelChoice(keepsSerial, QStringLiteral("K256"));
    EXPECT_EQ(keepsSerial.value("IP"), "COM3");
    EXPECT_EQ(keepsSerial.value("JH"), "4");
}

TEST(RegistryRules, CardClassBitsRoundTrip)
{
    // Box i stands for the bit worth 2^i, so the first and the last box give 1 + 128 = 129.
    // Likewise 4 below is the third box alone, and 255 is all eight.
    EXPECT_EQ(CardClassBits({true, false, false, false, false, false, false, true}), 129);
    EXPECT_EQ(CardClassBits(CardClassBoxes(255)), 255);
    EXPECT_EQ(CardClassBoxes(4), (QList<bool>{false, false, true, false, false, false, false, false}));
}

// ---- the window --------------------------------------------------------------------------

class RegistryTest : public TermConsoleTest {
protected:
    // The query is opened here, so rows a test adds by SQL beforehand are in the window from the
    // start; rows added later need Panel->refresh().
    std::unique_ptr<TfrmZdSet> open()
    {
        auto w = std::make_unique<TfrmZdSet>();
        w->attachConnection(&site.db());
        w->openQuery();
        return w;
    }
    static void choose(QComboBox* box, const QString& text)
    {
        const int i = box->findText(text);
        // findText gives -1 for a missing entry, and setting that index would just clear the box.
        // The assertion leaves only this helper, so the calling test goes on after the failure is
        // recorded.
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }
    // A new row with a model and the location chosen.
    void begin(TfrmZdSet& w, const QString& model)
    {
        // Choosing the model fills in number, address and port, so a test has to type its own
        // values after begin(), not before.
        w.Panel->insertRow();
        choose(w.cbXH2, model);
        w.cbPZNO->setCurrentIndex(0);
    }
    // Writes the row by SQL, past all the window's checks. Both model columns get the same value,
    // whereas a row saved in the window gets a derived xh, for instance K256 for K290.
    void addDevice(const QString& no, int jh, const QString& model = QStringLiteral("RK730"),
                   const QString& ip = QStringLiteral("192.168.1.20"))
    {
        exec(QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh2, xh) values('%1', %2, 'P001', "
                            "'餐饮机', '%3', 8090, '%4', '%4')")
                 .arg(no)
                 .arg(jh)
                 .arg(ip, model));
    }
    void addBill(int jh) { exec(QStringLiteral("insert into cyBill(kh, jh, je) values(10001, %1, -5.00)").arg(jh)); }
    // These records hold the terminal number in nMacID, where the bills use jh; a change of number
    // has to reach both tables.
    void addRecord(int jh)
    {
        exec(QStringLiteral("insert into cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                            "values(1, 10001, 1, 5, 10, %1, 0, '2026121211300000')")
                 .arg(jh));
    }
    int devices() { return count(QStringLiteral("select count(*) from cyDevice")); }
};

// Browsing, every field looks read-only; inserting, the fields that can be
// typed in look editable, the device number (given by the window) does not.
TEST_F(RegistryTest, ReadOnlyFieldsLookReadOnly)
{
    addDevice("D001", 10002);
    auto w = open();
    w->show();
    for (QLineEdit* e : {w->edtDeviceNO, w->edtJH, w->edtIP, w->edtPort}) {
        // The flag and the look are checked separately, since a field can be read-only and still
        // look as if it could be typed in.
        EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
        EXPECT_FALSE(looksEditable(e)) << e->objectName().toStdString();
    }
    w->Panel->insertRow();
    EXPECT_TRUE(w->edtDeviceNO->isReadOnly());
    EXPECT_FALSE(looksEditable(w->edtDeviceNO));
    for (QLineEdit* e : {w->edtJH, w->edtIP, w->edtPort}) {
        EXPECT_FALSE(e->isReadOnly()) << e->objectName().toStdString();
        EXPECT_TRUE(looksEditable(e)) << e->objectName().toStdString();
    }
    // Cancelling brings back the browsing look, not just the flag.
    w->Panel->cancelRow();
    EXPECT_FALSE(looksEditable(w->edtJH));
}

TEST_F(RegistryTest, NetworkModelOnAnEmptyAddressNeedsItsOwnNumber)
{
    auto w = open();
    w->Panel->insertRow();
    // The table is empty, so the window gives the first device number; the next terminal saved in
    // a like test gets D002.
    EXPECT_EQ(w->edtDeviceNO->text(), "D001");
    EXPECT_EQ(w->cbDevType->currentText(), "餐饮机");
    EXPECT_TRUE(w->edtIP->text().isEmpty());
    choose(w->cbXH2, "RK730");
    EXPECT_EQ(w->edtJH->text(), "10001");
    EXPECT_EQ(w->edtIP->text(), "192.168.1.10");
    EXPECT_EQ(w->edtPort->text(), "8090");
    for (auto* box : w->chkClasses)
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    w->cbPZNO->setCurrentIndex(0);

    // The number 10001 that the model choice filled in is not accepted as it stands. The row stays
    // in Insert with its values, and changing nothing but the number below makes the same row
    // pass.
    EXPECT_FALSE(w->Panel->postRow());
    EXPECT_EQ(lastText(), "机号错误！");
    EXPECT_EQ(w->QY.state(), db::Dataset::State::Insert);
    EXPECT_EQ(devices(), 0);

    w->edtJH->setText("10002");
    ASSERT_TRUE(w->Panel->postRow()) << lastText().toStdString();
    EXPECT_EQ(scalar("select JH from cyDevice where DeviceNO = 'D001'"), "10002");
    EXPECT_EQ(scalar("select xh from cyDevice where DeviceNO = 'D001'"), "RK730");
    // All eight class boxes were ticked by the model choice, which is stored as 255.
    EXPECT_EQ(scalar("select CardClass from cyDevice where DeviceNO = 'D001'"), "255");
    EXPECT_EQ(scalar("select PZNO from cyDevice where DeviceNO = 'D001'"), "P001");
}

TEST_F(RegistryTest, SerialModelSkipsTheAddressCheckAndGetsItsDriverModel)
{
    auto w = open();
    begin(*w, "K256");
    EXPECT_EQ(w->edtJH->text(), "1");
    EXPECT_EQ(w->edtIP->text(), "COM1");
    EXPECT_EQ(w->edtPort->text(), "19200");
    // COM1 would fail the address check, so the post going through shows that a serial model is
    // not put to it.
    ASSERT_TRUE(w->Panel->postRow()) << lastText().toStdString();
    EXPECT_EQ(scalar("select IP from cyDevice"), "COM1");

    begin(*w, "K290");
    // The first terminal already has number 1, which is also what the model choice fills in here,
    // so another is typed.
    w->edtJH->setText("2");
    ASSERT_TRUE(w->Panel->postRow()) << lastText().toStdString();
    // xh2 keeps the model that was chosen and xh gets the driver model, which for K290 is the
    // series 1 answer of DriverModel.
    EXPECT_EQ(scalar("select xh from cyDevice where xh2 = 'K290'"), "K256");
    EXPECT_EQ(scalar("select DeviceNO from cyDevice where xh2 = 'K290'"), "D002");
}

TEST_F(RegistryTest, CardIssuerModelGetsTheFixedNumberAndStaysUnique)
{
    auto w = open();
    begin(*w, "WT08");
    // The typed number does not count: saving replaces it with 65021, both in the table and in the
    // field.
    w->edtJH->setText("5");
    ASSERT_TRUE(w->Panel->postRow()) << lastText().toStdString();
    EXPECT_EQ(scalar("select JH from cyDevice where xh2 = 'WT08'"), "65021");
    EXPECT_EQ(w->edtJH->text(), "65021");

    // A second card issuer would get 65021 as well: refused.
    begin(*w, "WT08");
    // The 7 itself is free. The refusal shows that the search for duplicates uses the number that
    // would be stored, not the one typed.
    w->edtJH->setText("7");
    EXPECT_FALSE(w->Panel->postRow());
    EXPECT_EQ(lastText(), "机号[65021]已经使用，不能重复！");
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
    EXPECT_EQ(count("select count(*) from cyDevice where JH = 65021"), 1);

    // Nor can an existing terminal become one by a change of model.
    w->Panel->cancelRow();
    // Added by SQL, so the refresh and the locate below are needed to make it the current row
    // before it is edited.
    addDevice("D005", 3, "K256", "COM2");
    w->Panel->refresh();
    ASSERT_TRUE(w->QY.locate("DeviceNO", "D005"));
    w->Panel->editRow();
    choose(w->cbXH2, "WT08");
    EXPECT_FALSE(w->Panel->postRow());
    // An edited row is refused with a different text from an inserted one, and its old number 3
    // stays in the table.
    EXPECT_EQ(lastText(), "机号[65021]已存在, 不能重复！");
    EXPECT_EQ(scalar("select JH from cyDevice where DeviceNO = 'D005'"), "3");
}

TEST_F(RegistryTest, NumberWithoutALineGetsTheDummyAddress)
{
    auto w = open();
    begin(*w, "K256");
    // Choosing K256 had filled in COM1 and 19200. Saving with this number replaces both with the
    // dummy address and port, as the two queries show.
    w->edtJH->setText("6000");
    ASSERT_TRUE(w->Panel->postRow()) << lastText().toStdString();
    EXPECT_EQ(scalar("select IP from cyDevice where JH = 6000"), "10.10.10.10");
    EXPECT_EQ(scalar("select Port from cyDevice where JH = 6000"), "10");
}

TEST_F(RegistryTest, AddressCheckAppliesToTheFirstTwoModels)
{
    auto w = open();
    ASSERT_GE(w->models().size(), 2);
    // Pins the two models at the head of the list, so that a change in their order shows up here
    // and not as a puzzling failure of the address check.
    EXPECT_EQ(w->models().mid(0, 2), (QStringList{"RK730", "RK840"}));
    begin(*w, "RK840");
    w->edtJH->setText("10003");
    // Refused for the leading zero in 01; the number was set to a valid one first, so that only
    // the address can be at fault.
    w->edtIP->setText("192.168.01.5");
    EXPECT_FALSE(w->Panel->postRow());
    EXPECT_EQ(lastText(), "IP地址无效！");
    EXPECT_EQ(devices(), 0);
}

TEST_F(RegistryTest, MergingTheHistoryOfAChangedNumber)
{
    addDevice("D001", 10002);
    addDevice("D002", 10003);
    addBill(10002);
    addBill(10002);
    addRecord(10002);
    // One entry for each of two terminals: after the merge the one of the old number 10002 is gone
    // and the one of 10003 is untouched, so the clean-up is limited to the old number.
    exec("insert into cyBlackCard(kh, jh, state) values(10001, 10002, 0)");
    exec("insert into cyBlackCard(kh, jh, state) values(10001, 10003, 0)");
    auto w = open();

    // Onto a number another terminal has: refused.
    w->Panel->editRow();
    w->edtJH->setText("10003");
    EXPECT_FALSE(w->Panel->postRow());
    EXPECT_EQ(lastText(), "机号[10003]已存在, 不能重复！");

    // No to the merge question: nothing changes, the row stays in edit.
    w->edtJH->setText("10005");
    // The question comes up inside postRow. After No the row is still in edit with 10005 typed, so
    // the second postRow asks again without any new input.
    prompter.answer(ui::Answer::No);
    EXPECT_FALSE(w->Panel->postRow());
    EXPECT_EQ(lastText(), "注意：机号[10002]已存在消费记录, 确认要将其数据合并到新机号[10005]吗？");
    EXPECT_EQ(count("select count(*) from cyBill where jh = 10002"), 2);
    EXPECT_TRUE(w->editing());

    prompter.answer(ui::Answer::Yes);
    // Yes moves the two bills and the one record from 10002 to 10005, saves the device row and
    // writes a log entry with both numbers.
    ASSERT_TRUE(w->Panel->postRow()) << lastText().toStdString();
    EXPECT_EQ(count("select count(*) from cyBill where jh = 10005"), 2);
    EXPECT_EQ(count("select count(*) from cyBill where jh = 10002"), 0);
    EXPECT_EQ(count("select count(*) from cyBillRecord where nMacID = 10005"), 1);
    EXPECT_EQ(count("select count(*) from cyBlackCard where jh = 10002"), 0);
    EXPECT_EQ(count("select count(*) from cyBlackCard where jh = 10003"), 1);
    EXPECT_EQ(scalar("select JH from cyDevice where DeviceNO = 'D001'"), "10005");
    EXPECT_EQ(scalar("select Even from cyLog where Type = '1'"), "修改机号(换机): 旧机号[10002]变更为新机号[10005]");
    EXPECT_EQ(scalar("select Operator from cyLog where Type = '1'"), "张三");
    EXPECT_TRUE(prompter.problems().isEmpty()) << prompter.problems().join('\n').toStdString();
}

TEST_F(RegistryTest, AFailedPostUndoesTheMergedHistory)
{
    addDevice("D001", 10002);
    addBill(10002);
    addRecord(10002);
    exec("insert into cyBlackCard(kh, jh, state) values(10001, 10002, 0)");
    auto w = open();
    w->Panel->editRow();
    // The edit begins while the row still exists. It is then deleted by SQL, so the failure comes
    // only when the device row is saved, after the history was merged.
    w->edtJH->setText("10005");
    // Another user removes the row meanwhile: the post finds nothing to update.
    exec("delete from cyDevice where DeviceNO = 'D001'");
    prompter.answer(ui::Answer::Yes);
    EXPECT_FALSE(w->Panel->postRow());
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
    // Bills, records, blacklist entry and log are all as before: the merge and the post of the row
    // stand or fall together.
    EXPECT_EQ(count("select count(*) from cyBill where jh = 10002"), 1);
    EXPECT_EQ(count("select count(*) from cyBillRecord where nMacID = 10002"), 1);
    EXPECT_EQ(count("select count(*) from cyBlackCard where jh = 10002"), 1);
    EXPECT_EQ(count("select count(*) from cyLog where Type = '1'"), 0);
    // A transaction left open would take in the statements that follow on the same connection.
    EXPECT_FALSE(site.db().inTransaction());
}

TEST_F(RegistryTest, ConsumptionTerminalCannotBecomeACardIssuer)
{
    addDevice("D001", 10002);
    auto w = open();
    w->Panel->editRow();
    // Only the number changes, not the model or the kind, yet going from 10002 to 20 is taken as
    // turning the terminal into a card issuer.
    w->edtJH->setText("20");
    EXPECT_FALSE(w->Panel->postRow());
    EXPECT_EQ(lastText(), "错误！消费机不能改发卡机！");
    EXPECT_EQ(scalar("select JH from cyDevice"), "10002");
}

TEST_F(RegistryTest, DeleteAsksAndKeepsTerminalsWithTransactions)
{
    addDevice("D001", 10002);
    addDevice("D002", 10003);
    addBill(10002);
    auto w = open();

    prompter.answer(ui::Answer::Ok);
    // The user confirms, and the bill of 10002 still prevents the deletion. The question comes
    // before that check, which is why it is counted three times at the end.
    EXPECT_FALSE(w->Panel->deleteRow());
    EXPECT_EQ(lastText(), "机号[10002]在消费明细表中存在消费记录，不能删除！");
    EXPECT_EQ(devices(), 2);

    // Moves on to D002, which has no bills, so from here on the answer alone decides.
    w->QY.next();
    prompter.answer(ui::Answer::Cancel);
    EXPECT_FALSE(w->Panel->deleteRow());
    EXPECT_EQ(devices(), 2);

    prompter.answer(ui::Answer::Ok);
    EXPECT_TRUE(w->Panel->deleteRow());
    EXPECT_EQ(devices(), 1);
    EXPECT_EQ(scalar("select DeviceNO from cyDevice"), "D001");
    EXPECT_EQ(prompter.texts().count("确定要删除该设备吗？"), 3);
}

TEST_F(RegistryTest, CardClassCaptionsNeedExactlyEightClasses)
{
    // Renamed before the window opens, so the caption of the first box shows that the names are
    // taken from the table.
    exec("update cyCardClass set ClassName = '教师' where ClassNO = 1");
    {
        auto w = open();
        EXPECT_EQ(w->chkClasses[0]->text(), "教师");
        EXPECT_EQ(w->chkClasses[7]->text(), "8卡类");
        EXPECT_TRUE(prompter.records().isEmpty());
    }
    exec("delete from cyCardClass where ClassNO = 8");
    auto w = open();
    // last() is dereferenced below, so the test has to end here if no box was shown.
    ASSERT_TRUE(prompter.last());
    EXPECT_EQ(prompter.last()->title, "警告");
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
    EXPECT_EQ(lastText(), "卡类信息存在严重错误！请与经销商联系。");
    // With seven classes left none of the stored names is used: the first box shows its numbered
    // caption too, although class 1 is still there with its new name.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w->chkClasses[i]->text(), QStringLiteral("%1类").arg(i + 1));
}

TEST_F(RegistryTest, CardClassBoxFollowsTheKindAndTheRow)
{
    addDevice("D001", 10002);
    // 5 is 1 + 4, so the first and third boxes must be ticked and the second not.
    exec("update cyDevice set CardClass = 5 where DeviceNO = 'D001'");
    auto w = open();
    EXPECT_TRUE(w->chkClasses[0]->isChecked());
    EXPECT_FALSE(w->chkClasses[1]->isChecked());
    EXPECT_TRUE(w->chkClasses[2]->isChecked());
    EXPECT_FALSE(w->gbCardClass->isEnabled());
    w->Panel->editRow();
    EXPECT_TRUE(w->gbCardClass->isEnabled());
    // A card issuer has no use for the classes, so the group disappears while this kind is chosen;
    // going back to another kind shows it again.
    choose(w->cbDevType, "发卡机");
    EXPECT_TRUE(w->gbCardClass->isHidden());
    EXPECT_FALSE(w->chkAutoDE->isEnabled());
    choose(w->cbDevType, "报餐机");
    EXPECT_FALSE(w->gbCardClass->isHidden());
    // Adds the bit worth 128 to the stored 5. The 133 read back shows that the earlier ticks
    // survived the group being hidden in between.
    w->chkClasses[7]->setChecked(true);
    ASSERT_TRUE(w->Panel->postRow()) << lastText().toStdString();
    EXPECT_EQ(scalar("select CardClass from cyDevice"), "133");
}

TEST_F(RegistryTest, BadInputIsRefusedAndNothingIsWritten)
{
    // Each row spoils one field of an otherwise valid entry. 99999999999 does not fit 32 bits and
    // must be refused, not wrapped; 65536 is one past the highest port; the sixteen digits are one
    // character more than the longest dotted address; six Chinese characters count as twelve, over
    // the limit of ten.
    const struct {
        const char* field;
        const char* value;
        const char* message;
    } cases[] = {
        {"JH", "", "机号错误！"},
        {"JH", "abc", "机号无效！"},
        {"JH", "70000", "机号无效！"},
        {"JH", "-1", "机号无效！"},
        {"JH", "99999999999", "机号无效！"},
        {"Port", "", "端口号无效！"},
        {"Port", "x80", "端口号无效！"},
        {"Port", "65536", "端口号无效！"},
        {"IP", "", "IP地址无效！"},
        {"IP", "1234567890123456", "IP地址无效！"},
        {"IP", "300.1.1.1", "IP地址无效！"},
        {"DNS", "a-very-long-host-name.example", "动态域名不能超过20个字符（10个汉字）！"},
        {"bak", "备注备注备注", "备注不能超过10个字符（5个汉字）！"},
    };
    auto w = open();
    for (const auto& c : cases) {
        begin(*w, "RK730");
        // The default 10001 would be refused for itself and hide the message under test. The JH
        // rows overwrite this value below.
        w->edtJH->setText("10009");
        // QLatin1String makes this compare the texts and not the pointers. A name without a branch
        // of its own ends up at the remark field, so a new kind of row needs a branch here.
        QLineEdit* edit = c.field == QLatin1String("JH")     ? w->edtJH
                          : c.field == QLatin1String("Port") ? w->edtPort
                          : c.field == QLatin1String("IP")   ? w->edtIP
                          : c.field == QLatin1String("DNS")  ? w->edtDNS
                                                             : w->edtBak;
        edit->setText(QString::fromUtf8(c.value));
        EXPECT_FALSE(w->Panel->postRow()) << c.field << "=" << c.value;
        EXPECT_EQ(lastText(), QString::fromUtf8(c.message)) << c.field << "=" << c.value;
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.value)) << "the input stays";
        EXPECT_EQ(devices(), 0);
        // The refused row is still being inserted; it is cancelled so that the next round starts
        // with a new one.
        w->Panel->cancelRow();
    }
    // Empty kind, model and location.
    w->Panel->insertRow();
    // A new row comes with a kind already chosen, so it has to be cleared. The checks run in the
    // order kind, model, location, and filling in each one brings up the message of the next.
    w->cbDevType->setCurrentIndex(-1);
    EXPECT_FALSE(w->Panel->postRow());
    EXPECT_EQ(lastText(), "设备类型不能为空！");
    w->cbDevType->setCurrentIndex(0);
    EXPECT_FALSE(w->Panel->postRow());
    EXPECT_EQ(lastText(), "设备型号不能为空！");
    choose(w->cbXH2, "K256");
    EXPECT_FALSE(w->Panel->postRow());
    EXPECT_EQ(lastText(), "设备位置不能为空！");
    EXPECT_EQ(devices(), 0);
}

TEST_F(RegistryTest, AddressButtonOnlyWhileEditing)
{
    addDevice("D001", 10002);
    auto w = open();
    w->resolveAddress();
    EXPECT_EQ(lastText(), "非修改状态，无法获取公网IP地址！");
    w->Panel->editRow();
    // A serial port name goes into the address field with its blanks trimmed, while an empty name
    // below ends in the network error.
    w->edtDNS->setText(" COM4 ");
    w->resolveAddress();
    EXPECT_EQ(w->edtIP->text(), "COM4");
    w->edtDNS->setText("");
    w->resolveAddress();
    EXPECT_EQ(lastText(), "网络故障！");
}

TEST_F(RegistryTest, MarkerFileShowsTheDeviceUse)
{
    // The file stays empty: that it exists is enough. It has to be there before the window is
    // opened, which then shows the device use in place of the host name and its button.
    QFile marker(site.path("tk2.frf"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    addDevice("D001", 10002);
    exec("update cyDevice set sbyt = 2 where DeviceNO = 'D001'");
    auto w = open();
    EXPECT_EQ(w->lblDNS->text(), "设备用途：");
    EXPECT_FALSE(w->cbSbyt->isHidden());
    EXPECT_TRUE(w->edtDNS->isHidden());
    EXPECT_TRUE(w->btnIP->isHidden());
    EXPECT_EQ(w->cbSbyt->currentText(), "公司班车");
}

TEST_F(RegistryTest, ModelListOfSeriesTwoAddsItsModels)
{
    // Taking the model out first shows that opening the window in series 2 puts it back, as one
    // row with nflag 1.
    exec("delete from cyDevXH where xhname = 'K256'");
    // Set before open(), since the model list that is checked next depends on it.
    site.setConfig("app_para", "sbcsdm", "2");
    auto w = open();
    EXPECT_EQ(w->models().first(), "W715");
    EXPECT_TRUE(w->models().contains("K256"));
    EXPECT_EQ(count("select count(*) from cyDevXH where xhname = 'K256' and nflag = 1"), 1);
    EXPECT_EQ(count("select count(*) from cyDevXH where xhname = 'K256' and nflag = 0"), 0);
}

} // namespace

namespace {

TEST_F(RegistryTest, LocationButtonOpensTheSettingsAtTheLocationPage)
{
    auto w = open();
    // Queued before editLocations, because the settings window opens and closes inside that call.
    // The assertion in the callback leaves only the callback, not the test.
    runner.then([this](QWidget& settings) {
        EXPECT_EQ(settings.windowTitle(), "设置餐饮参数");
        auto* tabs = settings.findChild<QTabWidget*>("PSet");
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabs->currentIndex(), 2);
        exec("insert into cyQiYu(QYNO, QyName, JGNO) values('P002', '二楼', 'G001')");
    });
    w->editLocations();
    // The location added while the settings were open is already in the box, so the registry reads
    // its locations again once they close.
    EXPECT_EQ(w->cbPZNO->count(), 2);
    EXPECT_EQ(w->cbPZNO->itemText(1), "二楼");
}

} // namespace

// ---- from the administration window --------------------------------------------------------

namespace {

class AdministrationTest : public RegistryTest {
protected:
    AdministrationTest() { domain::SetDbKind(1); }
    ~AdministrationTest() override
    {
        // The window goes first, while the hooks are still in place. Resetting Hooks() keeps what
        // InstallWindowHooks set from reaching later tests, since that state is shared by them.
        window.reset();
        common::FreeWaitDialog();
        Hooks() = {};
    }
    // A member and not a local of the test, so that the destructor above can settle when it is
    // destroyed, even after a failed assertion.
    std::unique_ptr<Tfrm_TermConsole> window;
};

TEST_F(AdministrationTest, TerminalAddedInTheRegistryAndMealPeriodChangedInTheSettings)
{
    InstallWindowHooks();
    window = std::make_unique<Tfrm_TermConsole>();
    window->attachConnection(&site.db());
    window->show();
    auto* settingsButton = window->findChild<QPushButton*>("btnSetParam");
    ASSERT_TRUE(settingsButton);
    EXPECT_TRUE(window->findChild<QPushButton*>("btnDevice")->isEnabled());
    EXPECT_TRUE(settingsButton->isEnabled());
    EXPECT_EQ(settingsButton->text(), "设置餐饮参数");

    runner.then([](QWidget& w) {
        // The cast gives null for any other window, and the assertion then leaves the callback
        // before anything is touched.
        auto* registry = qobject_cast<TfrmZdSet*>(&w);
        ASSERT_TRUE(registry);
        registry->Panel->insertRow();
        registry->cbXH2->setCurrentIndex(registry->cbXH2->findText("RK730"));
        registry->cbPZNO->setCurrentIndex(0);
        registry->edtJH->setText("10002");
        registry->edtIP->setText("127.0.0.21");
        EXPECT_TRUE(registry->Panel->postRow());
    });
    // Returns after the registry has closed, so the tree can be checked right away: the new
    // terminal is in it without a refresh by the test.
    window->btnDeviceClick();
    QTreeWidgetItem* root = window->tree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    // The caption is put together from device number, kind and location name; the address is on a
    // child of its own.
    EXPECT_EQ(root->child(0)->text(0), "[D001]餐饮机{一楼}");
    EXPECT_EQ(root->child(0)->child(0)->text(0), "IP/串口:127.0.0.21");

    runner.then([](QWidget& w) {
        auto* settings = qobject_cast<Tfrm_Cy_SetParam*>(&w);
        ASSERT_TRUE(settings);
        settings->PSet->setCurrentIndex(kMealPage);
        RecordPanel* p = settings->mealPage->panel;
        ASSERT_TRUE(p->QY.locate("XH", "C002"));
        p->editRow();
        // The editor is looked up by its column name, and the cast is needed because a line edit's
        // setText is called on it.
        qobject_cast<QLineEdit*>(p->Fields.widget("CCName"))->setText("工作午餐");
        EXPECT_TRUE(p->postRow());
    });
    window->btnSetParamClick();
    EXPECT_EQ(scalar("select CCName from cycanci where XH = 'C002'"), "工作午餐");
    // Both windows were opened once each, in the order of the two clicks.
    EXPECT_EQ(runner.windows(), (QStringList{"frmZdSet", "frm_Cy_SetParam"}));
    EXPECT_TRUE(prompter.problems().isEmpty());
}

} // namespace
