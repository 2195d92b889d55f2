#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

// The summaries the detail window's "汇总" runs, without widgets: the
// statements (shared with the corpus check) and the walk of the terminal
// summary's result into the summary rows.
namespace canteen::tillledger {

// The summaries of "汇总方式：", by index.
constexpr int kSummaryByTerminal = 0; // "按机号和餐次汇总"
constexpr int kSummaryByDate = 1;     // "按日期综合汇总表"
constexpr int kEarlyLunches = 2;      // "午餐提前消费统计"

extern const QString kNoSummaryChosen; // "请选择汇总方式！"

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
// The terminal numbers of kUnregisteredTerminals, in its order. On the
// embedded database, where that statement reads every row of cyBill, the
// same numbers come from a seek per distinct terminal number on cyBill's
// jh index, held against the registry.
QStringList UnregisteredTerminals(db::Connection& connection);
// The selection of the trees and the day range, for the summary's WHERE.
QString TerminalSummaryCondition(const QString& selection, const QDate& from, const QDate& to);
QString TerminalSummaryStatement(const QString& condition);
// The shape of the summary rows.
extern const QString kSummaryShape; // "select * from cyRepHZ"

// Walks the summary's result (terminal and meal period rows, then each
// terminal's subtotal, the grand total first) into `hz`, opened on
// kSummaryShape in batch mode: one row per terminal with its four meal
// columns and its subtotal, then the total row "合计：". Nothing is added
// when the result holds no terminal (no rows, or the grand total alone).
void FillTerminalSummary(const db::Dataset& result, db::Dataset& hz);
// The label of the total row, in its field jg_bm.
extern const QString kSummaryTotalLabel; // "合计："
// The status line's count of `hz`: its rows without the total row.
int TerminalSummaryCount(const db::Dataset& hz);

// ---- by day and canteen ---------------------------------------------------------------

// "if exists (…) drop table [dbo].[#name]" for a temporary table of the connection.
QString DropTempTable(const QString& name);

// The refusal of a day range, "" when it is accepted: the start after the
// end, or 367 or more whole days between them.
QString DateRangeRefusal(const QDate& from, const QDate& to);

extern const QString kAddCardsColumn; // cyJG's column glk, when missing
extern const QString kAllCanteens;
extern const QString kCanteensWithoutCards;
extern const QString kManyCanteensWithoutCards; // the message
extern const QString kSubsidyLocations;         // subsidies issued by a terminal get its location
// Runs kSubsidyLocations; on the embedded database with the operator texts
// that are terminal numbers (above 999) bound beside its condition, so that
// the rows are found through the filtered index of subsidies without a
// location instead of a conversion of every subsidy's czy. The rows changed.
std::int64_t SetSubsidyLocations(db::Connection& connection);
extern const QString kCanteenCards;
extern const QString kCardOperators;                           // operators 1 to 998 of cyBill
QString OperatorWithoutCanteen(const QString& operatorNumber); // the message
QString AssignOperatorCanteen(int operatorNumber);
// The operators of kCardOperators as the by-day summary walks them: each
// one's text (the value of its group) and its number, and on the embedded
// database the texts of cyBill that are that number (each distinct text,
// found by a seek per text on cyBill's (czy, jg) index instead of a conversion of
// every row's czy); the assignment then sends AssignOperatorCanteen with
// "and czy in (those texts)" beside it, the same rows by the index.
struct CardOperator {
    QString text;
    qint64 number = 0;
    QStringList texts; // embedded database only
};
QVector<CardOperator> CardOperators(db::Connection& connection);
// Runs the assignment of one operator's transactions to `connection`.
void AssignOperatorCanteen(db::Connection& connection, const CardOperator& op);
extern const QString kCreateByDay;
extern const QString kCanteenRows;
extern const QString kNoCanteen; // the message
// One day of one canteen: amounts by kind and the cash of its management
// cards (whole numbers of `cards`; none matches nothing).
QString DayOfCanteen(const QDate& day, const QString& canteen, const QString& cards);
extern const QString kInsertDayRow; // a row of #cy_rq_hzb, bound parameters
extern const QString kByDayShown;   // the rows as the results window shows them

// `SummaryByDate` up to its work table: the checks, the canteens' operators,
// one row per day and canteen and the total row in #cy_rq_hzb. Returns the
// message that refuses the summary, "" when the table is ready for
// kByDayShown. `afterDay`, when given, is called with each day done (a
// window shows how far it is). Database errors pass to the caller.
QString BuildSummaryByDate(db::Connection& connection, const QDate& from, const QDate& to,
                           const std::function<void(const QDate&)>& afterDay = {});

// ---- early lunches ------------------------------------------------------------------

extern const QString kCreateEarlyLunches;   // #cy_rq_tq
extern const QString kCreateEarlyLunchList; // cyTqRs, when missing
extern const QString kCutOffTime;           // TqTime of cyparam
extern const QString kCreateCutOffTime;     // "12:00", when missing
// Early lunches (before `cutOff`, "HH:MM") and all lunches of each person over the range.
QString EarlyLunchesPerPerson(const QString& cutOff, const QDate& from, const QDate& to);
// tqcs × 100 ÷ jccs to two places, shortest text, and "％"; "" without lunches.
QString EarlyLunchShare(qint64 early, qint64 lunches);
extern const QString kInsertEarlyLunchRow; // a row of #cy_rq_tq, bound parameters
extern const QString kEarlyLunchesShown;

// `EarlyLunchStatistics` up to its work table: the date checks, the tables
// and the cut-off time, one row per person with early lunches and the total
// row in #cy_rq_tq. Returns the refusal, "" when the table is ready for
// kEarlyLunchesShown.
QString BuildEarlyLunchStatistics(db::Connection& connection, const QDate& from, const QDate& to);

} // namespace canteen::tillledger
