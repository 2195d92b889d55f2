#pragma once

#include <QString>

#include "platform/db/value.h"
#include "platform/xls/xls_writer.h"

// What both workbook writers (.xls and .xlsx) make of a table's columns and
// values, so that a table reads the same in either file.
namespace canteen::xls::cells {

inline constexpr int kMaxCellChars = 32767;
inline constexpr int kWidthSampleRows = 100;

// One value as a cell: empty, text, or a number shown with the column's
// format (Value), with none (Plain) or with the default date format (Date,
// a time in a number column).
struct Cell {
    enum class Kind { Empty, Text, Number };
    enum class Style { Value, Plain, Date };
    Kind kind = Kind::Empty;
    Style style = Style::Plain;
    double number = 0;
    QString text;
};

// A column's Excel number-format code ("" = General), the Qt form of its
// times' text and the decimal places its number format shows (-1: none said).
struct ColumnFormat {
    QString code;
    QString qtFormat;
    int decimals = -1;
};

ColumnFormat columnFormat(const Column& column);
// The Excel code of the default date format (a time in a column of another kind).
QString defaultDateCode();
Cell cellOf(const Column& column, const ColumnFormat& format, const db::Value& value);
// The column's width in characters: its own, or fitted to the title and the first rows.
double columnWidth(const Table& table, int source, const ColumnFormat& format);

} // namespace canteen::xls::cells
