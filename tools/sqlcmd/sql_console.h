#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace canteen::tools {

// A cell as the console shows it: NULL, datetimes "yyyy-MM-dd HH:mm:ss.zzz",
// decimals with their column's scale, bits as 0/1, bytes as 0x….
QString formatCell(const db::Value& v, const db::Field& f);

// A result set: header line, one tab-separated line per row, an empty line.
QString formatResult(const db::Dataset& ds);

// Runs every batch of a script; result sets go to `out`, errors to `err`
// (with the batch's line). Returns false when any batch failed; the
// following batches still run.
bool runScript(db::Connection& connection, const QString& script, const std::function<void(const QString&)>& out,
               const std::function<void(const QString&)>& err);

} // namespace canteen::tools
