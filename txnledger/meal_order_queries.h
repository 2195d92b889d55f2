#pragma once

#include <QDate>
#include <QString>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

// The statements of the meal-order summary window and of the anomaly list,
// and the walk that turns the person statement into rows: no widgets, so
// the window, the statement corpus and the tests read the same texts.

namespace canteen::txnledger {

// The tabs of the summary window, in tab order.
enum MealOrderTab { kByTerminal = 0, kByPerson = 1, kByDate = 2, kByCanteen = 3 };

// " Between '<start>' and '<end>'": compared as text with meal days
// written "yyyy-MM-dd".
QString MealDayCondition(const QDate& start, const QDate& end);
// The person filter, or "1=1" for everybody.
QString MealPersonCondition(const QString& personFilter);

// The statement of a tab other than the person tab; the date tab by
// department when `byDepartment`.
QString MealOrderTabStatement(MealOrderTab tab, const QString& dateCondition, const QString& personCondition,
                              bool byDepartment = false);
// The meal slots 1 to 28 put a meal at most 6 days after its rq; the day
// offset is (bc-1)/4 (truncated), 0 to 6 for bc from -2 to 28. On the
// embedded database the meal-day filter, an expression of rq that no index
// serves, scans all history; these give the same rows with a raw bound on
// rq beside it: rows whose offset is 0 to 6 and whose rq lies from 6 days
// before `firstDay` up to (not including) midnight after `lastDay`, and every
// row of another offset (found on the (type, bc) index). `types` is the type
// list ("11,12"), `alias` the table's qualifier ("b." or ""). With
// `positiveSlots` (a statement that keeps only bc > 0) the rows of negative
// offsets are left out of it: a branch that can find nothing also leads the
// planner away from the bound.
QString MealSlotBound(const QString& types, const QDate& firstDay, const QDate& lastDay, const QString& alias = {},
                      bool positiveSlots = false);
// Whether the meal-order statements carry that bound: on the embedded
// database only; SQL Server runs the system's own texts.
bool BoundsMealDays(const db::Connection& connection);
// A tab's statement (as MealOrderTabStatement or PersonCountsStatement
// give it) with the bound for the meal days from `start` to `end`.
QString BoundedTabStatement(const QString& tabStatement, const QDate& start, const QDate& end);
// The statement a tab sends on `connection`.
QString MealOrderTabStatement(const db::Connection& connection, MealOrderTab tab, const QDate& start, const QDate& end,
                              const QString& personCondition, bool byDepartment = false);

// The person tab's counts per person and meal, with the rollup's subtotals.
QString PersonCountsStatement(const QString& dateCondition, const QString& personCondition);

// The person tab (result of PersonCountsStatement → one row per person and
// a closing "合计：" row) into `hz`, opened on the work table: a meal row
// fills its count field, a person's subtotal finishes the person's row, and
// the grand total goes into the last row. No rows, no total row.
void FillPersonSummary(const db::Dataset& counts, db::Dataset& hz);
// The person tab as a whole: the counts, the work table made afresh, `hz`
// opened on it and filled. The rows stay in `hz`.
void RunPersonSummary(db::Connection& connection, db::Dataset& hz, const QString& dateCondition, const QString& personCondition);
// The same for the meal days from `start` to `end`, bounded on the embedded database.
void RunPersonSummary(db::Connection& connection, db::Dataset& hz, const QDate& start, const QDate& end,
                      const QString& personCondition);

// The anomalies of the checked persons whose meal day falls from `start`
// to `end` (up to, not including, midnight after `end`), into the work
// table #cybc.
QString AnomalyStatement(const QString& personFilter, const QDate& start, const QDate& end);
// The same rows with MealSlotBound beside the meal-day filter (the embedded
// database's form).
QString BoundedAnomalyStatement(const QString& personFilter, const QDate& start, const QDate& end);
// The anomaly list: #cybc dropped and made afresh, `rsbc` opened on it.
void RunAnomalyList(db::Connection& connection, db::Dataset& rsbc, const QString& personFilter, const QDate& start,
                    const QDate& end);

namespace sql {
inline constexpr char kDropPersonTable[] =
    "if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cyrepbc')) drop table "
    "[dbo].[#cyrepbc]";
inline constexpr char kCreatePersonTable[] =
    "create table #cyRepBC([jg_bm] varchar(50), [wz_gh] varchar(20), [name] varchar(20), [jh_kh] int, [zcje] "
    "numeric(18, 2), [zccs] int, [wcje] numeric(18, 2), [wccs] int, [wanJE] numeric(18, 2), [wanCS] int, [yxje] "
    "numeric(18, 2), [yxcs] int, [hzje] numeric(18, 2), [hzcs] int, [mfcs] int)";
inline constexpr char kPersonTableRows[] = "select * from #cyrepbc";
inline constexpr char kAnomalyRows[] = "select * from #cybc";
} // namespace sql

} // namespace canteen::txnledger
