#pragma once

#include <QString>

#include "platform/xls/export.h"
#include "platform/xls/xls_writer.h"

namespace canteen::xls {

// Writing an Office Open XML workbook (.xlsx) of the same tables as the
// .xls writer: the column titles in the first row, then the rows, then the
// footer; numbers as numbers with the column's format ("0.00"), times as
// dates. A sheet holds 1,048,576 rows with its title row, so a table is
// split only beyond that (`xlsxRowsPerSheet`). Rows are streamed to the
// file, not held in memory. A failure leaves an existing file as it was.
struct XlsxOptions {
    int rowsPerSheet = 1048576; // including the title row (2 … 1,048,576)
};

CANTEEN_XLS_API void writeXlsxWorkbook(const QString& path, const Table& table, const WriteOptions& options = {},
                                       const XlsxOptions& xlsx = {});

// True when the file name ends in ".xlsx" (any case).
CANTEEN_XLS_API bool isXlsxName(const QString& path);

// The workbook of `path`'s kind: .xlsx for a name ending so, else .xls.
CANTEEN_XLS_API void writeExcelFile(const QString& path, const Table& table, const WriteOptions& options = {});

} // namespace canteen::xls
