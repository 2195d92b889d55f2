#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "platform/text/export.h"

namespace canteen::text {

// Datetime text as the database stores it: "yyyy-MM-dd HH:mm:ss.zzz".
CANTEEN_TEXT_API QString formatStorageDateTime(const QDateTime& t);

// A datetime on SQL Server's steps of 1/300 second, as it converts and
// stores one: milliseconds ending in 0 or 1 go to 0, 2 to 4 to 3, 5 to 8 to
// 7, 9 to the next 0 (so "23:59:59.999" is the next day's midnight).
CANTEEN_TEXT_API QDateTime roundedToDateTimeSteps(const QDateTime& t);
// The same for a count of milliseconds (of any origin on a whole second).
CANTEEN_TEXT_API qint64 roundedToDateTimeSteps(qint64 ms);

// Reads the date/time text forms the system writes: "yyyy-MM-dd",
// "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss", with optional ".zzz", "/" or "."
// as the date separator, "yyyyMMdd", and a lone time "HH:mm[:ss]" (on
// 1900-01-01).
CANTEEN_TEXT_API std::optional<QDateTime> parseDateTimeText(const QString& text);

// Storage text of a datetime text as SQL Server reads it (the forms above,
// from the year 1753 to 9999, on the steps of 1/300 second); empty when it
// is none.
CANTEEN_TEXT_API QString normaliseDateTimeText(const QString& text);

// Why a text is no datetime, as SQL Server words it: a text of a date form
// whose parts lie out of range (a 13th month, 30 February, a year before
// 1753) is out of range; anything else is no date at all.
CANTEEN_TEXT_API QString dateTimeConversionMessage(const QString& text);

} // namespace canteen::text
