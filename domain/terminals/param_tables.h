#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include "platform/db/connection.h"

// The byte tables a parameter run sends to every terminal, built once per
// run from the canteen settings: consumption periods, meal-order windows,
// card-class limits, discounts, the key text and the security password.
// Money is in hundredths; 16- and 32-bit values go high byte first.

namespace canteen::domain {

using canteen::db::Connection;

// One row of cyCanCi (money in hundredths).
struct MealPeriodRow {
    QString beginTime, endTime;     // "HH:mm"
    qint64 autoDE = 0;              // fixed amount
    qint64 wbdkje = 0;              // extra amount when no meal was ordered
    QString bcBeginTime, bcEndTime; // meal-order window
    qint64 bcje = 0;                // meal-order price
    int bccs = 0;                   // meal-order count
};

// One row of cyCardClass (money in hundredths).
struct CardClassRow {
    int classNo = 0;
    int dayOnce = 0;
    int xfjg = 0;
    qint64 maxJeOnce = 0;
    qint64 dayTotal = 0;
    qint64 cardJeMin = 0;
    qint64 cardJeMax = 0;
    qint64 zkTenths = 0; // ZK x 10, rounded
};

constexpr int kMaxMealPeriods = 8;
constexpr int kCardClassCount = 8;
constexpr int kPeriodEntrySize = 8;
constexpr int kCardClassEntrySize = 20;
// Slots 1 to 5 of "SetDevAutoDE" carry the first five entries of a table.
constexpr int kAutoDESlots = 5;

inline const QString kTooManyPeriodsText = QStringLiteral("自动定额最多只支持8个餐次时段！");
inline const QString kCardClassTableText = QStringLiteral("卡类限额表存在严重错误！");

// Consumption-period entries: a window crossing midnight gives (begin, 24:00)
// and (00:00, end). Bytes 4-5 carry wbdkje when `withExtraAmount` (models
// "840"/"741") and always in the first half of a crossing window.
QByteArray PeriodEntries(const QVector<MealPeriodRow>& rows, bool withExtraAmount);
// Meal-order entries from the meal-order windows, split the same way.
QByteArray MealOrderEntries(const QVector<MealPeriodRow>& rows);
// One 20-byte entry per class; bytes 4-7 hold CardJeMax when the first
// terminal has XiaoCan set, else DayTotal.
QByteArray CardClassEntries(const QVector<CardClassRow>& rows, bool xiaoCan);
// One byte per class: 100 when ZK is 0, else ZK x 10.
QByteArray DiscountBytes(const QVector<CardClassRow>& rows);
// bKeyValue ("0"/"1" characters, first most significant) as at least four
// upper-case hex digits; empty when the value is empty or not binary.
QString KeyText(const QString& keyBits);
// "yyyy-MM-dd HH:mm:ss" + " " + key characters 1-2 + " " + 3-4 + " 00".
QString ExtendedTimeText(const QDateTime& now, const QString& keyText);
// True when the model code takes the extra amount in its period table.
bool ModelTakesExtraAmount(const QString& model);

// Entry `index` of a table of `size`-byte entries; zero bytes beyond its end.
QByteArray TableEntry(const QByteArray& table, int index, int size = kPeriodEntrySize);

struct ParamTables {
    QByteArray periods;     // consumption-period entries
    QByteArray mealOrders;  // meal-order entries
    QByteArray cardClasses; // 8 entries of 20 bytes
    QByteArray discounts;   // 8 bytes
    QString keyText;
    QByteArray password; // 6 bytes, each combined with the terminals' password mask
};

enum class TableProblem { None, TooManyPeriods, CardClassCount, UnusablePassword };

// Reads cyCanCi, cyCardClass, bKeyValue and SYSMM and builds the tables for a
// selection whose first terminal has `firstModel` and `firstXiaoCan`. A
// stored password that is not six single-byte printable characters is
// reported (UnusablePassword) before anything else; a missing one gives six
// zero bytes.
TableProblem BuildParamTables(Connection& con, const QString& firstModel, bool firstXiaoCan, ParamTables& out);

} // namespace canteen::domain
