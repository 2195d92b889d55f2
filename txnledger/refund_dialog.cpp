/*
 * Carries a correction refund from the first checks on the transaction to the new balance on the
 * card. OpenRefundCorrection turns away unsuitable transactions, has the operator verified and
 * hands issuer and management card to the dialog before running it. Inside, a successful readCard
 * has to precede refund, because it enables btnTK and supplies person number, card serial and
 * balance before. The text fields double as state: amountTyped writes the balance after into
 * Edit9, and refund parses the amounts back out of the controls. RecordRefund reaches the card
 * through callbacks, and its outcome decides the messages and whether another try is possible.
 */
#include "txnledger/refund_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

#include "domain/common/dbhelpers.h"
#include "platform/core/clock.h"
#include "platform/db/error.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"

namespace canteen::txnledger {

using db::Decimal;
using ui::Prompter;
namespace text = correction_text;

namespace {

const QString kCaption = QStringLiteral("扣错退款 ");
const QString kRule = QStringLiteral("1、[退款后余额] =  [退款前余额] + [退款金额] \n\n2、[退款金额]不能大于[本次消费]金额");
const QString kZero = QStringLiteral("0.00");

// The framework's standard message for a failed operation.
void reportError(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const db::DbError*>(&error))
        Prompter::current().error(QStringLiteral("错误"), e->message());
    else
        Prompter::current().error(QStringLiteral("错误"), QString::fromUtf8(error.what()));
}

// The edit belongs to `parent` through Qt's ownership, so nothing here deletes it; the name given
// becomes the object name, by which findChild can reach it.
QLineEdit* field(QWidget* parent, const char* name, bool readOnly)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

} // namespace

// Holds a reference to the connection, which must outlive the dialog, and copies the transaction.
// buildLayout comes before the lines that fill the fields, since the control pointers are null
// until then.
TFkctk::TFkctk(db::Connection& con, const CorrectedTransaction& txn, QWidget* owner) : QDialog(owner), con_(con)
{
    setObjectName(QStringLiteral("Fkctk"));
    setWindowTitle(kCaption);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    buildLayout();

    TxnTerminal = txn.jh;
    TxnTime = txn.rq;
    Txn = txn;
    // A consumption is stored with a negative amount, so the sign is turned here: a je of -12.50
    // becomes 12.50, and refund() later parses this text as the positive consumption.
    edtXF->setText(MoneyText(-txn.je));
    EmpLabel->setText(QStringLiteral("0"));
    // This is the card number of the transaction, not of the card on the issuer: readCard compares
    // the card with it, and refund() writes to this number.
    Edit5->setText(QString::number(txn.kh));
    Edit9->setText(kZero);

    connect(btnRC, &QPushButton::clicked, this, [this] { readCard(); });
    connect(btnTK, &QPushButton::clicked, this, [this] { refund(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { reject(); });
    // textEdited is emitted for the user's typing but not for setText, so resetAmount can zero the
    // field without amountTyped replacing the status lines in Info1.
    connect(edtST, &QLineEdit::textEdited, this, [this] { amountTyped(); });
}

void TFkctk::buildLayout()
{
    auto* card = new QGroupBox(QStringLiteral(" 卡信息 "), this);
    Edit1 = field(card, "Edit1", true);
    Edit2 = field(card, "Edit2", true);
    Edit3 = field(card, "Edit3", true);
    Edit4 = field(card, "Edit4", true);
    Edit5 = field(card, "Edit5", true);
    Edit6 = field(card, "Edit6", true);
    EmpLabel = new QLabel(card);
    EmpLabel->setObjectName(QStringLiteral("EmpLabel"));
    EmpLabel->hide();
    auto* cardGrid = new QGridLayout(card);
    // Each pair of label and edit takes two grid columns: `column` 1 puts its label into grid
    // column 2 and its edit into 3.
    const auto place = [](QGridLayout* grid, int row, int column, const QString& caption, QWidget* edit) {
        auto* label = new QLabel(caption, edit->parentWidget());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, column * 2);
        grid->addWidget(edit, row, column * 2 + 1);
    };
    place(cardGrid, 0, 0, QStringLiteral("部 门："), Edit1);
    place(cardGrid, 0, 1, QStringLiteral("人员编号："), Edit2);
    place(cardGrid, 1, 0, QStringLiteral("姓 名："), Edit3);
    place(cardGrid, 1, 1, QStringLiteral("卡类别："), Edit4);
    place(cardGrid, 2, 0, QStringLiteral("卡 号："), Edit5);
    place(cardGrid, 2, 1, QStringLiteral("有效日期："), Edit6);

    auto* correction = new QGroupBox(QStringLiteral(" 纠错信息 "), this);
    edtXF = field(correction, "edtXF", true);
    edtXF->setMaxLength(7);
    edtXF->setText(kZero);
    // The balances come from the card and the amount typed; they are not typed.
    Edit8 = field(correction, "Edit8", true);
    Edit8->setText(kZero);
    edtST = field(correction, "edtST", false);
    edtST->setMaxLength(10);
    edtST->setText(kZero);
    // Admits up to seven digits, a point and two decimals; 1234567.89 fills the ten characters of
    // setMaxLength exactly. Empty text and a lone point pass as well, so callers still have to
    // check the result of ParseAmount.
    edtST->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,7}(\\.\\d{0,2})?$")), edtST));
    Edit9 = field(correction, "Edit9", true);
    Edit9->setText(kZero);
    Edit11 = field(correction, "Edit11", false);
    Edit11->setText(QStringLiteral("消费纠错"));
    Edit11->setEnabled(false);
    auto* correctionGrid = new QGridLayout(correction);
    place(correctionGrid, 0, 0, QStringLiteral("本次消费："), edtXF);
    place(correctionGrid, 0, 1, QStringLiteral("退款前余额："), Edit8);
    place(correctionGrid, 1, 0, QStringLiteral("退款金额："), edtST);
    place(correctionGrid, 1, 1, QStringLiteral("退款后余额："), Edit9);
    auto* remark = new QLabel(QStringLiteral("备   注："), correction);
    remark->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    correctionGrid->addWidget(remark, 2, 0);
    correctionGrid->addWidget(Edit11, 2, 1, 1, 3);

    auto* hints = new QGroupBox(QStringLiteral(" 提示信息 "), this);
    Info1 = new QPlainTextEdit(hints);
    Info1->setObjectName(QStringLiteral("Info1"));
    Info1->setReadOnly(true);
    Info1->setPlainText(kRule);
    Info1->setFixedHeight(fontMetrics().lineSpacing() * 5 + 12);
    (new QVBoxLayout(hints))->addWidget(Info1);

    btnRC = new QPushButton(QStringLiteral("读卡"), this);
    btnRC->setObjectName(QStringLiteral("btnRC"));
    btnTK = new QPushButton(QStringLiteral("退款"), this);
    btnTK->setObjectName(QStringLiteral("btnTK"));
    btnTK->setEnabled(false);
    btnExit = new QPushButton(QStringLiteral("退出"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // Push buttons in a QDialog are auto-default, so without this Enter in the amount field would
    // press one of them.
    for (QPushButton* b : {btnRC, btnTK, btnExit})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRC);
    buttons->addWidget(btnTK);
    buttons->addWidget(btnExit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(card);
    layout->addWidget(correction);
    layout->addWidget(hints);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Centres the dialog at its first show; placed_ keeps a later show from moving a window the user
// has dragged elsewhere.
void TFkctk::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    edtST->setFocus();
}

// Zeroes the amount and the balance after together. refund() refuses a balance after of 0.00, so
// an amount has to be typed before a refund can go through.
void TFkctk::resetAmount()
{
    edtST->setText(kZero);
    Edit9->setText(kZero);
    edtST->setFocus();
}

// Without a holder the person fields are blanked, and since refund() refuses an empty Edit2, such
// a card gets no refund. Class and balance come from the card itself and are shown either way.
void TFkctk::showCard(const CardInfo& card, const std::optional<CardHolder>& holder)
{
    Edit1->setText(holder ? holder->department : QString());
    Edit2->setText(holder ? holder->workNumber : QString());
    Edit6->setText(holder && holder->expiry.isValid() ? holder->expiry.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    Edit4->setText(domain::CardClassName(con_, card.classCode));
    Edit3->setText(holder ? holder->name : QString());
    Edit8->setText(MoneyText(card.balance));
}

// Checks in this order: link, read, card identity, unfinished refunds, refusal, state. The early
// returns leave btnTK disabled; it is enabled for a card in state "1" when RefundOffered agrees.
void TFkctk::readCard()
{
    // Disabled before anything can fail, so that a failed second read does not leave the button
    // enabled by the first one.
    btnTK->setEnabled(false);
    Info1->setPlainText(text::kReading);
    try {
        ui::WaitCursor wait;
        IssuerLink link(Issuer);
        if (!link.isOpen()) {
            // Released before the message box, which would otherwise come up under the wait
            // cursor; the later branches do the same.
            wait.release();
            Prompter::current().error(ui::kSystemTitle, Issuer.address + text::kIssuerUnreachable);
            return;
        }
        const std::optional<CardInfo> card = link.readCard();
        if (!card) {
            wait.release();
            Prompter::current().information(ui::kSystemTitle, text::kReadFailed);
            Info1->appendPlainText(text::kReadFailed);
            resetAmount();
            return;
        }
        CardSerial = card->serial;
        if (!IsTransactionCard(*card, Edit5->text().toLongLong())) {
            wait.release();
            btnTK->setEnabled(false);
            Prompter::current().information(ui::kSystemTitle, text::kWrongCard);
            return;
        }
        // Comes after the identity check, so that a foreign card settles nothing through this
        // dialog, and before CardRefusal, so that a refused card still gets its unfinished refunds
        // settled.
        settleRefundsOf(*card);
        const QString refusal = CardRefusal(con_, *card);
        if (!refusal.isEmpty()) {
            wait.release();
            Prompter::current().information(ui::kSystemTitle, refusal);
            return;
        }
        const std::optional<CardHolder> holder = FindCardHolder(con_, card->number);
        if (holder)
            EmpLabel->setText(holder->personNumber);
        if (card->state == QLatin1String("1")) {
            showCard(*card, holder);
            Info1->appendPlainText(text::kReadDone);
            // Edit2 holds the work number only once showCard has run, so this line has to stay
            // after it.
            btnTK->setEnabled(RefundOffered(card->number, Edit2->text()));
        } else {
            Info1->appendPlainText(text::kClosedCard);
        }
        resetAmount();
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TFkctk::amountTyped()
{
    Info1->setPlainText(text::kTypeAmount);
    const std::optional<Decimal> amount = ParseAmount(edtST->text());
    const std::optional<Decimal> before = Decimal::parse(Edit8->text());
    const std::optional<Decimal> consumption = Decimal::parse(edtXF->text());
    // If one of the three texts does not parse, the prompt to type an amount stays and no preview
    // is made.
    if (!amount || !before || !consumption)
        return;
    // Follows the rule shown in Info1: a balance before of 20.00 and an amount of 5.00 give 25.00
    // in Edit9, which refund() then takes as the new balance.
    const RefundPreview preview = PreviewRefund(*before, *amount, *consumption, RefundMayExceedConsumption());
    Info1->setPlainText(preview.status);
    Edit9->setText(preview.after);
}

// A refund of this card left unfinished is settled by the card just read
// before another is made.
void TFkctk::settleRefundsOf(const CardInfo& card)
{
    const QStringList settled = SettleCardRefunds(con_, card);
    if (settled.isEmpty())
        return;
    for (const QString& line : settled)
        Info1->appendPlainText(line);
    // readCard's wait cursor has to go on after this box, so an arrow is laid over it for the
    // message instead of releasing it.
    ui::WaitCursor normal(Qt::ArrowCursor);
    Prompter::current().information(ui::kSystemTitle, settled.join(QLatin1Char('\n')));
}

// Ends an attempt that may be repeated: btnRC comes back and btnTK is left as it was, so the user
// can correct the amount and press again.
void TFkctk::refundRefused(const QString& message)
{
    Prompter::current().error(ui::kSystemTitle, message);
    btnRC->setEnabled(true);
}

// Tests the field texts first, then the refund limit in the database, then the issuer link, and
// calls RecordRefund last. Refusals go through refundRefused and allow another try; the other
// endings go through stop(), so that a card whose state may be in doubt is not credited twice from
// one dialog.
void TFkctk::refund()
{
    btnRC->setEnabled(false);
    if (Edit2->text().isEmpty()) {
        refundRefused(text::kNoPerson);
        return;
    }
    const std::optional<Decimal> amount = ParseAmount(edtST->text());
    const std::optional<Decimal> consumption = Decimal::parse(edtXF->text());
    if (!amount || !consumption) {
        refundRefused(text::kBadBalance);
        return;
    }
    // Read once, so that the check below, the limit check and the recorded entry all judge by the
    // same setting.
    const bool mayExceed = RefundMayExceedConsumption();
    // Looks at this one amount: a consumption of 12.50 admits 12.50 and refuses 12.51. The limit
    // check further down also takes in what was refunded earlier.
    if (*amount > *consumption && !mayExceed) {
        refundRefused(text::kAmountTooHigh);
        return;
    }
    // Locks both buttons, after which a new attempt needs the dialog opened again.
    const auto stop = [this] {
        btnTK->setEnabled(false);
        btnRC->setEnabled(false);
    };
    try {
        const QString overRefund = RefundLimitRefusal(*consumption, RefundedSoFar(con_, Txn, true), *amount, mayExceed);
        if (!overRefund.isEmpty()) {
            refundRefused(overRefund);
            return;
        }
        ui::WaitCursor wait;
        IssuerLink link(Issuer);
        if (!link.isOpen()) {
            wait.release();
            refundRefused(Issuer.address + text::kIssuerUnreachable);
            return;
        }
        // The new balance is the one amountTyped left in Edit9. 0.00 is what resetAmount puts
        // there, so it counts as no valid balance.
        const std::optional<Decimal> newBalance = Decimal::parse(Edit9->text());
        if (!newBalance || *newBalance == Decimal(0, 2)) {
            wait.release();
            refundRefused(text::kBadBalance);
            return;
        }
        // The balance goes to the card in whole hundredths: 25.00 becomes 2500.
        const qint64 hundredths = newBalance->rescaled(2).units();
        if (hundredths == 0) {
            stop();
            return;
        }
        Info1->setPlainText(text::kPreparing);
        RefundEntry entry;
        entry.personNumber = EmpLabel->text();
        entry.card = Edit5->text().toLongLong();
        entry.time = TxnTime;
        entry.amount = *amount;
        // Worked back from the new balance, so that before plus amount equals after within the
        // entry: 25.00 less 5.00 gives 20.00.
        entry.balanceBefore = *newBalance - *amount;
        entry.newBalance = *newBalance;
        entry.operatorCard = ManagementCard;
        entry.terminal = TxnTerminal;
        entry.serial = CardSerial;
        entry.issuer = Issuer.jh;
        entry.today = Clock::current().now().date();
        entry.consumption = Txn;
        entry.mayExceed = mayExceed;
        // Fetched before recording begins, so that a failure here throws while neither ledger nor
        // card has been touched.
        const QByteArray key = CardKey(con_);
        RefundCard onIssuer;
        // Both callbacks capture link, key and entry by reference, so they must not be kept beyond
        // this block.
        onIssuer.write = [&] { return link.writeBalance(key, entry.card, hundredths); };
        // A write whose answer was lost: the card is read back, over a new
        // link when the old one is gone.
        onIssuer.read = [&]() -> std::optional<CardInfo> {
            if (std::optional<CardInfo> card = link.readCard())
                return card;
            return link.reopen() ? link.readCard() : std::nullopt;
        };
        const RefundResult result = RecordRefund(con_, entry, onIssuer);
        wait.release();
        // Handled ahead of stop(), as this is the one outcome that lets the user try again; its
        // case in the switch merely completes the enum.
        if (result.outcome == RefundOutcome::Refused) {
            refundRefused(result.message);
            return;
        }
        stop();
        const QString before = MoneyText(entry.balanceBefore);
        switch (result.outcome) {
        case RefundOutcome::Refunded: Info1->appendPlainText(text::kRefunded); break;
        case RefundOutcome::Refused: break;
        case RefundOutcome::DatabaseFailed:
            Info1->appendPlainText(text::kCardUntouched.arg(before));
            Prompter::current().error(ui::kSystemTitle,
                                      text::kDatabaseFailed + QLatin1Char('\n') + text::kCardUntouched.arg(before));
            break;
        case RefundOutcome::CardNotWritten:
            Info1->appendPlainText(text::kCardNotWritten.arg(before));
            Info1->appendPlainText(text::kRefundFailed);
            break;
        case RefundOutcome::WrittenNotRecorded:
            Info1->appendPlainText(text::kWrittenNotRecordedStatus);
            Prompter::current().error(
                ui::kSystemTitle,
                text::kWrittenNotRecorded.arg(MoneyText(entry.amount), MoneyText(entry.newBalance), result.message));
            break;
        case RefundOutcome::WriteUnknown:
            Info1->appendPlainText(text::kWriteUnknownStatus);
            Prompter::current().error(ui::kSystemTitle, text::kWriteUnknown);
            break;
        }
    } catch (const std::exception& e) {
        // Nothing was recorded and the card was not written.
        stop();
        // `entry` is out of scope here, so the balance comes from Edit8, where showCard put the
        // balance read from the card.
        Info1->appendPlainText(text::kCardUntouched.arg(Edit8->text()));
        Info1->appendPlainText(text::kRefundFailed);
        reportError(e);
    }
}

// Judges the transaction itself first, then earlier refunds, then the operator; each failure ends
// with a message and no dialog.
void OpenRefundCorrection(QWidget* owner, db::Connection& con, const CorrectedTransaction& txn)
{
    const QString refusal = RefundRefusal(txn, Clock::current().now());
    if (!refusal.isEmpty()) {
        Prompter::current().information(ui::kSystemTitle, refusal);
        return;
    }
    try {
        // No new amount is known yet, so 0.00 is passed for it; -txn.je is the consumption as a
        // positive number.
        const QString refunded = RefundLimitRefusal(-txn.je, RefundedSoFar(con, txn, false), Decimal(0, 2), true);
        if (!refunded.isEmpty()) {
            Prompter::current().information(ui::kSystemTitle, refunded);
            return;
        }
    } catch (const std::exception& e) {
        reportError(e);
        return;
    }
    // Built ahead of the verification but shown only after it; the returns below destroy it
    // unshown.
    TFkctk dialog(con, txn, owner);
    OperatorVerification verification;
    try {
        ui::WaitCursor wait;
        verification = VerifyOperator(con, [] {
            ui::WaitCursor normal(Qt::ArrowCursor);
            Prompter::current().information(text::kVerifyTitle, text::kPlaceManagementCard);
        });
    } catch (const std::exception& e) {
        reportError(e);
        return;
    }
    switch (verification.outcome) {
    case VerificationOutcome::NoIssuer: Prompter::current().information(text::kVerifyTitle, text::kNoIssuer); return;
    case VerificationOutcome::Failed: Prompter::current().error(ui::kSystemTitle, text::kVerificationFailed); return;
    case VerificationOutcome::Verified: break;
    }
    // Both must be set before run(): readCard opens its link with Issuer, and refund() records the
    // management card as the operator's.
    dialog.Issuer = verification.issuer;
    dialog.ManagementCard = verification.managementCard;
    ui::ModalRunner::current().run(dialog);
}

} // namespace canteen::txnledger
