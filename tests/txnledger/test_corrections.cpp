// The corrections of the transaction window: the refund of a wrong deduction
// at the card issuer (the simulated issuer on loopback), the operator check
// by management card, and the recharge turned into a refund.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/terminal_run.h"
#include "issuer_fixture.h"
#include "platform/core/owner_lock.h"
#include "txnledger/main_window.h"

using namespace canteen;
using namespace canteen::txnledger;
using db::Decimal;
namespace says = correction_text;

namespace {

using testsupport::card;
using testsupport::kIssuer;
using testsupport::num;
using testsupport::refuse;
// The fixed time of the seams.
const QDateTime kNow(QDate(2026, 12, 30), QTime(10, 0));

// ---- rules on their own ------------------------------------------------------------------

TEST(CorrectionRules, AgeAndTypeOfTheCorrectedTransaction)
{
    const qint64 hour = 3600;
    // The limits are inclusive: exactly 10 days is still refundable, one hour more is not. Age is
    // judged before type: a recharge of 29 days gets kOnlyTenDays from the refund rule rather than
    // kNotConsumption, and a consumption of 30 days and an hour gets kOnlyThirtyDays from the
    // recharge rule rather than kNotRecharge.
    const struct {
        qint64 age; // seconds before now
        int type;
        const QString* refund; // nullptr: allowed
        const QString* recharge;
    } cases[] = {
        {10 * 24 * hour + hour, 6, &says::kOnlyTenDays, &says::kNotRecharge},
        {10 * 24 * hour, 6, nullptr, &says::kNotRecharge},
        {9 * 24 * hour, 11, nullptr, &says::kNotRecharge},
        {hour, 7, &says::kNotConsumption, &says::kNotRecharge},
        {hour, 8, &says::kNotConsumption, nullptr},
        {29 * 24 * hour, 8, &says::kOnlyTenDays, nullptr},
        {30 * 24 * hour + hour, 8, &says::kOnlyTenDays, &says::kOnlyThirtyDays},
        {30 * 24 * hour + hour, 6, &says::kOnlyTenDays, &says::kOnlyThirtyDays},
    };
    for (const auto& c : cases) {
        CorrectedTransaction t;
        t.type = c.type;
        t.rq = kNow.addSecs(-c.age);
        // An allowed correction gives an empty text, so a null pointer in the table is compared as
        // an empty string.
        EXPECT_EQ(RefundRefusal(t, kNow), c.refund ? *c.refund : QString()) << c.age << " " << c.type;
        EXPECT_EQ(RechargeCorrectionRefusal(t, kNow), c.recharge ? *c.recharge : QString()) << c.age << " " << c.type;
    }
}

TEST(CorrectionRules, CardInformationAndManagementCards)
{
    // A reply holds number, class code, state, balance in hundredths, serial and expiry, split by
    // commas. Five values are too few, and a balance of "20.00" or a number of "card" voids the
    // whole reply. A management card needs all three: a number below 100, class code 85 and state
    // 1; each of the three rows that miss one of them is turned down.
    const struct {
        const char* reply;
        bool valid;
        const char* balance;
        bool management;
    } cases[] = {
        {"10001,4,1,2000,5,2027-12-31,0", true, "20.00", false},
        {"1,85,1,0,17,2030-01-01,0", true, "0.00", true},
        {"99,85,1,0,1,2030-01-01", true, "0.00", true},     // the seventh value is not needed
        {"100,85,1,0,1,2030-01-01,0", true, "0.00", false}, // number not below 100
        {"1,85,2,0,1,2030-01-01,0", true, "0.00", false},   // locked
        {"1,1,1,0,1,2030-01-01,0", true, "0.00", false},    // a staff class
        {"10001,4,1,-305,5,2027-12-31,0", true, "-3.05", false},
        {"10001,4,1,2000,5", false, nullptr, false},
        {"10001,4,1,20.00,5,2027-12-31,0", false, nullptr, false},
        {"card,4,1,2000,5,2027-12-31,0", false, nullptr, false},
        {"", false, nullptr, false},
    };
    for (const auto& c : cases) {
        const std::optional<CardInfo> info = ParseCardInfo(QString::fromLatin1(c.reply));
        // Fatal, because the lines below dereference the result whenever the table calls the reply
        // valid.
        ASSERT_EQ(info.has_value(), c.valid) << c.reply;
        // An invalid reply has no balance or class left to compare.
        if (!info)
            continue;
        EXPECT_EQ(MoneyText(info->balance), QString::fromLatin1(c.balance)) << c.reply;
        EXPECT_EQ(IsManagementCard(*info), c.management) << c.reply;
    }
    // The table does not look at serial and expiry, so they are checked once here; the expiry
    // stays the text the card sent.
    const CardInfo staff = *ParseCardInfo(QStringLiteral("10001,4,1,2000,5,2027-12-31,0"));
    EXPECT_EQ(staff.serial, 5);
    EXPECT_EQ(staff.expiry, QStringLiteral("2027-12-31"));
}

TEST(CorrectionRules, TheBalanceAfterTheRefund)
{
    // The card holds 20.00 and the deduction was 8.00. Typing 8.00 previews 28.00; 8.01 is over
    // the deduction, so the status changes and the preview falls back to 20.00. With `mayExceed`
    // the limit is lifted and 9.00 previews 29.00.
    const struct {
        const char* amount;
        bool mayExceed;
        const QString* status;
        const char* after;
    } cases[] = {
        {"8", false, &says::kTypeAmount, "28.00"},
        {"8.00", false, &says::kTypeAmount, "28.00"},
        {"0.01", false, &says::kTypeAmount, "20.01"},
        {"8.01", false, &says::kAmountTooHighStatus, "20.00"},
        {"9.00", false, &says::kAmountTooHighStatus, "20.00"},
        {"9.00", true, &says::kTypeAmount, "29.00"},
        {"", false, &says::kTypeAmount, "20.00"},
    };
    for (const auto& c : cases) {
        // Decimal(2000, 2) is 2000 units at two places, 20.00. An empty field parses as zero
        // rather than failing, which is why the result can be dereferenced for the last row.
        const RefundPreview p =
            PreviewRefund(Decimal(2000, 2), *ParseAmount(QString::fromLatin1(c.amount)), Decimal(800, 2), c.mayExceed);
        EXPECT_EQ(p.status, *c.status) << c.amount;
        EXPECT_EQ(p.after, QString::fromLatin1(c.after)) << c.amount;
    }
    // A comma is not taken as the decimal mark; the text gives no amount at all.
    EXPECT_FALSE(ParseAmount(QStringLiteral("8,00")));
}

TEST(CorrectionRules, RefundsAgainstOneConsumption)
{
    // For the valid literals of this table only: the parse result is dereferenced unchecked.
    const auto money = [](const char* text) { return *Decimal::parse(QString::fromLatin1(text)); };
    const QString none;
    // The deduction is 8.00 throughout. After 3.00 has gone back, 5.00 are left: 5.00 passes and
    // 5.01 is refused with both figures in the text. `mayExceed` helps only while nothing has been
    // refunded, so 9.00 passes against 0.00 but 5.01 after 3.00 does not. Once the refunds reach
    // the deduction, even an amount of 0.00 is refused.
    const struct {
        const char* refunded;
        const char* amount;
        bool mayExceed;
        // Held by value, since the texts with figures filled in are temporaries no pointer could
        // refer to.
        QString refusal;
    } cases[] = {
        {"0.00", "8.00", false, none},
        {"0.00", "8.01", false, says::kAmountTooHigh},
        {"0.00", "9.00", true, none}, // the marker file: the first refund may exceed
        {"3.00", "5.00", false, none},
        {"3.00", "5.01", false, says::kRefundLeft.arg("3.00", "5.00")},
        {"3.00", "5.01", true, says::kRefundLeft.arg("3.00", "5.00")},
        {"8.00", "0.01", false, says::kAlreadyRefunded.arg("8.00")},
        {"9.00", "0.01", true, says::kAlreadyRefunded.arg("9.00")},
        {"8.00", "0.00", true, says::kAlreadyRefunded.arg("8.00")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefundLimitRefusal(money("8.00"), money(c.refunded), money(c.amount), c.mayExceed), c.refusal)
            << c.refunded << " " << c.amount;
}

TEST(CorrectionRules, WhatTheCardTellsOfAnUnfinishedWrite)
{
    // A refund meant to take card 10001 from 20.00 to 28.00, starting at serial 5, so a completed
    // write shows 28.00 at serial 6.
    PendingRefund p;
    p.card = 10001;
    p.before = Decimal(2000, 2);
    p.after = Decimal(2800, 2);
    p.serial = 5;
    // Balance and serial must agree before anything is concluded: 20.00 at 5 means not written,
    // 28.00 at 6 means written. 28.00 still at serial 5 fits neither and stays unclear, as does a
    // card that has moved on to serial 7.
    const struct {
        qint64 number;
        qint64 balance;
        qint64 serial;
        // Whether serial 6, the one the write would have used, has gone to another transaction. It
        // settles 15.00 at serial 6 as not written; when the balance is 28.00 it changes nothing.
        bool serialTaken;
        CardWriteSeen seen;
    } cases[] = {
        {10001, 2000, 5, false, CardWriteSeen::NotWritten},
        {10001, 2800, 6, false, CardWriteSeen::Written},
        {10001, 2800, 6, true, CardWriteSeen::Written},
        {10001, 1500, 6, true, CardWriteSeen::NotWritten}, // a payment took the next serial
        {10001, 1500, 6, false, CardWriteSeen::Unclear},
        {10001, 2300, 7, false, CardWriteSeen::Unclear}, // written and paid with since, or paid twice
        {10001, 2800, 5, false, CardWriteSeen::Unclear},
        {10002, 2000, 5, false, CardWriteSeen::Unclear}, // another card
    };
    for (const auto& c : cases) {
        CardInfo card;
        card.number = c.number;
        card.balance = Decimal(c.balance, 2);
        card.serial = c.serial;
        EXPECT_EQ(JudgeCardWrite(p, card, c.serialTaken), c.seen) << c.number << " " << c.balance << " " << c.serial;
    }
}

// ---- the dialog at the simulated card issuer ---------------------------------------------

using testsupport::FailingConnection;
using CorrectionTest = testsupport::IssuerFixture;

// The consumption of 8.00 refunded through the window's menu: the card at
// 20.00 goes to 28.00, a type-7 row records it with the card's next serial
// and the management card as operator.
TEST_F(CorrectionTest, RefundOfAWrongDeductionThroughTheMenu)
{
    const QDateTime when = kNow.addDays(-2);
    const qint64 id = addTransaction(6, "-8.00", when);
    // The operator check runs before the dialog opens and reads whatever card lies on the issuer
    // at that moment.
    terminals.setCard(kIssuer, card(1, 0, 85)); // the management card first

    Tfrm_TxnLedger w;
    w.attachConnection(&site.db());
    w.doRefundCorrection(); // no list yet: nothing happens
    EXPECT_EQ(seams.runner.windows().size(), 0);
    ASSERT_TRUE(w.doShow());
    w.setDateRange(when.date(), kNow.date());
    w.doQuery();
    // The menu command takes the current row of the list, so the consumption has to be made
    // current first.
    ASSERT_TRUE(w.Rep.locate(QStringLiteral("id"), num(id)));

    // Runs inside doRefundCorrection() below, while the dialog is open.
    seams.runner.then([&](QWidget& window) {
        auto& d = dynamic_cast<TFkctk&>(window);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("扣错退款 "));
        // By now the operator check has already read card 1 and passed it on.
        EXPECT_EQ(d.ManagementCard, 1);
        EXPECT_EQ(d.edtXF->text(), "8.00");
        EXPECT_EQ(d.Edit5->text(), "10001");
        // No holder is known until the card is read; the read below turns this into 2, the person
        // of card 10001.
        EXPECT_EQ(d.EmpLabel->text(), "0");
        EXPECT_FALSE(d.btnTK->isEnabled());
        // The operator's card is swapped for the customer's while the dialog is open, as the
        // refund goes to the card that btnRC reads.
        terminals.setCard(kIssuer, card(10001, 2000));
        d.btnRC->click();
        EXPECT_EQ(d.Edit1->text(), QStringLiteral("行政部"));
        EXPECT_EQ(d.Edit2->text(), "1001");
        EXPECT_EQ(d.Edit3->text(), QStringLiteral("张三"));
        EXPECT_EQ(d.Edit4->text(), QStringLiteral("3卡类")); // class code 4 is class 3
        EXPECT_EQ(d.Edit6->text(), "2027-12-31");
        EXPECT_EQ(d.Edit8->text(), "20.00");
        EXPECT_EQ(d.EmpLabel->text(), "2");
        EXPECT_EQ(lastLine(d), says::kReadDone);
        EXPECT_TRUE(d.btnTK->isEnabled());
        typeAmount(d, "8.00");
        EXPECT_EQ(d.Edit9->text(), "28.00");
        d.btnTK->click();
        EXPECT_EQ(lastLine(d), says::kRefunded);
        // An opening allows one refund: once it is made, neither another read nor another refund
        // is offered.
        EXPECT_FALSE(d.btnTK->isEnabled());
        EXPECT_FALSE(d.btnRC->isEnabled());
    });
    w.doRefundCorrection();
    // One window for the whole test, so the early call without a list opened none.
    EXPECT_EQ(seams.runner.windows(), QStringList{QStringLiteral("Fkctk")});
    EXPECT_TRUE(seams.prompter.texts().isEmpty()) << seams.prompter.texts().join('|').toStdString();
    EXPECT_TRUE(seams.runner.problems().isEmpty());

    auto row =
        site.db().query(QStringLiteral("select empid, kh, je, ye, ssje, czy, jh, lsh, bak, rq from cyBill where type = 7"));
    // Fatal, as the checks below read the columns of this single row.
    ASSERT_EQ(row->recordCount(), 1);
    EXPECT_EQ(row->value(QStringLiteral("empid")).toInt(), 2);
    EXPECT_EQ(row->value(QStringLiteral("kh")).toInt(), 10001);
    EXPECT_EQ(row->value(QStringLiteral("je")).toDecimal(), Decimal(800, 2));
    EXPECT_EQ(row->value(QStringLiteral("ye")).toDecimal(), Decimal(2800, 2));
    EXPECT_EQ(row->value(QStringLiteral("czy")).toString().trimmed(), "1");
    // The terminal of the consumption, not the issuer; the issuer's number 65021 appears in `bak`
    // instead.
    EXPECT_EQ(row->value(QStringLiteral("jh")).toInt(), 12);
    // One above the 5 on the card before the write. The consumption's own serial, 4, plays no
    // part.
    EXPECT_EQ(row->value(QStringLiteral("lsh")).toInt(), 6);
    EXPECT_EQ(row->value(QStringLiteral("bak")).toString(), "2026-12-30, JH=65021");
    // The refund row takes over the time of the consumption, two days back; the day of the refund
    // itself is found only in `bak`.
    EXPECT_EQ(row->value(QStringLiteral("rq")).toDateTime(), when);
    EXPECT_EQ(balanceOnCard(), 2800);
    EXPECT_FALSE(site.db().inTransaction());
}

// Reading the card: only the transaction's valid card of a known holder
// offers "退款".
TEST_F(CorrectionTest, ReadingTheCard)
{
    // With no management card defined the operator check is skipped, so each case can have its
    // card on the reader from the start.
    exec("delete from cyCard where CardLevel = 9");
    exec("insert into cyBlackCard(kh, jh, state) values (10003, 12, 1)");
    exec("insert into cyBlackCard(kh, jh, state) values (10004, 12, 2)"); // sent to the terminals long ago
    // Takes card 10002 out of use: its read then completes with a balance, but there is no holder
    // to refund.
    exec("update cyCard set State = 1 where kh = 10002");
    const struct {
        const char* what;
        // std::nullopt leaves the reader empty.
        std::optional<sim::SimCard> onReader;
        qint64 transactionCard;
        const QString* message; // nullptr: none
        // A check that fails with a message box leaves kReading as the last line. The exceptions
        // are a failed read, told in both places, and a closed card, told here without a box.
        const QString* status;  // last line of the status area
        // Not the same as a completed read: the card without a holder in use ends with kReadDone
        // and is still not offered.
        bool offered;
        const char* balance;
    } cases[] = {
        {"the card", card(10001, 2000), 10001, nullptr, &says::kReadDone, true, "20.00"},
        {"another card", card(10002, 2000), 10001, &says::kWrongCard, &says::kReading, false, "0.00"},
        {"a number below 1000", card(999, 2000), 999, &says::kWrongCard, &says::kReading, false, "0.00"},
        {"no card", std::nullopt, 10001, &says::kReadFailed, &says::kReadFailed, false, "0.00"},
        {"reported lost", card(10003, 2000), 10003, &says::kLostCard, &says::kReading, false, "0.00"},
        {"lost, then found", card(10004, 2000), 10004, nullptr, &says::kReadDone, true, "20.00"},
        {"locked", card(10001, 2000, 4, 2), 10001, &says::kLockedCard, &says::kReading, false, "0.00"},
        {"expired yesterday", card(10001, 2000, 4, 1, kNow.date().addDays(-1)), 10001, &says::kExpiredCard, &says::kReading,
         false, "0.00"},
        {"expiring today", card(10001, 2000, 4, 1, kNow.date()), 10001, nullptr, &says::kReadDone, true, "20.00"},
        {"closed on the card", card(10001, 2000, 4, 3), 10001, nullptr, &says::kClosedCard, false, "0.00"},
        {"no holder in use", card(10002, 2000), 10002, nullptr, &says::kReadDone, false, "20.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The message check in the lambda compares the whole list, so texts of the case before
        // must go.
        seams.prompter.clear();
        terminals.setCard(kIssuer, c.onReader);
        const qint64 id = addTransaction(6, "-8.00", kNow.addDays(-1), c.transactionCard);
        openRefund(id, [&](TFkctk& d) {
            d.btnRC->click();
            EXPECT_EQ(seams.prompter.texts(), c.message ? QStringList{*c.message} : QStringList());
            EXPECT_EQ(lastLine(d), *c.status);
            EXPECT_EQ(d.btnTK->isEnabled(), c.offered);
            // The balance is shown only for a card that passed the checks; otherwise it stays at
            // 0.00.
            EXPECT_EQ(d.Edit8->text(), QString::fromLatin1(c.balance));
            // Whatever the outcome, the operator can put another card down and read again.
            EXPECT_TRUE(d.btnRC->isEnabled());
        });
    }
    // Counts the openings, because a lambda that was never called would have checked nothing.
    EXPECT_EQ(seams.runner.windows().size(), static_cast<int>(std::size(cases)));

    // The issuer out of reach.
    terminals.stop();
    seams.prompter.clear();
    openRefund(addTransaction(6, "-8.00", kNow), [&](TFkctk& d) {
        d.btnRC->click();
        // Fatal, since last() is dereferenced next.
        ASSERT_EQ(seams.prompter.records().size(), 1);
        EXPECT_EQ(seams.prompter.last()->kind, ui::MessageKind::Error);
        EXPECT_EQ(seams.prompter.last()->text, issuerIp + QStringLiteral(" 发卡机通信失败！"));
    });
    // The driver library is let go even when the issuer could not be reached.
    EXPECT_FALSE(domain::DriverLibraryLoaded());
}

// One refund attempt per opening: what it leaves in cyBill and on the card.
// The issuer is one terminal for every run of the site: while another run
// (the gathering service, a job, the terminal window) holds its lock, the
// correction does not talk to it, and once the lock is free it does.
TEST_F(CorrectionTest, TheIssuerInUseByAnotherRunIsLeftAlone)
{
    // Skips the operator check, so the only traffic with the issuer is the dialog's own.
    exec("delete from cyCard where CardLevel = 9");
    terminals.setCard(kIssuer, card(10001, 2000));
    OwnerLock other;
    // The lock is named after the issuer's address and port, so this stands for another run
    // talking to the same terminal.
    ASSERT_EQ(other.tryTake(domain::TerminalLockFolder(), domain::TerminalLockName(issuerIp, terminals.port(kIssuer)),
                            "canteen-svc\n1\n2026-12-30 09:59:00\n"),
              OwnerLock::Result::Taken);
    const int waitLimit = domain::TerminalWaitLimit();
    // Makes the link give up at once instead of waiting for the lock. The former limit is kept and
    // put back below, as the setting is not tied to this fixture.
    domain::SetTerminalWaitLimit(0);
    {
        // The block ends this link before the dialog tries its own.
        IssuerLink link(*FindCardIssuer(site.db()));
        EXPECT_TRUE(link.busy());
        EXPECT_FALSE(link.isOpen());
    }
    openRefund(addTransaction(6, "-8.00", kNow.addDays(-1)), [&](TFkctk& d) {
        d.btnRC->click();
        // A busy issuer is reported with the same text as one that cannot be reached.
        EXPECT_EQ(seams.prompter.texts(), QStringList{issuerIp + QStringLiteral(" 发卡机通信失败！")});
        EXPECT_FALSE(d.btnTK->isEnabled());
    });
    domain::SetTerminalWaitLimit(waitLimit);
    // Nothing was sent to the terminal while the lock was held, not even a read.
    EXPECT_EQ(terminals.terminal(kIssuer).operations, QStringList());

    other.release();
    seams.prompter.clear();
    openRefund(addTransaction(6, "-8.00", kNow.addDays(-1)), [&](TFkctk& d) {
        d.btnRC->click();
        EXPECT_EQ(seams.prompter.texts(), QStringList());
        EXPECT_TRUE(d.btnTK->isEnabled());
    });
    // The single read belongs to the second opening.
    EXPECT_EQ(cardReads(), 1);
    // The link let go of the lock when it ended.
    EXPECT_EQ(other.tryTake(domain::TerminalLockFolder(), domain::TerminalLockName(issuerIp, terminals.port(kIssuer)), "test\n"),
              OwnerLock::Result::Taken);
}

TEST_F(CorrectionTest, TheRefundRowAndTheCardWriteAreOneUnit)
{
    exec("delete from cyCard where CardLevel = 9"); // no operator check: operator 0
    // Wraps the site's database for all cases; only `failOn` changes between them.
    FailingConnection failing(site.db());
    // What the operator hears of the card when the refund fails around its write.
    const QString untouchedMessage = says::kDatabaseFailed + QLatin1Char('\n') + says::kCardUntouched.arg("20.00");
    const QString untouchedStatus = says::kCardUntouched.arg("20.00");
    // The last argument is the error text FailingConnection throws, so the operator sees the
    // database's own reason.
    const QString notRecordedMessage = says::kWrittenNotRecorded.arg("8.00", "28.00", "insert refused");
    // The table pins the order of the steps. The cyBillRefund record is inserted before the card
    // write, so a refusal there leaves the card at 20.00. The cyBill row follows the write, so a
    // refusal there leaves 28.00 on the card and no ledger row.
    const struct {
        const char* what;
        // In hundredths. At -500 a refund of 5.00 comes to exactly 0.00 and is turned down with
        // kBadBalance; so is an empty amount on a card at 0.
        qint64 balance;
        const char* amount;
        bool marker;
        bool refuseWrite;
        // The bracket in "Insert Into cyBill(" matters: without it the text would match the insert
        // into cyBillRefund as well, and the refund would fail before the card write.
        const char* failInsert; // the insert the database refuses; nullptr: none
        // Also compared by address below, to tell the two database failures from refusals by rule.
        const QString* message; // nullptr: none
        const QString* status;
        qint64 cardAfter;
        int rows;
    } cases[] = {
        {"refund of the deduction", 2000, "8.00", false, false, nullptr, nullptr, &says::kRefunded, 2800, 1},
        {"more than the deduction", 2000, "9.00", false, false, nullptr, &says::kAmountTooHigh, &says::kAmountTooHighStatus, 2000,
         0},
        {"more, with the marker file", 2000, "9.00", true, false, nullptr, nullptr, &says::kRefunded, 2900, 1},
        {"the card write refused", 2000, "8.00", false, true, nullptr, nullptr, &says::kRefundFailed, 2000, 0},
        {"the refund refused before the write", 2000, "8.00", false, false, "Insert Into cyBillRefund", &untouchedMessage,
         &untouchedStatus, 2000, 0},
        {"the row refused after the write", 2000, "8.00", false, false, "Insert Into cyBill(", &notRecordedMessage,
         &says::kWrittenNotRecordedStatus, 2800, 0},
        {"to exactly 0.00", -500, "5.00", false, false, nullptr, &says::kBadBalance, &says::kTypeAmount, -500, 0},
        {"nothing typed on an empty card", 0, "", false, false, nullptr, &says::kBadBalance, &says::kReadDone, 0, 0},
    };
    // While this file exists in the site, a refund may exceed the deduction: 9.00 against 8.00
    // then brings 20.00 to 29.00.
    const QString marker = site.path(kRefundMarker);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seams.prompter.clear();
        exec("delete from cyBill where type = 7");
        // The counts below cover the whole table, so a pending record from the case before would
        // be counted again.
        exec("delete from cyBillRefund");
        // An injected refusal without a count would otherwise carry over into the next case.
        terminals.clearFaults(kIssuer);
        if (c.refuseWrite)
            terminals.injectFault(kIssuer, refuse("WriteToCardJe"));
        failing.failOn = c.failInsert ? QString::fromLatin1(c.failInsert) : QString();
        // Removed first, so the marker exists only in the case that asks for it.
        QFile::remove(marker);
        if (c.marker) {
            QFile f(marker);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        terminals.setCard(kIssuer, card(10001, c.balance));
        openRefund(
            addTransaction(6, "-8.00", kNow.addDays(-1)),
            [&](TFkctk& d) {
                d.btnRC->click();
                // An empty amount means the field is left as the dialog set it up.
                if (*c.amount)
                    typeAmount(d, c.amount);
                d.btnTK->click();
                EXPECT_EQ(seams.prompter.texts(), c.message ? QStringList{*c.message} : QStringList());
                EXPECT_EQ(lastLine(d), *c.status);
                // A refused attempt may be retried after reading again; a made one may not.
                const bool attempted = !c.message || c.message == &untouchedMessage || c.message == &notRecordedMessage;
                EXPECT_EQ(d.btnRC->isEnabled(), !attempted);
                EXPECT_EQ(d.btnTK->isEnabled(), !attempted);
            },
            &failing);
        EXPECT_EQ(count("select count(*) from cyBill where type = 7"), c.rows);
        if (c.rows) {
            // Operator 0, because no management card was checked.
            EXPECT_EQ(scalar(QStringLiteral("select czy from cyBill where type = 7")), "0");
            // The settled record carries the id of the ledger row it led to.
            EXPECT_EQ(count("select count(*) from cyBillRefund where State = 1 and RefundID = "
                            "(select id from cyBill where type = 7)"),
                      1);
        }
        // A refund the card holds and the ledger not yet waits as pending; every other one is settled.
        EXPECT_EQ(count("select count(*) from cyBillRefund where State = 0"), c.message == &notRecordedMessage ? 1 : 0);
        EXPECT_EQ(balanceOnCard(), c.cardAfter);
        EXPECT_FALSE(site.db().inTransaction());
        EXPECT_FALSE(domain::DriverLibraryLoaded());
    }

    // Without a read there is nobody to refund.
    seams.prompter.clear();
    openRefund(addTransaction(6, "-8.00", kNow), [&](TFkctk& d) {
        // Called directly, since "退款" is disabled before a read and click() on a disabled button
        // does nothing.
        d.refund();
        EXPECT_EQ(seams.prompter.texts(), QStringList{says::kNoPerson});
        EXPECT_TRUE(d.btnRC->isEnabled());
    });
}

// The card opens for writing with the security password's six bytes; a
// stored password of another length writes nothing.
TEST_F(CorrectionTest, TheCardIsWrittenWithTheSecurityPassword)
{
    exec("delete from cyCard where CardLevel = 9");
    // The password is stored as the Base64 form of its characters.
    const auto setPassword = [&](const char* password) {
        site.db().execute(QStringLiteral("update cyParam set ParaValue = ? where ParaName = 'SYSMM'"),
                          {QString::fromLatin1(QByteArray(password).toBase64())});
    };
    // Set before the key is worked out, so `key` belongs to "135790".
    setPassword("135790");
    QByteArray key;
    ASSERT_TRUE(domain::TerminalPasswordBytes(site.db(), domain::siteSettings().terminalPasswordMask, key));
    const struct {
        const char* what;
        const char* password;
        // The key on the simulated card, which has to match the one made from the stored password.
        // A mismatch makes the write fail with only the status line to tell of it.
        QByteArray cardKey;
        bool refunded;
        // Only the password of the wrong length brings up a box; a card with another key does not.
        const char* error; // the message shown; nullptr: none
    } cases[] = {
        {"the card's key", "135790", key, true, nullptr},
        {"another key", "135790", QByteArray(6, '\0'), false, nullptr},
        {"a five-character password", "13579", key, false, "PSW Length is Error!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from cyBill where type = 7");
        setPassword(c.password);
        seams.prompter.clear();
        sim::SimCard onReader = card(10001, 2000);
        onReader.key = c.cardKey;
        terminals.setCard(kIssuer, onReader);
        openRefund(addTransaction(6, "-8.00", kNow), [&](TFkctk& d) {
            d.btnRC->click();
            // "8" counts as 8.00, the full deduction.
            typeAmount(d, "8");
            d.btnTK->click();
            EXPECT_EQ(lastLine(d), c.refunded ? says::kRefunded : says::kRefundFailed);
        });
        EXPECT_EQ(seams.prompter.texts(), c.error ? QStringList{QString::fromLatin1(c.error)} : QStringList());
        EXPECT_EQ(balanceOnCard(), c.refunded ? 2800 : 2000);
        EXPECT_EQ(count("select count(*) from cyBill where type = 7"), c.refunded ? 1 : 0);
        // Holds for the failed writes too: no transaction stays open and the driver library is
        // released.
        EXPECT_FALSE(site.db().inTransaction());
        EXPECT_FALSE(domain::DriverLibraryLoaded());
    }
}

// The operator check before the dialog opens.
TEST_F(CorrectionTest, TheOperatorIsCheckedByManagementCard)
{
    const QString place = says::kPlaceManagementCard;
    const QString failed = says::kVerificationFailed;
    // An unsuitable or missing card on the first reading brings the request to place one, and a
    // second reading decides. So there is one read when the first card fits, two otherwise, and
    // none when no management card is defined. A closed card does not count as defined; a lost one
    // still does.
    const struct {
        const char* what;
        const char* cards; // statement run first; nullptr: the fixture's management card 1
        std::optional<sim::SimCard> onReader;
        int refusedReads; // the issuer refuses this many readings
        QStringList messages;
        bool shown;
        // 0 where the check was skipped; without a dialog the value is not used.
        qint64 operatorCard;
        int reads;
    } cases[] = {
        {"management card on the issuer", nullptr, card(1, 0, 85), 0, {}, true, 1, 1},
        {"placed after the first reading", nullptr, card(7, 0, 85), 1, {place}, true, 7, 2},
        {"a staff card", nullptr, card(10001, 2000), 0, {place, failed}, false, 0, 2},
        {"no card", nullptr, std::nullopt, 0, {place, failed}, false, 0, 2},
        {"number 100", nullptr, card(100, 0, 85), 0, {place, failed}, false, 0, 2},
        {"a locked management card", nullptr, card(1, 0, 85, 2), 0, {place, failed}, false, 0, 2},
        {"no management card defined", "delete from cyCard where CardLevel = 9", card(10001, 2000), 0, {}, true, 0, 0},
        {"only a closed one", "update cyCard set State = 3 where CardLevel = 9", std::nullopt, 0, {}, true, 0, 0},
        {"a lost one counts", "update cyCard set State = 1 where CardLevel = 9", card(1, 0, 85), 0, {}, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the state changes of earlier cases.
        exec("update cyCard set State = 0 where CardLevel = 9");
        // The case that deletes the level 9 cards takes card 1 with it, so it is put back for the
        // cases that follow.
        if (!count("select count(*) from cyCard where kh = 1"))
            exec("INSERT INTO cyCard (kh, empid, CardLevel, FKDate) VALUES (1, 6, 9, '2025-12-01 08:00:00')");
        if (c.cards)
            exec(c.cards);
        seams.prompter.clear();
        terminals.clearFaults(kIssuer);
        if (c.refusedReads)
            terminals.injectFault(kIssuer, refuse("GetCardCyInfo", c.refusedReads));
        terminals.setCard(kIssuer, c.onReader);
        // Reads and windows add up over the whole test, so each case is measured by the
        // difference.
        const int readsBefore = cardReads();
        const int windowsBefore = static_cast<int>(seams.runner.windows().size());
        // Stays -1 when no dialog opens, which sets that apart from operator 0.
        qint64 shownOperator = -1;
        // Queued only where a dialog is expected; a step left over would be handed to a later
        // case's dialog.
        if (c.shown)
            seams.runner.then([&](QWidget& w) { shownOperator = dynamic_cast<TFkctk&>(w).ManagementCard; });
        OpenRefundCorrection(nullptr, site.db(), transaction(addTransaction(6, "-8.00", kNow)));
        EXPECT_EQ(seams.prompter.texts(), c.messages);
        if (!c.messages.isEmpty()) {
            // The first message is the request to place the card, an information under the check's
            // own title.
            EXPECT_EQ(seams.prompter.records().first().title, says::kVerifyTitle);
            EXPECT_EQ(seams.prompter.records().first().kind, ui::MessageKind::Information);
        }
        // After the second failed reading the last message is an error under the system title.
        if (!c.shown && !c.messages.isEmpty()) {
            EXPECT_EQ(seams.prompter.last()->title, ui::kSystemTitle);
            EXPECT_EQ(seams.prompter.last()->kind, ui::MessageKind::Error);
        }
        EXPECT_EQ(seams.runner.windows().size() - windowsBefore, c.shown ? 1 : 0);
        EXPECT_EQ(shownOperator, c.shown ? c.operatorCard : -1);
        EXPECT_EQ(cardReads() - readsBefore, c.reads);
        EXPECT_FALSE(domain::DriverLibraryLoaded());
    }

    // No terminal serves as card issuer.
    exec("delete from cyDevice where JH = 65021");
    seams.prompter.clear();
    OpenRefundCorrection(nullptr, site.db(), transaction(addTransaction(6, "-8.00", kNow)));
    // Without an issuer there is nothing to read a card on, so one message ends the attempt and no
    // request to place a card follows.
    ASSERT_EQ(seams.prompter.records().size(), 1);
    EXPECT_EQ(seams.prompter.last()->title, says::kVerifyTitle);
    EXPECT_EQ(seams.prompter.last()->text, says::kNoIssuer);
    EXPECT_EQ(seams.runner.pending(), 0);
}

// "充值纠错改退款": every row of the card with the recharge's serial turns
// into a refund; the list is read again.
TEST_F(CorrectionTest, RechargeCorrectedToRefund)
{
    // The two recharges lie on either side of the 30-day limit, and the consumption is recent
    // enough to be refused for its type alone.
    const struct {
        const char* what;
        int type;
        int ageDays;
        const QString* message;
        bool changed;
    } cases[] = {
        {"a recharge of 29 days ago", 8, 29, &says::kRechargeCorrected, true},
        {"a recharge of 31 days ago", 8, 31, &says::kOnlyThirtyDays, false},
        {"a consumption", 6, 1, &says::kNotRecharge, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from cyBill");
        const QDateTime when = kNow.addDays(-c.ageDays);
        const qint64 id = addTransaction(c.type, "50.00", when, 10002, 3);
        addTransaction(c.type, "50.00", when.addSecs(60), 10002, 3); // the same serial twice
        // Same card but serial 9: this recharge must come through every case unchanged.
        addTransaction(8, "20.00", when.addSecs(120), 10002, 9);
        // addTransaction() does not fill `ssje`. It gets the amount here, so that the 0 written by
        // the correction can be told from a value never set.
        exec("update cyBill set ssje = je");

        Tfrm_TxnLedger w;
        w.attachConnection(&site.db());
        seams.prompter.clear();
        w.doRechargeCorrection(); // no list yet: nothing happens
        ASSERT_TRUE(w.doShow());
        // Starts at the transaction's own day, so that even the one of 31 days ago is in the list.
        w.setDateRange(when.date(), kNow.date());
        w.doQuery();
        ASSERT_TRUE(w.Rep.locate(QStringLiteral("id"), num(id)));
        // Acts on the row located above; its card and serial select the rows to change.
        w.doRechargeCorrection();
        EXPECT_EQ(seams.prompter.texts(), QStringList{*c.message});
        // Both rows of serial 3 change, not just the located one: two after an accepted
        // correction, none after a refused one.
        EXPECT_EQ(count("select count(*) from cyBill where type = 7 and ssje = 0 and bak = '充值纠错为退款'"), c.changed ? 2 : 0);
        EXPECT_EQ(count("select count(*) from cyBill where lsh = 9 and type = 8 and ssje = 20"), 1);
        // The list shows the rows as they are now.
        ASSERT_TRUE(w.Rep.locate(QStringLiteral("id"), num(id)));
        EXPECT_EQ(w.Rep.value(QStringLiteral("type")).toInt(), c.changed ? 7 : c.type);
    }
}

} // namespace
