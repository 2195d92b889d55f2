/*
 * Corrects transactions after the fact, above all by refunding a consumption onto the card lying
 * on the issuer, and keeps card and database in step although the two cannot change in one
 * transaction. RecordRefund therefore stores the refund as pending, makes that durable, writes the
 * card and then turns the pending refund into a type-7 row. If the outcome stays open in between,
 * the refund remains pending. SettlePendingRefunds later reads the card, and JudgeCardWrite
 * decides from its serial and balance whether the write took place. The other functions check the
 * operator, the card, the age of the transaction and the amount beforehand.
 */
#include "txnledger/corrections.h"

#include <QFile>
#include <QStringList>

#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "domain/terminals/bridge.h"
#include "platform/core/clock.h"
#include "platform/db/error.h"

namespace canteen::txnledger {

using db::Decimal;
using db::Value;

namespace {

constexpr int kConsumption = 6;
constexpr int kMealOrderDeduction = 11;
constexpr int kRecharge = 8;

// qint64 is long long, while std::int64_t is plain long on some platforms; the cast always hands
// Value the same type.
Value number(qint64 v)
{
    return Value(static_cast<std::int64_t>(v));
}

// Text that is blank or not a number returns false and leaves 0 in `out`, so the result has to be
// checked before the number is used.
bool wholeNumber(const QString& text, qint64& out)
{
    bool ok = false;
    out = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

bool RefundMayExceedConsumption()
{
    // The presence of the marker file decides, not its contents. It is looked up at each call, so
    // adding or removing it takes effect without a restart.
    return QFile::exists(domain::HostFolder() + kRefundMarker);
}

// ---- the transaction corrected -----------------------------------------------------------

std::optional<CorrectedTransaction> CurrentTransaction(const db::Dataset& detail)
{
    // Without a current record there is nothing to read the fields from.
    if (!detail.isOpen() || detail.isEmpty() || detail.recNo() < 0)
        return std::nullopt;
    CorrectedTransaction t;
    // The id is optional in the dataset; without it t.id keeps its initial value. The fields below
    // are read without such a test and have to be there.
    if (detail.fieldIndex(QStringLiteral("id")) >= 0)
        t.id = detail.value(QStringLiteral("id")).toInt();
    t.kh = detail.value(QStringLiteral("kh")).toInt();
    t.type = static_cast<int>(detail.value(QStringLiteral("type")).toInt());
    t.rq = detail.value(QStringLiteral("rq")).toDateTime();
    t.je = detail.value(QStringLiteral("je")).toDecimal(2);
    t.jh = static_cast<int>(detail.value(QStringLiteral("jh")).toInt());
    t.lsh = detail.value(QStringLiteral("lsh")).toInt();
    return t;
}

// Age is tested before type, so an old recharge gets the text about the ten days. Exactly ten days
// still passes: at noon on the 15th, a consumption from noon on the 5th is accepted and one from
// 11:59 is refused.
QString RefundRefusal(const CorrectedTransaction& txn, const QDateTime& now)
{
    if (txn.rq < now.addDays(-10))
        return correction_text::kOnlyTenDays;
    if (txn.type != kConsumption && txn.type != kMealOrderDeduction)
        return correction_text::kNotConsumption;
    return {};
}

// Works like RefundRefusal with a limit of thirty days, and lets through recharges alone.
QString RechargeCorrectionRefusal(const CorrectedTransaction& txn, const QDateTime& now)
{
    if (txn.rq < now.addDays(-30))
        return correction_text::kOnlyThirtyDays;
    if (txn.type != kRecharge)
        return correction_text::kNotRecharge;
    return {};
}

void CorrectRechargeToRefund(db::Connection& con, const CorrectedTransaction& txn)
{
    // The row is found by card number and serial, not by id, so this also works for a transaction
    // read from a dataset without an id field.
    con.execute(QString::fromUtf8(correction_sql::kRechargeToRefund), {number(txn.kh), number(txn.lsh)});
}

// ---- the card on the issuer --------------------------------------------------------------

std::optional<CardInfo> ParseCardInfo(const QString& reply)
{
    const QStringList items = reply.split(QLatin1Char(','));
    // The reply holds card number, class code, state, balance in hundredths, serial and expiry, in
    // this order. "12345,3,1,2550,17," and an expiry gives card 12345 with a balance of 25.50 and
    // serial 17. Further items are ignored; a reply with fewer than six, or with text where a
    // number belongs, gives no card at all.
    if (items.size() < 6)
        return std::nullopt;
    CardInfo card;
    qint64 classCode = 0, hundredths = 0;
    if (!wholeNumber(items[0], card.number) || !wholeNumber(items[1], classCode) || !wholeNumber(items[3], hundredths) ||
        !wholeNumber(items[4], card.serial))
        return std::nullopt;
    card.classCode = static_cast<int>(classCode);
    card.state = items[2].trimmed();
    card.balance = Decimal(hundredths, 2);
    card.expiry = items[5].trimmed();
    return card;
}

bool IsManagementCard(const CardInfo& card)
{
    // All three conditions have to hold; number 99 can pass, 100 cannot.
    return card.number < 100 && card.classCode == 85 && card.state == QLatin1String("1");
}

std::optional<CardIssuer> FindCardIssuer(db::Connection& con)
{
    CardIssuer issuer;
    if (!domain::CardIssuerLink(con, issuer.address, issuer.port, issuer.jh))
        return std::nullopt;
    // Comes after the link data, because the driver is looked up by the number that CardIssuerLink
    // filled in.
    issuer.driverPath = domain::DriverPathForTerminal(con, issuer.jh);
    return issuer;
}

// The constructor does not report a failed opening, so isOpen has to be asked before the card is
// used. The driver calls below go by the driver's path and the issuer's number, not through link_.
IssuerLink::IssuerLink(const CardIssuer& issuer) : issuer_(issuer)
{
    reopen();
}

bool IssuerLink::reopen()
{
    // Assigning the new link alone would build it while the old one still held the lock.
    link_.reset(); // its lock too: the new link takes it again
    link_ = std::make_unique<domain::TerminalLink>(issuer_.driverPath, issuer_.address, issuer_.port, domain::TerminalWait{},
                                                   issuer_.jh);
    return link_->isOpen();
}

std::optional<CardInfo> IssuerLink::readCard()
{
    const QByteArray in = domain::DriverInText({QString::number(issuer_.jh)});
    QByteArray reply;
    // No card comes back both when the driver call fails and when its reply cannot be read;
    // callers cannot tell the two apart.
    if (!domain::CallDriver(issuer_.driverPath, QStringLiteral("GetCardCyInfo"), &in, &reply))
        return std::nullopt;
    return ParseCardInfo(QString::fromLatin1(reply));
}

bool IssuerLink::writeBalance(const QByteArray& passwordBytes, qint64 card, qint64 hundredths)
{
    // The driver takes its items by position: terminal, password, card, amount. The amount is a
    // whole number of hundredths, so 25.50 is passed as 2550.
    const QByteArray in = domain::DriverInText({QString::number(issuer_.jh), domain::DriverItem::maskedBytes(passwordBytes),
                                                QString::number(card), QString::number(hundredths)});
    QByteArray reply;
    return domain::CallDriver(issuer_.driverPath, QStringLiteral("WriteToCardJe"), &in, &reply);
}

// ---- the operator ------------------------------------------------------------------------

bool ManagementCardsExist(db::Connection& con)
{
    return !con.query(QString::fromUtf8(correction_sql::kManagementCards))->isEmpty();
}

namespace {

// The link lives for this one reading. VerifyOperator therefore does not hold the issuer's lock
// while it asks for the card, and its second try opens a new link.
std::optional<qint64> readManagementCard(const CardIssuer& issuer)
{
    IssuerLink link(issuer);
    if (!link.isOpen())
        return std::nullopt;
    const std::optional<CardInfo> card = link.readCard();
    if (!card || !IsManagementCard(*card))
        return std::nullopt;
    return card->number;
}

} // namespace

OperatorVerification VerifyOperator(db::Connection& con, const std::function<void()>& askForCard)
{
    OperatorVerification v;
    const std::optional<CardIssuer> issuer = FindCardIssuer(con);
    if (!issuer) {
        v.outcome = VerificationOutcome::NoIssuer;
        return v;
    }
    v.issuer = *issuer;
    // With no management card in the database there is none to ask for, and the operator counts as
    // verified; managementCard then keeps its initial value.
    if (!ManagementCardsExist(con)) {
        v.outcome = VerificationOutcome::Verified;
        return v;
    }
    // The card is read at most twice, and the operator is asked in between, so a card already
    // lying on the issuer needs no question. Without a callback the second reading follows at
    // once.
    std::optional<qint64> card = readManagementCard(*issuer);
    if (!card) {
        if (askForCard)
            askForCard();
        card = readManagementCard(*issuer);
    }
    // Returns with the outcome a new OperatorVerification starts with; the issuer is already
    // filled in.
    if (!card)
        return v;
    v.outcome = VerificationOutcome::Verified;
    v.managementCard = *card;
    return v;
}

// ---- the card to refund ------------------------------------------------------------------

bool IsTransactionCard(const CardInfo& card, qint64 transactionCard)
{
    // A matching number is not enough: below 1000 the card is turned down even when it is the
    // transaction's own.
    return card.number == transactionCard && card.number >= 1000;
}

// The first reason found is the one returned. Loss is looked up in the database; the lock and the
// expiry come from what was read off the card.
QString CardRefusal(db::Connection& con, const CardInfo& card)
{
    if (!con.query(QString::fromUtf8(correction_sql::kLostCard), {number(card.number)})->isEmpty())
        return correction_text::kLostCard;
    if (card.state == QLatin1String("2"))
        return correction_text::kLockedCard;
    if (domain::CardExpired(card.expiry))
        return correction_text::kExpiredCard;
    return {};
}

std::optional<CardHolder> FindCardHolder(db::Connection& con, qint64 card)
{
    const auto rows = con.query(QString::fromUtf8(correction_sql::kCardHolder), {number(card)});
    // No row means that the card has no holder on file. If there are several, the first one
    // counts.
    if (rows->isEmpty())
        return std::nullopt;
    const auto text = [&](const char* field) {
        return rows->valueAt(0, rows->requireField(QString::fromLatin1(field))).toString().trimmed();
    };
    CardHolder h;
    h.personNumber = text("Empid");
    h.department = text("DeptName");
    h.workNumber = text("gh");
    h.name = text("Name");
    h.expiry = rows->valueAt(0, rows->requireField(QStringLiteral("yxrq"))).toDateTime().date();
    return h;
}

bool RefundOffered(qint64 card, const QString& workNumber)
{
    // The limit itself is excluded: card 10000 gets no offer, 10001 does if it has a work number.
    return card > 10000 && !workNumber.isEmpty();
}

// ---- the amounts -------------------------------------------------------------------------

QString MoneyText(const Decimal& amount)
{
    return amount.rescaled(2).toString();
}

std::optional<Decimal> ParseAmount(const QString& text)
{
    // An empty field counts as 0.00 and not as an error, so nullopt is left for text that is no
    // amount.
    if (text.trimmed().isEmpty())
        return Decimal(0, 2);
    return Decimal::parse(text);
}

RefundPreview PreviewRefund(const Decimal& before, const Decimal& amount, const Decimal& consumption, bool mayExceed)
{
    if (amount > consumption && !mayExceed)
        return {correction_text::kAmountTooHighStatus, MoneyText(before)};
    return {correction_text::kTypeAmount, MoneyText(before + amount)};
}

// ---- the refund unit ----------------------------------------------------------------------

void EnsureRefundLinks(db::Connection& con)
{
    // Callers run this each time, so the test has to come first: the statements that create the
    // links run only where they do not exist yet.
    if (!con.query(QString::fromUtf8(correction_sql::kHasRefundLinks))->isEmpty())
        return;
    for (const char* sql : correction_sql::kCreateRefundLinks)
        con.execute(QString::fromUtf8(sql));
}

namespace {

Decimal sum(db::Connection& con, const char* sql, const db::Params& params)
{
    const auto rows = con.query(QString::fromUtf8(sql), params);
    return rows->isEmpty() ? Decimal(0, 2) : rows->valueAt(0, 0).toDecimal(2);
}

QDateTime now()
{
    return Clock::current().now();
}

// Runs while another error is being handled, so a failure here must not take that error's place.
// The test for an open transaction covers the case where begin itself failed.
void rollbackQuietly(db::Connection& con)
{
    try {
        if (con.inTransaction())
            con.rollback();
    } catch (const db::DbError&) {}
}

// The order has to match the placeholders of kRefundRow. The row takes serial + 1, the number the
// card carries after the refund was written; JudgeCardWrite expects the same.
db::Params refundRowParams(const PendingRefund& p)
{
    return {Value(p.personNumber),
            number(p.card),
            Value(p.time),
            Value(p.amount.rescaled(2)),
            Value(p.after.rescaled(2)),
            Value(p.operatorCard),
            Value(p.terminal),
            number(p.serial + 1),
            Value(p.bak)};
}

// The type-7 row of a pending refund, and the refund settled as recorded,
// in one transaction. False when another program settled it first.
bool recordPending(db::Connection& con, const PendingRefund& p)
{
    con.begin();
    try {
        // Settling comes before the insert and doubles as the guard. If the update does not change
        // exactly one row, the refund is no longer pending, and a second type-7 row would count it
        // twice.
        if (con.execute(QString::fromUtf8(correction_sql::kRefundSettled), {1, Value(now()), number(p.id)}) != 1) {
            con.rollback();
            return false;
        }
        con.execute(QString::fromUtf8(correction_sql::kRefundRow), refundRowParams(p));
        // The new row is looked up by card and serial within the same transaction, then tied to
        // the pending refund, so that RefundedSoFar can find it through the link.
        const auto id = con.query(QString::fromUtf8(correction_sql::kRefundRowId), {number(p.card), number(p.serial + 1)});
        con.execute(QString::fromUtf8(correction_sql::kRefundRowLinked), {id->valueAt(0, 0), number(p.id)});
        con.commit();
    } catch (...) {
        // After the rollback the refund is pending again, and the caller learns of the error.
        rollbackQuietly(con);
        throw;
    }
    return true;
}

// Uses the same statement as recordPending but settles with 2 instead of 1, and writes no type-7
// row.
void cancelPending(db::Connection& con, qint64 id)
{
    con.execute(QString::fromUtf8(correction_sql::kRefundSettled), {2, Value(now()), number(id)});
}

// Tells whether the database already holds a transaction of this card under the serial that the
// refund would have used.
bool serialTaken(db::Connection& con, const PendingRefund& p)
{
    const auto rows =
        con.query(QString::fromUtf8(correction_sql::kSerialTaken), {number(p.card), number(p.serial + 1), Value(p.time)});
    return !rows->isEmpty() && rows->valueAt(0, 0).toInt() > 0;
}

QString settlementText(const QString& text, const PendingRefund& p)
{
    return text.arg(QString::number(p.card), MoneyText(p.amount));
}

} // namespace

// Adds two kinds of refunds: those linked to the transaction's id, and older ones without a link,
// matched by card, time and terminal. With withPending, refunds not yet settled count as well.
Decimal RefundedSoFar(db::Connection& con, const CorrectedTransaction& txn, bool withPending)
{
    EnsureRefundLinks(con);
    const Decimal linked = sum(con, correction_sql::kLinkedRefunds, {number(txn.id), withPending ? 0 : 1});
    const Decimal older = sum(con, correction_sql::kUnlinkedRefunds, {number(txn.kh), Value(txn.rq), Value(txn.jh)});
    return (linked + older).rescaled(2);
}

QString RefundLimitRefusal(const Decimal& consumption, const Decimal& refunded, const Decimal& amount, bool mayExceed)
{
    const Decimal none(0, 2);
    // Once something has been refunded, mayExceed no longer helps. With a consumption of 10.00 and
    // 4.00 refunded, 6.00 passes, 6.01 is refused with 6.00 left, and after 10.00 any further
    // amount is refused. With nothing refunded yet, 12.00 passes if exceeding is allowed.
    if (refunded > none) {
        if (refunded >= consumption)
            return correction_text::kAlreadyRefunded.arg(MoneyText(refunded));
        if (amount > consumption - refunded)
            return correction_text::kRefundLeft.arg(MoneyText(refunded), MoneyText(consumption - refunded));
        return {};
    }
    if (amount > consumption && !mayExceed)
        return correction_text::kAmountTooHigh;
    return {};
}

// The result tells how far the refund got. Refused, DatabaseFailed and CardNotWritten mean that
// the card did not get the refund; after WriteUnknown and WrittenNotRecorded it stays pending
// until the card is read again.
RefundResult RecordRefund(db::Connection& con, const RefundEntry& e, const RefundCard& card)
{
    PendingRefund p;
    p.personNumber = e.personNumber;
    p.card = e.card;
    p.amount = e.amount.rescaled(2);
    p.before = e.balanceBefore.rescaled(2);
    p.after = e.newBalance.rescaled(2);
    p.serial = e.serial;
    p.time = e.time;
    p.terminal = e.terminal;
    p.operatorCard = QString::number(e.operatorCard);
    p.bak = e.today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(", JH=") + QString::number(e.issuer);

    // The refund on record, and durable, before the card is touched.
    try {
        // Called ahead of begin, so the same call inside RefundedSoFar finds the links in place
        // and creates nothing within the transaction.
        EnsureRefundLinks(con);
        con.begin();
        // Pending refunds count here, so one whose card write is still unsettled already uses up
        // its share of the consumption.
        const Decimal refunded = RefundedSoFar(con, e.consumption, true);
        // A consumption is stored as a negative amount: je of -12.50 gives a limit of 12.50.
        const QString refusal = RefundLimitRefusal(-e.consumption.je, refunded, p.amount, e.mayExceed);
        if (!refusal.isEmpty()) {
            con.rollback();
            return {RefundOutcome::Refused, refusal};
        }
        con.execute(QString::fromUtf8(correction_sql::kPendingRefund),
                    {number(e.consumption.id), Value(p.personNumber), number(p.card), Value(p.amount), Value(p.before),
                     Value(p.after), number(p.serial), Value(p.time), Value(p.terminal), Value(p.operatorCard), Value(p.bak),
                     Value(now())});
        // The highest pending id of this card is the row just inserted, as the query runs before
        // the commit. Settling or cancelling the refund later needs this id.
        p.id = con.query(QStringLiteral("select max(id) from cyBillRefund where kh = ? and State = 0"), {number(p.card)})
                   ->valueAt(0, 0)
                   .toInt();
        con.commit();
    } catch (const db::DbError& error) {
        rollbackQuietly(con);
        return {RefundOutcome::DatabaseFailed, error.message()};
    }
    try {
        con.makeDurable();
    } catch (const db::DbError& error) {
        // The commit has gone through and can no longer be rolled back, so the refund is cancelled
        // by an update instead. The card has not been touched yet.
        try {
            cancelPending(con, p.id);
        } catch (const db::DbError&) {
            // Left pending: the card still holds what it held, and reading it settles that.
        }
        return {RefundOutcome::DatabaseFailed, error.message()};
    }

    bool written = false;
    // An exception is treated like a reported failure; neither proves that the card is unchanged,
    // which is why it is read next.
    try {
        written = card.write();
    } catch (const std::exception&) {
        written = false;
    }
    CardWriteSeen seen = CardWriteSeen::Written;
    if (!written) {
        std::optional<CardInfo> now;
        try {
            now = card.read();
        } catch (const std::exception&) {}
        // The card itself decides. A different card, or none, says nothing about the write.
        // Passing false for the serial means that a state which is neither the old nor the new one
        // stays unclear.
        seen = now && now->number == p.card ? JudgeCardWrite(p, *now, false) : CardWriteSeen::Unclear;
    }
    switch (seen) {
    case CardWriteSeen::NotWritten: try { cancelPending(con, p.id);
        } catch (const db::DbError&) {
            // Stays pending; the card read next time settles it as not written.
        }
        return {RefundOutcome::CardNotWritten, {}};
    // Nothing is cancelled here: if the card did take the amount, the pending row is the trace by
    // which it can still be recorded.
    case CardWriteSeen::Unclear: return {RefundOutcome::WriteUnknown, {}};
    case CardWriteSeen::Written: break;
    }
    // The card holds the refund now: whatever fails, the refund stays pending.
    try {
        recordPending(con, p);
    } catch (const db::DbError& error) {
        return {RefundOutcome::WrittenNotRecorded, error.message()};
    } catch (const std::exception& error) {
        return {RefundOutcome::WrittenNotRecorded, QString::fromUtf8(error.what())};
    }
    return {RefundOutcome::Refunded, {}};
}

QList<PendingRefund> PendingRefunds(db::Connection& con, qint64 card)
{
    // The links may not have been created yet on this database, and the query below needs them.
    EnsureRefundLinks(con);
    const auto rows = con.query(QString::fromUtf8(correction_sql::kPendingRefunds), {number(card), number(card)});
    // The rows are copied out, so SettleCardRefunds can change the table while it walks through
    // the list.
    QList<PendingRefund> out;
    for (int r = 0; r < rows->recordCount(); ++r) {
        const auto at = [&](const char* field) { return rows->valueAt(r, rows->requireField(QString::fromLatin1(field))); };
        PendingRefund p;
        p.id = at("id").toInt();
        p.personNumber = at("empid").toString().trimmed();
        p.card = at("kh").toInt();
        p.amount = at("je").toDecimal(2);
        p.before = at("ye0").toDecimal(2);
        p.after = at("ye").toDecimal(2);
        p.serial = at("lsh").toInt();
        p.time = at("rq").toDateTime();
        p.terminal = static_cast<int>(at("jh").toInt());
        p.operatorCard = at("czy").toString().trimmed();
        p.bak = at("bak").toString();
        out.append(p);
    }
    return out;
}

// For a refund with serial 17, 20.00 before and 25.00 after: a card at 17 with 20.00 was not
// written, one at 18 with 25.00 was. Serial and balance have to agree, so 18 with 20.00 matches
// neither.
CardWriteSeen JudgeCardWrite(const PendingRefund& p, const CardInfo& card, bool serialTaken)
{
    if (card.number != p.card)
        return CardWriteSeen::Unclear;
    if (card.serial == p.serial && card.balance == p.before)
        return CardWriteSeen::NotWritten;
    if (card.serial == p.serial + 1 && card.balance == p.after)
        return CardWriteSeen::Written;
    // The card has moved on since. If another transaction holds the refund's serial, the refund
    // cannot have used it and was not written; otherwise the question stays open.
    return serialTaken ? CardWriteSeen::NotWritten : CardWriteSeen::Unclear;
}

QStringList SettleCardRefunds(db::Connection& con, const CardInfo& card)
{
    QStringList texts;
    // Gives one text for each refund, except for one that another program settled in the meantime.
    for (const PendingRefund& p : PendingRefunds(con, card.number)) {
        switch (JudgeCardWrite(p, card, serialTaken(con, p))) {
        case CardWriteSeen::NotWritten:
            cancelPending(con, p.id);
            texts << settlementText(correction_text::kSettledNotWritten, p);
            break;
        case CardWriteSeen::Written:
            try {
                // On a database error the transaction is rolled back, so the refund stays pending
                // and comes up again at the next reading.
                if (recordPending(con, p))
                    texts << settlementText(correction_text::kSettledWritten, p);
            } catch (const db::DbError&) {
                texts << settlementText(correction_text::kSettleNotRecorded, p);
            }
            break;
        case CardWriteSeen::Unclear: texts << settlementText(correction_text::kSettleUnclear, p); break;
        }
    }
    return texts;
}

QStringList SettlePendingRefunds(db::Connection& con)
{
    const QList<PendingRefund> pending = PendingRefunds(con);
    // With nothing pending the issuer is not opened at all.
    if (pending.isEmpty())
        return {};
    std::optional<CardInfo> card;
    if (const std::optional<CardIssuer> issuer = FindCardIssuer(con)) {
        try {
            // The link ends with this block, so the issuer's lock is free again before the
            // database work starts.
            IssuerLink link(*issuer);
            if (link.isOpen())
                card = link.readCard();
        } catch (const std::exception&) {
            // The issuer out of reach: the refunds wait for the next reading.
        }
    }
    QStringList texts;
    if (card)
        texts = SettleCardRefunds(con, *card);
    // The list was taken before settling and still names the refunds of the card just read; those
    // already have their text. The rest wait until their own card lies on the issuer.
    for (const PendingRefund& p : pending)
        if (!card || p.card != card->number)
            texts << settlementText(correction_text::kSettleWaiting, p);
    return texts;
}

QByteArray CardKey(db::Connection& con)
{
    QByteArray key(6, '\0');
    domain::TerminalPasswordBytes(con, domain::siteSettings().terminalPasswordMask, key);
    return key;
}

} // namespace canteen::txnledger
