#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <sqlite3.h>

#include "platform/db/export.h"

namespace canteen::db::sqlitefn {

// Registers the functions and the collation that give SQLite the behaviour
// of SQL Server that translated statements rely on.
CANTEEN_DB_API void registerAll(sqlite3* db);

// Milliseconds since 1900-01-01 00:00:00 of a storage text
// "YYYY-MM-DD HH:MM:SS.mmm" (or any form SQL Server reads).
std::optional<std::int64_t> parseDateTime(const QString& text);
std::optional<std::int64_t> parseStorageDateTime(const char* s, int len);
QString formatDateTime(std::int64_t msSince1900);

// A char(n) value: s with blanks added up to n bytes of code page 936
// (n characters when unicode), as fixed-length text is kept.
QString padToLength(const QString& s, int n, bool unicode);

} // namespace canteen::db::sqlitefn
