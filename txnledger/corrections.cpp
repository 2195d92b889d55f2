#include "txnledger/corrections.h"

#include <QFile>
#include <QStringList>

#include "domain/bridge.h"
#include "domain/config.h"
#include "domain/dbhelpers.h"
#include "platform/db/error.h"

namespace canteen::txnledger {

using db::Decimal;
using db::Value;

namespace {

constexpr int kConsumption = 6;
constexpr int kMealOrderDeduction = 11;
constexpr int kRecharge = 8;

Value number(qint64 v) { return Value(static_cast<std::int64_t>(v)); }

bool wholeNumber(const QString& text, qint64& out)
{
    bool ok = false;
    out = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

bool RefundMayExceedConsumption() { return QFile::exists(domain::HostFolder() + kRefundMarker); }

// ---- the transaction corrected -----------------------------------------------------------

std::optional<CorrectedTransaction> CurrentTransaction(const db::Dataset& detail)
{
    if (!detail.isOpen() || detail.isEmpty() || detail.recNo() < 0)
        return std::nullopt;
    CorrectedTransaction t;
    t.kh = detail.value(QStringLiteral("kh")).toInt();
    t.type = static_cast<int>(detail.value(QStringLiteral("type")).toInt());
    t.rq = detail.value(QStringLiteral("rq")).toDateTime();
    t.je = detail.value(QStringLiteral("je")).toDecimal(2);
    t.jh = static_cast<int>(detail.value(QStringLiteral("jh")).toInt());
    t.lsh = detail.value(QStringLiteral("lsh")).toInt();
    return t;
}

QString RefundRefusal(const CorrectedTransaction& txn, const QDateTime& now)
{
    if (txn.rq < now.addDays(-10))
        return correction_text::kOnlyTenDays;
    if (txn.type != kConsumption && txn.type != kMealOrderDeduction)
        return correction_text::kNotConsumption;
    return {};
}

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
    con.execute(QString::fromUtf8(correction_sql::kRechargeToRefund), {number(txn.kh), number(txn.lsh)});
}

// ---- the card on the issuer --------------------------------------------------------------

std::optional<CardInfo> ParseCardInfo(const QString& reply)
{
    const QStringList items = reply.split(QLatin1Char(','));
    if (items.size() < 6)
        return std::nullopt;
    CardInfo card;
    qint64 classCode = 0, hundredths = 0;
    if (!wholeNumber(items[0], card.number) || !wholeNumber(items[1], classCode) || !wholeNumber(items[3], hundredths)
        || !wholeNumber(items[4], card.serial))
        return std::nullopt;
    card.classCode = static_cast<int>(classCode);
    card.state = items[2].trimmed();
    card.balance = Decimal(hundredths, 2);
    card.expiry = items[5].trimmed();
    return card;
}

bool IsManagementCard(const CardInfo& card)
{
    return card.number < 100 && card.classCode == 85 && card.state == QLatin1String("1");
}

std::optional<CardIssuer> FindCardIssuer(db::Connection& con)
{
    CardIssuer issuer;
    if (!domain::CardIssuerLink(con, issuer.address, issuer.port, issuer.jh))
        return std::nullopt;
    issuer.driverPath = domain::DriverPathForTerminal(con, issuer.jh);
    return issuer;
}

IssuerLink::IssuerLink(const CardIssuer& issuer) : issuer_(issuer)
{
    const QByteArray in =
        domain::DriverInText({issuer.address, QString::number(issuer.port), QString::number(issuer.jh)});
    QByteArray reply;
    try {
        open_ = domain::CallDriver(issuer_.driverPath, QStringLiteral("OpenComm"), &in, &reply);
    } catch (...) {
        // A raising "OpenComm" still leaves the library loaded.
        const QByteArray* noText = nullptr;
        try {
            domain::CallDriver(issuer_.driverPath, QStringLiteral("CloseComm"), noText, &reply);
        } catch (...) {
        }
        throw;
    }
}

IssuerLink::~IssuerLink()
{
    const QByteArray* noText = nullptr;
    QByteArray reply;
    try {
        domain::CallDriver(issuer_.driverPath, QStringLiteral("CloseComm"), noText, &reply);
    } catch (...) {
    }
}

std::optional<CardInfo> IssuerLink::readCard()
{
    const QByteArray in = domain::DriverInText({QString::number(issuer_.jh)});
    QByteArray reply;
    if (!domain::CallDriver(issuer_.driverPath, QStringLiteral("GetCardCyInfo"), &in, &reply))
        return std::nullopt;
    return ParseCardInfo(QString::fromLatin1(reply));
}

bool IssuerLink::writeBalance(const QByteArray& passwordBytes, qint64 card, qint64 hundredths)
{
    const QByteArray in = domain::DriverInText({QString::number(issuer_.jh),
                                                domain::DriverItem::bytes(domain::MaskDriverBytes(passwordBytes)),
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
    if (!ManagementCardsExist(con)) {
        v.outcome = VerificationOutcome::Verified;
        return v;
    }
    std::optional<qint64> card = readManagementCard(*issuer);
    if (!card) {
        if (askForCard)
            askForCard();
        card = readManagementCard(*issuer);
    }
    if (!card)
        return v;
    v.outcome = VerificationOutcome::Verified;
    v.managementCard = *card;
    return v;
}

// ---- the card to refund ------------------------------------------------------------------

bool IsTransactionCard(const CardInfo& card, qint64 transactionCard)
{
    return card.number == transactionCard && card.number >= 1000;
}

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

bool RefundOffered(qint64 card, const QString& workNumber) { return card > 10000 && !workNumber.isEmpty(); }

// ---- the amounts -------------------------------------------------------------------------

QString MoneyText(const Decimal& amount) { return amount.rescaled(2).toString(); }

std::optional<Decimal> ParseAmount(const QString& text)
{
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

RefundOutcome RecordRefund(db::Connection& con, const RefundEntry& e, const std::function<bool()>& writeCard)
{
    const auto rollback = [&con] {
        try {
            if (con.inTransaction())
                con.rollback();
        } catch (const db::DbError&) {
        }
    };
    try {
        con.begin();
        con.execute(QString::fromUtf8(correction_sql::kRefundRow),
                    {Value(e.personNumber), number(e.card), Value(e.time), Value(e.amount.rescaled(2)),
                     Value(e.newBalance.rescaled(2)), number(e.operatorCard), Value(e.terminal), number(e.serial + 1),
                     Value(e.today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(", JH=")
                           + QString::number(e.issuer))});
    } catch (const db::DbError&) {
        rollback();
        return RefundOutcome::DatabaseFailed;
    }
    bool written = false;
    try {
        written = writeCard();
    } catch (...) {
        rollback();
        throw;
    }
    if (!written) {
        rollback();
        return RefundOutcome::CardNotWritten;
    }
    try {
        con.commit();
    } catch (const db::DbError&) {
        rollback();
        return RefundOutcome::DatabaseFailed;
    }
    return RefundOutcome::Refunded;
}

QByteArray CardKey(db::Connection& con)
{
    QByteArray key(6, '\0');
    domain::TerminalPasswordBytes(con, domain::siteSettings().terminalPasswordMask, key);
    return key;
}

} // namespace canteen::txnledger
