#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/value.h"

// The corrections of the transaction window, without widgets: the checks of
// the menu entries, the card information the card issuer reads, the operator
// check by management card, the refund row and the card write as one unit,
// and the recharge turned into a refund.

namespace canteen::txnledger {

// ---- texts -----------------------------------------------------------------------------

namespace correction_text {
inline const QString kOnlyTenDays = QStringLiteral("只能对最近10天进行消费纠错！");
inline const QString kOnlyThirtyDays = QStringLiteral("只能对最近30天进行消费纠错！");
inline const QString kNotConsumption = QStringLiteral("不是[消费]记录类型！");
inline const QString kNotRecharge = QStringLiteral("不是[充值]记录类型！");
inline const QString kRechargeCorrected = QStringLiteral("数据纠错修改完成,请重新刷新.");
inline const QString kVerifyTitle = QStringLiteral("验证管理卡");
inline const QString kNoIssuer = QStringLiteral("获取发卡机参数失败，请设定发卡机！");
inline const QString kPlaceManagementCard = QStringLiteral("请将管理卡放在发卡机上！");
inline const QString kVerificationFailed = QStringLiteral("管理卡验证失败！");
inline const QString kIssuerUnreachable = QStringLiteral(" 发卡机通信失败！");   // after the address
inline const QString kReading = QStringLiteral("读卡信息...");
inline const QString kReadFailed = QStringLiteral("读卡失败！");
inline const QString kWrongCard = QStringLiteral("此卡卡号与[消费明细]的卡号不一致！");
inline const QString kLostCard = QStringLiteral("此卡为挂失卡！");
inline const QString kLockedCard = QStringLiteral("此卡上次消费时补锁卡，请先进行[卡解锁]操作！");
inline const QString kExpiredCard = QStringLiteral("此卡已过期！");
inline const QString kReadDone = QStringLiteral("读卡成功！");
inline const QString kClosedCard = QStringLiteral("此卡为已注销卡！");
inline const QString kTypeAmount = QStringLiteral("输入退款金额");
inline const QString kAmountTooHighStatus = QStringLiteral("退款金额不能大于消费金额！！");
inline const QString kAmountTooHigh = QStringLiteral("退款金额不能大于消费金额！");
inline const QString kNoPerson = QStringLiteral("没有人员信息，无法退款！");
inline const QString kBadBalance = QStringLiteral("[退款后余额]不正确，请重试！");
inline const QString kPreparing = QStringLiteral("准备退款...");
inline const QString kDatabaseFailed = QStringLiteral("数据库异常，请重试！");
inline const QString kRefunded = QStringLiteral("退款成功！");
inline const QString kRefundFailed = QStringLiteral("退款失败！");
} // namespace correction_text

// The marker file in the host's folder that lets a refund exceed the
// amount of the transaction.
inline const QString kRefundMarker = QStringLiteral("tk2.frf");
bool RefundMayExceedConsumption();

// ---- the transaction corrected -----------------------------------------------------------

struct CorrectedTransaction {
    qint64 kh = 0;
    int type = 0;
    QDateTime rq;
    db::Decimal je{0, 2};
    int jh = 0;
    qint64 lsh = 0;
};

// The transaction of the current row of the detail list; nullopt when the
// list is closed or empty.
std::optional<CorrectedTransaction> CurrentTransaction(const db::Dataset& detail);

// "扣错退款": a consumption or meal-order deduction of the last 10 days.
// Empty when it may be refunded, else the refusal.
QString RefundRefusal(const CorrectedTransaction& txn, const QDateTime& now);
// "充值纠错改退款": a recharge of the last 30 days.
QString RechargeCorrectionRefusal(const CorrectedTransaction& txn, const QDateTime& now);

// Turns the recharge into a correction refund: every row of its card with
// its serial number. Database errors pass on.
void CorrectRechargeToRefund(db::Connection& con, const CorrectedTransaction& txn);

// ---- the card on the issuer --------------------------------------------------------------

// The card information "GetCardCyInfo" answers, in its order.
struct CardInfo {
    qint64 number = 0;
    int classCode = 0;
    QString state;          // "1" valid, "2" locked by an interrupted transaction
    db::Decimal balance;    // the card holds hundredths
    qint64 serial = 0;      // the card's transaction serial number
    QString expiry;         // as the card holds it
};

// The delimited answer; nullopt when it lacks a value or a number is not one.
std::optional<CardInfo> ParseCardInfo(const QString& reply);
// A management card: number below 100, class code 85, valid.
bool IsManagementCard(const CardInfo& card);

struct CardIssuer {
    QString address;
    int port = 0;
    int jh = 0;
    QString driverPath;
};

// The terminal that serves as card issuer ("FKJ_JH" in Config.ini, its row
// in cyDevice) and its driver library; nullopt when there is none.
std::optional<CardIssuer> FindCardIssuer(db::Connection& con);

// The link to the card issuer: "OpenComm" (address, port, machine number)
// on construction, "CloseComm" when it ends, also after a failure.
class IssuerLink {
public:
    explicit IssuerLink(const CardIssuer& issuer);
    ~IssuerLink();
    IssuerLink(const IssuerLink&) = delete;
    IssuerLink& operator=(const IssuerLink&) = delete;

    bool isOpen() const { return open_; }
    // "GetCardCyInfo": nullopt when the issuer refused or the answer is not
    // card information.
    std::optional<CardInfo> readCard();
    // "WriteToCardJe": the balance in hundredths, with the card key (the six
    // password bytes, masked for the driver here).
    bool writeBalance(const QByteArray& passwordBytes, qint64 card, qint64 hundredths);

private:
    CardIssuer issuer_;
    bool open_ = false;
};

// ---- the operator ------------------------------------------------------------------------

// True while a management card is in use (CardLevel 9, State 0 or 1).
bool ManagementCardsExist(db::Connection& con);

enum class VerificationOutcome { NoIssuer, Verified, Failed };

struct OperatorVerification {
    VerificationOutcome outcome = VerificationOutcome::Failed;
    CardIssuer issuer;
    qint64 managementCard = 0;   // 0 when no management card is needed
};

// The card issuer, then, while management cards exist, the management card
// lying on it: read once, and after `askForCard` once more. Database errors
// pass on.
OperatorVerification VerifyOperator(db::Connection& con, const std::function<void()>& askForCard);

// ---- the card to refund ------------------------------------------------------------------

// The card is the transaction's card (and a staff card's number).
bool IsTransactionCard(const CardInfo& card, qint64 transactionCard);
// Why the card takes no refund (reported lost, locked, expired); empty when
// it may. Database errors pass on.
QString CardRefusal(db::Connection& con, const CardInfo& card);

struct CardHolder {
    QString personNumber;   // trimmed
    QString department;
    QString workNumber;
    QString name;
    QDate expiry;
};
// The holder of a card in use; nullopt when none.
std::optional<CardHolder> FindCardHolder(db::Connection& con, qint64 card);
// "退款" is offered for a staff card whose holder has a work number.
bool RefundOffered(qint64 card, const QString& workNumber);

// ---- the amounts -------------------------------------------------------------------------

// "0.00".
QString MoneyText(const db::Decimal& amount);
// The refund amount typed: empty gives 0; nullopt for a text that is not an
// amount.
std::optional<db::Decimal> ParseAmount(const QString& text);

struct RefundPreview {
    QString status;   // the status line
    QString after;    // the balance after the refund, "0.00"
};
// What typing the amount shows: the new balance, or the old one while the
// amount exceeds the transaction's (and the marker file is absent).
RefundPreview PreviewRefund(const db::Decimal& before, const db::Decimal& amount, const db::Decimal& consumption,
                            bool mayExceed);

// ---- the refund unit ----------------------------------------------------------------------

struct RefundEntry {
    QString personNumber;
    qint64 card = 0;
    QDateTime time;            // of the corrected transaction
    db::Decimal amount;
    db::Decimal newBalance;
    qint64 operatorCard = 0;   // management-card number, 0 when none is needed
    int terminal = 0;          // of the corrected transaction
    qint64 serial = 0;         // read from the card; the row gets the next one
    int issuer = 0;            // the card issuer's machine number
    QDate today;
};

enum class RefundOutcome { Refunded, CardNotWritten, DatabaseFailed };

// The correction refund row (type 7) inside a database transaction; then
// `writeCard` writes the new balance onto the card, and the row is committed
// only when that succeeded, otherwise rolled back. An error thrown by
// `writeCard` rolls back and passes on.
RefundOutcome RecordRefund(db::Connection& con, const RefundEntry& entry, const std::function<bool()>& writeCard);

// The six password bytes that open a card for writing (six zero bytes while
// no security password is set). Throws when the stored password is not six
// characters.
QByteArray CardKey(db::Connection& con);

namespace correction_sql {
inline constexpr char kRechargeToRefund[] =
    "update cybill set ssje=0,type=7,bak='充值纠错为退款' where kh=? and lsh=?";
inline constexpr char kManagementCards[] = "Select kh From cyCard Where CardLevel = 9 and State in (0,1)";
inline constexpr char kLostCard[] = "Select KH From cyBlackCard WHERE State in (1,3) and kh =?";
inline constexpr char kCardHolder[] =
    "Select A.Empid, A.DeptName, A.gonghao as gh, A.Name, b.yxrq From empinfoall A Inner Join cyCard B On "
    "A.EmpID =B.EmpID Where b.State = 0 and KH = ?";
inline constexpr char kRefundRow[] =
    "Insert Into cyBill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bak) Values "
    "(?, ?, 7, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?)";
} // namespace correction_sql

} // namespace canteen::txnledger
