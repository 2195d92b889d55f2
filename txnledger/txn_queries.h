#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

// The statements of the transaction detail window, in one place: the window,
// the statement corpus and the golden tests send these texts.

namespace canteen::txnledger {

// One entry of the category list ("查询分类：").
struct Category {
    QString item;           // the list text
    QString typeCondition;  // added with " And "; empty: none
    bool byMealDay = false; // the date range applies to the day of the ordered meal
};

// The categories in list order, "全部明细" (0) to "报餐异常" (9).
const QVector<Category>& Categories();
inline constexpr int kAllCategory = 0;
inline constexpr int kMealOrderCategory = 6;
inline constexpr int kAnomalyCategory = 9;

// Date condition D: " (rq Between '<start> 00:00:00' and '<end> 23:59:59') ",
// or for meal orders the day of the ordered meal on the left.
QString DateCondition(const QDate& start, const QDate& end, bool byMealDay);
// WHERE clause W over a person filter F ("Empid In(…)", empty for everybody).
QString DetailWhere(const QString& personFilter, const QString& dateCondition);
// The detail statement of a category (0 to 8).
// `embedded` (the embedded database), the same rows in the same order: a
// category by meal day carries MealSlotBound beside its meal-day filter;
// the others deliver their rows in the order of the statement, persons by
// work number and each person's rows of the range by a seek, so that the
// first rows come before the last are read (SQLite's sort of the whole
// range calls no progress hook and returns nothing until it ends).
QString DetailStatement(int category, const QString& personFilter, const QDate& start, const QDate& end, bool embedded = false);

namespace sql {
inline constexpr char kMealOrderTerminals[] = "select jh from cydevice where devtype='报餐机'";
inline constexpr char kSummaryAmount1[] = "alter table cyrephz alter column yxje numeric(18,2)";
inline constexpr char kSummaryAmount3[] = "alter table cyrephz3 alter column yxje numeric(18,2)";
inline constexpr char kHasSetMealColumn[] =
    "select id from syscolumns where  id=(select id from sysobjects where name='cyBill') and name='tc'";
inline constexpr char kAddSetMealColumn[] = "Alter table cybill add tc int NOT NULL DEFAULT 0";
// Widenings tried as one attempt: a failure skips the ones after it.
inline constexpr const char* kWidenings[] = {
    "alter table cyrephz3 alter column jg_bm varchar(50)",
    "alter table cyRSHZ alter column bm varchar(50)",
    "alter table cyrephz alter column jg_bm varchar(50)",
};
inline constexpr char kOperatorList[] =
    "select name, a.kh from cycard A Left Join EmpInfo B on a.Empid = b.Empid where CardLevel = 9";
inline constexpr char kDropAnomalyTable[] =
    "if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cybc')) drop table [dbo].[#cybc]";
// "cyRepMX_" + operator number; throws DbError when the number cannot be
// part of a table name.
QString LayoutTable(const QString& operatorNumber);
// "select * from cyRepMX_" + operator number.
QString LayoutRows(const QString& operatorNumber);
} // namespace sql

} // namespace canteen::txnledger
