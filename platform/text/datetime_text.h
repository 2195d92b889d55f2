#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "platform/text/export.h"

namespace canteen::text {

// Datetime text as the database stores it: "yyyy-MM-dd HH:mm:ss.zzz".
CANTEEN_TEXT_API QString formatStorageDateTime(const QDateTime& t);

// Reads the date/time text forms the system writes: "yyyy-MM-dd",
// "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss", with optional ".zzz", "/" or "."
// as the date separator, "yyyyMMdd", and a lone time "HH:mm[:ss]" (on
// 1900-01-01).
CANTEEN_TEXT_API std::optional<QDateTime> parseDateTimeText(const QString& text);

// Storage text of a datetime text as SQL Server reads it (the forms above,
// from the year 1753 on); empty when it is none.
CANTEEN_TEXT_API QString normaliseDateTimeText(const QString& text);

} // namespace canteen::text
