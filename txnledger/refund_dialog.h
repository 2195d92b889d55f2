#pragma once

#include <QDateTime>
#include <QDialog>

#include "platform/db/connection.h"
#include "txnledger/corrections.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace canteen::txnledger {

// `TFkctk` ("扣错退款 "): reads the card of a wrongly deducted transaction at
// the card issuer, records a correction refund and writes the new balance
// onto the card. One refund attempt per opening.
class TFkctk : public QDialog {
    Q_OBJECT
public:
    TFkctk(db::Connection& con, const CorrectedTransaction& txn, QWidget* owner = nullptr);

    // ---- operations ---------------------------------------------------------------
    // "读卡": the card on the issuer, checked against the transaction.
    void readCard();
    // The refund amount as typed: the status line and the balance after.
    void amountTyped();
    // "退款": the refund row and the card write as one unit.
    void refund();

    // ---- state ----------------------------------------------------------------------
    CardIssuer Issuer;
    qint64 ManagementCard = 0; // 0 when no management card is needed
    qint64 CardSerial = 0;     // as read from the card
    int TxnTerminal = 0;
    QDateTime TxnTime;
    CorrectedTransaction Txn; // the transaction corrected

    // ---- controls (named as the system names them) -------------------------------
    QLineEdit* Edit1 = nullptr;  // department
    QLineEdit* Edit2 = nullptr;  // work number
    QLineEdit* Edit3 = nullptr;  // name
    QLineEdit* Edit4 = nullptr;  // card class
    QLineEdit* Edit5 = nullptr;  // card number of the transaction
    QLineEdit* Edit6 = nullptr;  // expiry date
    QLabel* EmpLabel = nullptr;  // person number, hidden
    QLineEdit* edtXF = nullptr;  // amount of the transaction
    QLineEdit* Edit8 = nullptr;  // balance before
    QLineEdit* edtST = nullptr;  // refund amount
    QLineEdit* Edit9 = nullptr;  // balance after
    QLineEdit* Edit11 = nullptr; // remark
    QPlainTextEdit* Info1 = nullptr;
    QPushButton* btnRC = nullptr;
    QPushButton* btnTK = nullptr;
    QPushButton* btnExit = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void clearCardFields();
    void resetAmount();
    void refundRefused(const QString& text);
    void settleRefundsOf(const CardInfo& card);
    void showCard(const CardInfo& card, const std::optional<CardHolder>& holder);

    db::Connection& con_;
    bool placed_ = false;
};

// "扣错退款" on a transaction: its checks, the dialog, the operator check by
// management card, then the dialog shown modally.
void OpenRefundCorrection(QWidget* owner, db::Connection& con, const CorrectedTransaction& txn);

} // namespace canteen::txnledger
