#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/value.h"

// The five summaries of the transaction window's "汇总", without widgets:
// their statements (the corpus check reads the same texts), the walks of
// their results into summary rows and the balance arithmetic.
namespace canteen::txnledger {

// The summary list ("汇总方式："), by index.
inline constexpr int kPersonMealSummary = 0;     // "按工号餐次汇总", DBGrid2
inline constexpr int kDepartmentSummary = 1;     // "按部门明细汇总", DBGrid3
inline constexpr int kPersonBalanceSummary = 2;  // "按人员消费类型", DBGrid4
inline constexpr int kDailyMealSummary = 3;      // "按日期餐次汇总", results window
inline constexpr int kDepartmentMealSummary = 4; // "按部门餐次汇总", results window
const QStringList& SummaryKinds();

extern const QString kNoSummaryChosen; // "请选择汇总方式！"
extern const QString kNoResults;       // "未发现符合条件的数据！"
extern const QString kTotalLabel;      // "合计"

// "yyyy-MM-dd", the form of every date in the summaries' statements.
QString DayText(const QDate& day);
// The status line's count of a dataset that ends with its own total row.
int CountWithoutTotal(const db::Dataset& rows);

// ---- person meal summary ----------------------------------------------------------------

// D: " rq Between '<start> 00:00:00' and '<end> 23:59:59'".
QString PersonMealDates(const QDate& start, const QDate& end);
// Persons of the range's transactions missing from empinfo.
QString OrphanPersons(const QDate& start, const QDate& end);
// The question asked when there are such persons.
QString OrphanQuestion(const QStringList& personNumbers);
// Amounts and counts per person and meal period, with rollup.
QString PersonMealStatement(const QString& personFilter, const QDate& start, const QDate& end);
extern const QString kPersonMealShape; // "select * from cyRepHZ3"

// Walks the rollup (per person: the meal periods, then the subtotal; the
// grand total last) into `hz`, opened on kPersonMealShape in batch mode:
// one row per person, then the total row "合计：". Nothing when the
// result has no rows.
void FillPersonMealSummary(const db::Dataset& result, db::Dataset& hz);

// ---- department summary -----------------------------------------------------------------

// The type condition of a category of the category list (0 to 9): the
// summary's own, not the detail's. Empty: none.
QString DepartmentTypeCondition(int category);
QString DepartmentStatement(int category, const QString& personFilter, const QDate& start, const QDate& end);

// ---- person balance summary -------------------------------------------------------------

extern const QString kHasDepositColumn;
extern const QString kAddDepositColumn;
extern const QString kDepositsAtIssue;
extern const QString kDepositsOfCancelled;
// Makes sure cycard keeps the deposit taken at issue (yj2) and fills it.
void PrepareDepositColumn(db::Connection& connection);

QString OpeningBalances(const QDate& start);
QString ClosingBalances(const QDate& end);
// On the embedded database the two balance statements above would group
// every card's whole history; these give the same rows for every card of
// cycard (the only cards the summary looks up) by a seek per card on
// cybill's (kh, lsh) index. A card found only in cybill has no row here.
QString OpeningBalancesBySeek(const QDate& start);
QString ClosingBalancesBySeek(const QDate& end);
// Whether the summary sends the seeking statements: on the embedded
// database only; SQL Server runs the system's own.
bool SeeksBalances(const db::Connection& connection);
QString MoneyIn(const QDate& start, const QDate& end);
QString MoneyOut(const QDate& start, const QDate& end);
QString CardList(const QString& personFilter);
extern const QString kBalanceShape; // "select * from cyRSHZ"

// The statements of the closing rows; P is the person filter or "1=1".
QString DepositsBefore(const QDate& day, const QString& p);
QString DepositsReturnedBefore(const QDate& day, const QString& p);
QString DepositsTaken(const QDate& start, const QDate& end, const QString& p);
QString DepositsReturned(const QDate& start, const QDate& end, const QString& p);
QString DepositsAtEnd(const QDate& end, const QString& p);
QString DepositsReturnedByEnd(const QDate& end, const QString& p);
QString FeesBefore(const QDate& start, const QString& p);
QString FeesTaken(const QDate& start, const QDate& end, const QString& p);
QString FeesByEnd(const QDate& end, const QString& p);
extern const QString kTerminalUsages;
QString ConsumptionOfUsage(const QDate& start, const QDate& end, const QString& p, qint64 usage);
QString SelfServiceRecharges(const QDate& start, const QDate& end, const QString& p);

// ye1 + InJe + OutJe − ye2 to the cent: what a row's balances fail to explain.
db::Decimal Imbalance(const db::Decimal& ye1, const db::Decimal& in, const db::Decimal& out, const db::Decimal& ye2);
// The remark of an imbalance: "" for none, else the shortest decimal text
// ("0.5", "-12.3", "150").
QString ImbalanceRemark(const db::Decimal& imbalance);

// One row of the person balance summary; an amount left empty is shown empty.
struct BalanceRow {
    QString bm, gh, name, kh;
    std::optional<db::Decimal> ye1, inJe, outJe, ye2;
    QString bak;
};

// The rows of the person balance summary: one per card of the person
// filter (cards of persons without a work number without amounts), the
// closing rows (deposits and fees; with `perUsage` the consumption per
// terminal usage and the terminal recharges instead), and the total row
// "消费(合计)" of the persons' cards. The total row always shows the true
// totals; any imbalance is its remark. `perCard`, when given, is called
// with the cards done and the cards in all. No rows for no cards.
QVector<BalanceRow> BuildPersonBalance(db::Connection& connection, const QString& personFilter, const QDate& start,
                                       const QDate& end, bool perUsage,
                                       const std::function<void(int done, int cards)>& perCard = {});
// Appends the rows to `rshz`, opened on kBalanceShape in batch mode.
void FillPersonBalance(const QVector<BalanceRow>& rows, db::Dataset& rshz);

// ---- results-window summaries -----------------------------------------------------------

// "if exists (…) drop table [dbo].[#name]" for a temporary table of the connection.
QString DropWorkTable(const QString& name);
extern const QString kCreateMealTable; // #cy_rq_canci
extern const QString kInsertMealRow;   // a label, then amount and count of C001 … C004; bound parameters

// The refusals of a range, "" when it is accepted: the start after the end,
// or 367 (daily) / 61 (per department) or more whole days between them.
QString DailyRangeRefusal(const QDate& start, const QDate& end);
QString DepartmentMealRangeRefusal(const QDate& start, const QDate& end);

// Amount and count per meal period of one day, for everybody.
QString DayMeals(const QDate& day);
QString SubsidiesPerDay(const QDate& start, const QDate& end);
extern const QString kTotalSubsidies;
extern const QString kDayTotals;
extern const QString kDailyShown;
// Amount and count per top-level department and meal period; `p` is
// "b." + person filter or " 1=1".
QString DepartmentMeals(const QString& p, const QDate& start, const QDate& end);
extern const QString kDepartmentMealShown;
// P of the department meal summary.
QString DepartmentMealPersons(const QString& personFilter);

// The daily meal summary up to its work table: the checks, one row per
// day, the total row "合计", the subsidies and the day totals in
// #cy_rq_canci. Returns the refusal, "" when the table is ready for
// kDailyShown. `afterDay`, when given, is called with each day done; false
// from it stops the run (the table is then incomplete).
QString BuildDailyMealSummary(db::Connection& connection, const QDate& start, const QDate& end,
                              const std::function<bool(const QDate&)>& afterDay = {});
// The department meal summary up to its work table, ready for kDepartmentMealShown.
QString BuildDepartmentMealSummary(db::Connection& connection, const QString& personFilter, const QDate& start, const QDate& end);

} // namespace canteen::txnledger
