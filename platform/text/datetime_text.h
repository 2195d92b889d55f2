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

// Reads the date/time texts SQL Server reads under the us_english
// defaults: "yyyy-MM-dd" with an optional time "HH:mm[:ss[.zzz]]" (after a
// blank or "T"), "/" or "." as the date separator; unseparated "yyyyMMdd"
// with an optional time; "MM/dd/yyyy" (DATEFORMAT mdy; "-" or "." too, and
// two-digit years to 2049); "Mon dd yyyy"; a time may end in AM or PM; a
// lone time is on 1900-01-01.
CANTEEN_TEXT_API std::optional<QDateTime> parseDateTimeText(const QString& text);

// Storage text of a datetime text as SQL Server reads it (the forms above,
// from the year 1753 to 9999, on the steps of 1/300 second); empty when it
// is none.
CANTEEN_TEXT_API QString normaliseDateTimeText(const QString& text);
// The same as CONVERT(datetime, text, style) reads it: the styles with the
// day before the month (3, 4, 5, 103, 104, 105) read "dd/MM/yyyy", the
// others as above.
CANTEEN_TEXT_API QString normaliseDateTimeText(const QString& text, int style);
CANTEEN_TEXT_API bool dayBeforeMonth(int style);

// A datetime (storage parts) as CONVERT writes it in `style`: 0 and 100
// "Mon dd yyyy hh:miAM" (also CAST), 1/101 "MM/dd/yy[yy]", 3/103
// "dd/MM/yy[yy]", 4/104 "dd.MM.yy[yy]", 10/110 "MM-dd-yy[yy]", 126
// "yyyy-MM-ddTHH:mm:ss[.zzz]" (no milliseconds when they are 0). Empty for
// another style.
CANTEEN_TEXT_API QString styledDateTimeText(int y, int mo, int d, int h, int mi, int s, int ms, int style);
// The longest text of a style of styledDateTimeText, 0 for another style.
CANTEEN_TEXT_API int styledDateTimeLength(int style);

// Why a text is no datetime, as SQL Server words it: a text of a date form
// whose parts lie out of range (a 13th month, 30 February, a year before
// 1753) is out of range; anything else is no date at all.
CANTEEN_TEXT_API QString dateTimeConversionMessage(const QString& text);

} // namespace canteen::text
