#pragma once

// Conversions between Qt's ODBC driver and the database layer's fields and
// values (kept apart so that the SQL Server mappings are testable without
// a server).

#include <QSqlField>
#include <QVariant>

#include "platform/db/dataset.h"
#include "platform/db/export.h"

namespace canteen::db::odbc {

// Field of a result column, from the ODBC type the driver reports.
CANTEEN_DB_API Field fieldOf(const QSqlField& f);
// Cell value; decimals arrive as text and are parsed exactly.
CANTEEN_DB_API Value valueOf(const QVariant& v, const Field& f);
// Parameter for a "?" marker.
CANTEEN_DB_API QVariant parameterOf(const Value& v);

} // namespace canteen::db::odbc
