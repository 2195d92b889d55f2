#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "domain/terminals/terminal_run.h"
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
inline const QString kIssuerUnreachable = QStringLiteral(" 发卡机通信失败！"); // after the address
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
// One consumption is refunded at most its amount (the amounts "0.00").
inline const QString kAlreadyRefunded = QStringLiteral("此笔消费已退款%1元，不能重复退款！");
inline const QString kRefundLeft = QStringLiteral("此笔消费已退款%1元，本次最多还可退%2元！");
// What became of the card when a refund did not complete.
inline const QString kCardUntouched = QStringLiteral("未写卡，卡上余额仍为%1元。");
inline const QString kCardNotWritten = QStringLiteral("写卡失败，卡上余额仍为%1元。");
inline const QString kWrittenNotRecorded = QStringLiteral("卡上已退款%1元，余额为%2元，但退款记录未能存入数据库（%3）。\n"
                                                          "此笔退款已记为待补记，请勿再次退款！下次打开[消费明细]时将补记。");
inline const QString kWrittenNotRecordedStatus = QStringLiteral("已写卡，退款记录待补记！");
inline const QString kWriteUnknown =
    QStringLiteral("写卡结果不明：发卡机未确认写卡，也未能读回卡信息。\n"
                   "此笔退款已记为待核对，请勿再次退款！请将此卡放在发卡机上读卡，或重新打开[消费明细]核对。");
inline const QString kWriteUnknownStatus = QStringLiteral("写卡结果待核对！");
// A refund left unfinished, settled by reading its card (card number, amount).
inline const QString kSettledWritten = QStringLiteral("卡号%1上次未完成的退款%2元已写入卡，已补记退款记录。");
inline const QString kSettledNotWritten = QStringLiteral("卡号%1上次未完成的退款%2元未写入卡，已取消，卡上余额未改变。");
inline const QString kSettleUnclear =
    QStringLiteral("卡号%1上次未完成的退款%2元无法核对：卡上余额或流水号已改变，请管理员核对后处理。");
inline const QString kSettleNotRecorded =
    QStringLiteral("卡号%1上次未完成的退款%2元已写入卡，但退款记录仍未能存入数据库，请检查数据库后重新打开[消费明细]。");
inline const QString kSettleWaiting =
    QStringLiteral("卡号%1有一笔未完成的退款%2元尚待核对，请将此卡放在发卡机上，重新打开[消费明细]或在[扣错退款]中读卡核对；"
                   "核对前此笔消费不能再次退款。");
} // namespace correction_text

// The marker file in the host's folder that lets a refund exceed the
// amount of the transaction.
inline const QString kRefundMarker = QStringLiteral("tk2.frf");
bool RefundMayExceedConsumption();

// ---- the transaction corrected -----------------------------------------------------------

struct CorrectedTransaction {
    qint64 id = 0; // its cyBill row; 0 when the list does not show it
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
    QString state;       // "1" valid, "2" locked by an interrupted transaction
    db::Decimal balance; // the card holds hundredths
    qint64 serial = 0;   // the card's transaction serial number
    QString expiry;      // as the card holds it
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

// The link to the card issuer: its terminal lock (shared with the
// terminal window, the jobs and the gathering service; waited for as they
// wait), then "OpenComm" (address, port, machine number) on construction,
// "CloseComm" and the lock's release when it ends, also after a failure.
class IssuerLink {
public:
    explicit IssuerLink(const CardIssuer& issuer);
    IssuerLink(const IssuerLink&) = delete;
    IssuerLink& operator=(const IssuerLink&) = delete;

    bool isOpen() const { return link_->isOpen(); }
    // Another run held the issuer until the wait ended: nothing was sent.
    bool busy() const { return link_->busy(); }
    // Closes the link (and its lock), then opens it again; isOpen().
    bool reopen();
    // "GetCardCyInfo": nullopt when the issuer refused or the answer is not
    // card information.
    std::optional<CardInfo> readCard();
    // "WriteToCardJe": the balance in hundredths, with the card key (the six
    // password bytes, masked for the driver here).
    bool writeBalance(const QByteArray& passwordBytes, qint64 card, qint64 hundredths);

private:
    CardIssuer issuer_;
    std::unique_ptr<domain::TerminalLink> link_;
};

// ---- the operator ------------------------------------------------------------------------

// True while a management card is in use (CardLevel 9, State 0 or 1).
bool ManagementCardsExist(db::Connection& con);

enum class VerificationOutcome { NoIssuer, Verified, Failed };

struct OperatorVerification {
    VerificationOutcome outcome = VerificationOutcome::Failed;
    CardIssuer issuer;
    qint64 managementCard = 0; // 0 when no management card is needed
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
    QString personNumber; // trimmed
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
    QString status; // the status line
    QString after;  // the balance after the refund, "0.00"
};
// What typing the amount shows: the new balance, or the old one while the
// amount exceeds the transaction's (and the marker file is absent).
RefundPreview PreviewRefund(const db::Decimal& before, const db::Decimal& amount, const db::Decimal& consumption, bool mayExceed);

// ---- the refund unit ----------------------------------------------------------------------

// The table of correction refunds beside cyBill (one row per refund, pending
// until the card is written), created in a database that lacks it.
void EnsureRefundLinks(db::Connection& con);

// The refunds recorded against a consumption: settled ones (and, with
// `withPending`, those still pending), and older correction refunds at its
// card, time and terminal that no row of the refund table holds. Database
// errors pass on.
db::Decimal RefundedSoFar(db::Connection& con, const CorrectedTransaction& txn, bool withPending);
// Why `amount` may not be refunded against a consumption of `consumption`
// of which `refunded` is refunded already; empty when it may. The marker
// file lets the first refund exceed the consumption; later ones never go
// beyond it.
QString RefundLimitRefusal(const db::Decimal& consumption, const db::Decimal& refunded, const db::Decimal& amount,
                           bool mayExceed);

struct RefundEntry {
    QString personNumber;
    qint64 card = 0;
    QDateTime time; // of the corrected transaction
    db::Decimal amount;
    db::Decimal balanceBefore; // read from the card
    db::Decimal newBalance;
    qint64 operatorCard = 0; // management-card number, 0 when none is needed
    int terminal = 0;        // of the corrected transaction
    qint64 serial = 0;       // read from the card; the row gets the next one
    int issuer = 0;          // the card issuer's machine number
    QDate today;
    CorrectedTransaction consumption; // the transaction corrected
    bool mayExceed = false;           // the marker file exists
};

// The card on the issuer while it is refunded.
struct RefundCard {
    std::function<bool()> write;                   // "WriteToCardJe"
    std::function<std::optional<CardInfo>()> read; // "GetCardCyInfo", to see what the card holds
};

enum class RefundOutcome {
    Refunded,           // card written, row recorded
    Refused,            // the consumption is refunded already (message); nothing written
    DatabaseFailed,     // nothing recorded, the card not written
    CardNotWritten,     // the card holds what it held; the refund is cancelled
    WrittenNotRecorded, // the card holds the refund; the row waits, pending, for the next opening
    WriteUnknown,       // the card could not be read back; pending until it is
};

struct RefundResult {
    RefundOutcome outcome = RefundOutcome::DatabaseFailed;
    QString message; // the refusal, or the database's message
};

// A correction refund that lasts: first the refund is committed as pending
// (refused when the consumption would be refunded beyond its amount) and
// made durable; only then is the card written. A write that succeeds
// records the type-7 row and settles the refund; a write that fails (or
// throws) is judged by reading the card back: not written cancels it,
// written records it, and anything unclear leaves it pending for
// SettleCardRefunds. A row that cannot be recorded after the card was
// written stays pending: nothing is ever asked to be tried again then.
RefundResult RecordRefund(db::Connection& con, const RefundEntry& entry, const RefundCard& card);

// A refund left pending (by a failure after the card write, or the program
// ending between the write and its record).
struct PendingRefund {
    qint64 id = 0;
    QString personNumber;
    qint64 card = 0;
    db::Decimal amount;
    db::Decimal before; // balance and serial read from the card before the write
    db::Decimal after;  // the balance written
    qint64 serial = 0;
    QDateTime time; // the corrected transaction's time and terminal
    int terminal = 0;
    QString operatorCard;
    QString bak;
};
// The pending refunds, of one card or (0) of every card. Database errors pass on.
QList<PendingRefund> PendingRefunds(db::Connection& con, qint64 card = 0);

enum class CardWriteSeen { Written, NotWritten, Unclear };
// What the card holds now tells whether the write took: the serial and
// balance read before it (not written), or the next serial and the balance
// written (written). `serialTaken`: the next serial belongs to a terminal
// transaction of the card (not written). Anything else is unclear.
CardWriteSeen JudgeCardWrite(const PendingRefund& pending, const CardInfo& card, bool serialTaken);

// Settles the pending refunds of the card read, by what it holds; returns
// one text per refund, for the operator. Database errors pass on, except
// that a row that cannot be recorded stays pending (and says so).
QStringList SettleCardRefunds(db::Connection& con, const CardInfo& card);
// At the opening of the transaction window: while refunds are pending,
// reads the card on the issuer and settles those of that card; the text
// for each refund settled or still waiting (nothing when none is pending).
QStringList SettlePendingRefunds(db::Connection& con);

// The six password bytes that open a card for writing (six zero bytes while
// no security password is set). Throws when the stored password is not six
// characters.
QByteArray CardKey(db::Connection& con);

namespace correction_sql {
inline constexpr char kRechargeToRefund[] = "update cybill set ssje=0,type=7,bak='充值纠错为退款' where kh=? and lsh=?";
inline constexpr char kManagementCards[] = "Select kh From cyCard Where CardLevel = 9 and State in (0,1)";
inline constexpr char kLostCard[] = "Select KH From cyBlackCard WHERE State in (1,3) and kh =?";
inline constexpr char kCardHolder[] =
    "Select A.Empid, A.DeptName, A.gonghao as gh, A.Name, b.yxrq From empinfoall A Inner Join cyCard B On "
    "A.EmpID =B.EmpID Where b.State = 0 and KH = ?";
inline constexpr char kRefundRow[] = "Insert Into cyBill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bak) Values "
                                     "(?, ?, 7, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?)";
inline constexpr char kHasRefundLinks[] = "select id from sysobjects where name='cyBillRefund'";
inline constexpr const char* kCreateRefundLinks[] = {
    "CREATE TABLE cyBillRefund (id int IDENTITY(1,1) NOT NULL PRIMARY KEY, BillID int NOT NULL, "
    "empid int NOT NULL DEFAULT 0, kh int NOT NULL, je decimal(10,2) NOT NULL, ye0 decimal(10,2) NOT NULL, "
    "ye decimal(10,2) NOT NULL, lsh int NOT NULL, rq datetime NOT NULL, jh int NOT NULL DEFAULT 0, "
    "czy varchar(10) NOT NULL DEFAULT '0', bak varchar(50) NOT NULL DEFAULT '', State int NOT NULL DEFAULT 0, "
    "RefundID int NOT NULL DEFAULT 0, StartTime datetime NOT NULL, EndTime datetime NULL)",
    "CREATE INDEX IX_cyBillRefund_BillID ON cyBillRefund (BillID, State)",
    "CREATE INDEX IX_cyBillRefund_State ON cyBillRefund (State, kh)",
};
inline constexpr char kLinkedRefunds[] = "select isnull(sum(je), 0) from cyBillRefund where BillID = ? and State in (1, ?)";
inline constexpr char kUnlinkedRefunds[] =
    "select isnull(sum(je), 0) from cyBill where type = 7 and kh = ? and rq = ? and jh = ? and bak like '%JH=%' "
    "and id not in (select RefundID from cyBillRefund where State = 1)";
inline constexpr char kPendingRefund[] =
    "Insert Into cyBillRefund(BillID, empid, kh, je, ye0, ye, lsh, rq, jh, czy, bak, State, StartTime) Values "
    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)";
inline constexpr char kPendingRefunds[] =
    "select id, empid, kh, je, ye0, ye, lsh, rq, jh, czy, bak from cyBillRefund where State = 0 and (kh = ? or ? = 0) "
    "order by id";
inline constexpr char kRefundSettled[] = "update cyBillRefund set State = ?, EndTime = ? where id = ? and State = 0";
inline constexpr char kRefundRowId[] = "select max(id) from cyBill where type = 7 and kh = ? and lsh = ?";
inline constexpr char kRefundRowLinked[] = "update cyBillRefund set RefundID = ? where id = ?";
inline constexpr char kSerialTaken[] = "select count(*) from cyBill where kh = ? and lsh = ? and type <> 7 and rq >= ?";
} // namespace correction_sql

} // namespace canteen::txnledger
