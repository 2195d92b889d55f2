#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

// The summaries the detail window's "汇总" runs, without widgets: the
// statements (shared with the corpus check) and the walk of the terminal
// summary's result into the summary rows.
namespace canteen::tillledger {

// The summaries of "汇总方式：", by index.
constexpr int kSummaryByTerminal = 0;   // "按机号和餐次汇总"

extern const QString kNoSummaryChosen;   // "请选择汇总方式！"

// ---- common start -------------------------------------------------------------------

extern const QString kFixedPriceParam;     // the cyparam row asking for fixed meal prices
extern const QStringList kFixedMealPrices; // zero-amount consumption gets its meal's price
// When cyparam asks for it, gives zero-amount consumption rows their meal's
// fixed price (a permanent change). True when it did.
bool ApplyFixedMealPrices(db::Connection& connection);

// ---- by terminal and meal period -------------------------------------------------------

// Terminal numbers of cyBill (the whole table) that the registry does not know.
extern const QString kUnregisteredTerminals;
QString UnregisteredTerminalsMessage(const QStringList& terminals);
// The selection of the trees and the day range, for the summary's WHERE.
QString TerminalSummaryCondition(const QString& selection, const QDate& from, const QDate& to);
QString TerminalSummaryStatement(const QString& condition);
// The shape of the summary rows.
extern const QString kSummaryShape;   // "select * from cyRepHZ"

// Walks the summary's result (terminal and meal period rows, then each
// terminal's subtotal, the grand total first) into `hz`, opened on
// kSummaryShape in batch mode: one row per terminal with its four meal
// columns and its subtotal, then the total row "合计：". Nothing is added
// when the result holds no terminal (no rows, or the grand total alone).
void FillTerminalSummary(const db::Dataset& result, db::Dataset& hz);
// The status line's count of `hz`: its rows without the total row.
int TerminalSummaryCount(const db::Dataset& hz);

} // namespace canteen::tillledger
