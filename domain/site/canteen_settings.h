#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "domain/common/row_checks.h"
#include "platform/db/connection.h"

// The rules of the canteen settings without widgets: schema upkeep, the
// security password, parameters that must really be stored, card-class
// limits, meal periods, set meals, locations, the terminal keys and the
// card test's text.

namespace canteen::domain {

// ---- opening ------------------------------------------------------------------

// Adds cybill.tc and cylog.id when missing and creates the set-meal table
// with its 26 rows when missing.
void EnsureSettingsSchema(db::Connection& con);
// An empty card-class table gets the eight classes "1卡类" … "8卡类".
void EnsureCardClasses(db::Connection& con);

// ---- parameters ------------------------------------------------------------------

// Writes a cyParam row, creating it when missing, and reads it back: true
// only when the stored value is the one written.
bool StoreParam(db::Connection& con, const QString& name, const QString& value);

// ---- security password ---------------------------------------------------------

enum class PasswordVerdict { Refused, NotNumeric, Accepted };

// True for the values a security password must never be (compared in capitals).
bool IsDeniedSecurityPassword(const QString& upper);
// Six single-byte printable characters (the terminals take six bytes),
// the first and the last not a blank.
bool IsWellFormedSecurityPassword(const QString& text);
// The first field must be well formed and, in capitals, pass the deny list
// and equal the second in capitals; a password that is not all digits
// needs the user's confirmation.
PasswordVerdict CheckSecurityPassword(const QString& first, const QString& second);
// Stores the password as Base64 of its six characters ("SYSMM", the row
// created when missing); true only when it is stored.
bool StoreSecurityPassword(db::Connection& con, const QString& password);

// ---- card classes ------------------------------------------------------------------

// The limit fields of a card class and their labels.
QStringList CardClassLimitFields();
QString CardClassLimitLabel(const QString& field);

// A limit as typed, clamped to its range: negative values give 0; money
// of 1000000 and more gives 900000; Xfjg above 1440 gives 1440; DayOnce
// above 255 gives 255; zk above 99000 (199000 with the marker file) gives 0.
// nullopt with a message when the text is not a number of the field's kind.
struct ClampResult {
    std::optional<QString> value;
    QString message;
};
ClampResult ClampCardClassLimit(const QString& field, const QString& text, bool markerFile);

// ---- meal periods ---------------------------------------------------------------------

// "HH:mm" of a typed time ("6:00", "06:00", "06:00:00"); nullopt when it is not a time.
std::optional<QString> NormaliseTime(const QString& text);

enum class PeriodsVerdict { NoPeriods, NotContinuous, Continuous };
// The periods in code order as (begin, end) "HH:mm": each begins one minute
// after the previous ends, and the first one minute after the last ends.
PeriodsVerdict CheckMealPeriodsContinuous(const QList<QPair<QString, QString>>& periods);
// Reads the periods of cyCanCi in code order.
QList<QPair<QString, QString>> ReadMealPeriods(db::Connection& con);

// The checks of a meal period before it is posted; rewrites the times as "HH:mm".
std::optional<Refusal> CheckMealPeriod(RowTexts& row);
// The statements after a meal period was posted.
void MealPeriodPostSteps(db::Connection& con, bool crossDayOrders);

// ---- set meals, locations -----------------------------------------------------------------

std::optional<Refusal> CheckSetMeal(RowTexts& row);
std::optional<Refusal> CheckLocation(const RowTexts& row);
// The refusal text when a terminal still names the location; empty when none does.
QString LocationInUse(db::Connection& con, const QString& code);

// ---- meal-order terminal keys ---------------------------------------------------------------

QStringList KeyCaptions();
QString BuildKeyValue(const QList<bool>& boxes);
// The boxes of a stored value; nullopt when it has fewer than 16 characters.
std::optional<QList<bool>> KeyBoxes(const QString& value);
// Updates "bKeyValue", or inserts it when missing.
void SaveKeyValue(db::Connection& con, const QString& value);

// ---- other ------------------------------------------------------------------------------------

// The card test's text: one line per sector (nullopt: the sector could not be read).
QString CardTestText(const QList<std::optional<QString>>& sectors);
// Marks every management card as blocked.
void DisableManagementCards(db::Connection& con);

} // namespace canteen::domain
