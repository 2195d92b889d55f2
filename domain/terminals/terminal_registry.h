#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "domain/common/dbhelpers.h"
#include "domain/common/row_checks.h"
#include "platform/db/connection.h"

// The rules of the terminal registry (cyDevice) without widgets: model
// list, model-chosen defaults, driver model, save checks, the
// machine-number change and the address check.

namespace canteen::domain {

// Rows are RowTexts by the columns of cyDevice (DeviceNO, JH, PZNO,
// DevType, IP, Port, DNS, bak, CardClass, PauseUse, AutoDE, XiaoCan, xh2,
// xh, sbyt).

// The five terminal kinds in list order.
QStringList TerminalKinds();

// The placeholder machine number of a newly chosen network model (the card
// issuer's fixed number, kCardIssuerNumber, is in dbhelpers.h).
inline constexpr int kNetworkPlaceholderNumber = 10001;

// The model series of Config.ini ("1" or "2"; anything else reads as "1").
QString NormalisedSeries(const QString& value);

// Adds the models the series needs when missing and returns the model list
// (trimmed names in list order).
QStringList LoadModelList(db::Connection& con, const QString& series);

// Defaults of a chosen model (network or serial family); a row whose
// address already fits the family keeps its values.
void ApplyModelChoice(RowTexts& row, const QString& model);

// Defaults of a new row: device number, kind, address.
void ApplyInsertDefaults(db::Connection& con, RowTexts& row);

// The driver model of a chosen model in a series.
QString DriverModel(const QString& model, const QString& series);

// True when the text is a usable IPv4 address of a terminal.
bool IsValidTerminalAddress(const QString& text);

// Card classes as bits of the eight boxes (box n sets bit n - 1) and back.
int CardClassBits(const QList<bool>& boxes);
QList<bool> CardClassBoxes(int bits);

struct TerminalSaveContext {
    bool inserting = false;
    int storedNumber = 0; // the machine number as stored (edits)
    QStringList modelList;
    QString series = QStringLiteral("1");
};

// What the save checks decided.
struct TerminalSaveOutcome {
    std::optional<Refusal> refusal;
    // Edits: the machine number changes from oldNumber to newNumber.
    bool numberChanges = false;
    int oldNumber = 0;
    int newNumber = 0;
    // The old number has transactions: the merge question must be answered Yes.
    bool oldNumberHasHistory = false;
};

// The save checks in order, on the row's texts; fills in the values the
// rules derive (address of a number without a line, xh, the card issuer's
// number). Uniqueness is checked on the final machine number.
TerminalSaveOutcome CheckTerminalSave(db::Connection& con, RowTexts& row, const TerminalSaveContext& ctx);

// The merge question of a machine-number change.
QString MergeQuestion(int oldNumber, int newNumber);

// Moves the history of the old machine number to the new one: gathered
// records, transactions, the blacklist rows of the old number dropped, and
// a log row. The caller runs it in one transaction with the row's post.
void ChangeMachineNumber(db::Connection& con, int oldNumber, int newNumber, const QString& operatorName);

// True when cyBill has transactions of the machine number.
bool TerminalHasTransactions(db::Connection& con, int machineNumber);

// Refusal of a delete when the terminal has transactions.
std::optional<Refusal> CheckTerminalDelete(db::Connection& con, int storedNumber);

} // namespace canteen::domain
