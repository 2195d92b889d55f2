#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/db/value.h"
#include "platform/xls/export.h"

namespace canteen::db {
class Dataset;
}

namespace canteen::xls {

// Writing an Excel 97-2003 workbook (.xls): BIFF8 records in the
// "Workbook" stream of an OLE2 compound file. A table becomes one or more
// worksheets: the column titles in the first row, then the rows; when a
// sheet is full (65,536 rows with its title row) the rows continue on the
// next sheet, which repeats the titles.

// What a column's cells become.
enum class ColumnKind {
    Text,     // text cells; numbers and times as their display text
    Number,   // numeric cells with `format` ("0.00", "#,##0.00"; "" = General)
    Integer,  // numeric cells with `format` ("" = "0")
    DateTime, // date cells; `format` in the date form of the windows
              // ("yyyy-MM-dd HH:mm"; "" = "yyyy-MM-dd HH:mm:ss")
};

// Cells from values: null, empty text and invalid times leave the cell
// empty; text in a Number/Integer column that reads as a number, and in a
// DateTime column that reads as a time, is written as such, other text as
// text; times are Excel serial days (from 1899-12-30) with the column's
// date format, or text when before 1900-03-01; text longer than 32,767
// characters is cut there.
struct Column {
    QString title;
    ColumnKind kind = ColumnKind::Text;
    QString format;
    bool visible = true; // hidden columns are not written
    double width = 0;    // in characters of the standard font; 0 = fitted
                         // to the title and the first rows
    QString field;       // dataset field, used by datasetTable()
};

// The rows to write: `value(row, column)` is asked for every visible
// column (index into `columns`) of every row 0 … rowCount − 1, in order
// (the first rows once more beforehand when widths are fitted).
struct Table {
    QVector<Column> columns;
    int rowCount = 0;
    std::function<db::Value(int row, int column)> value;
    // A closing row ("合计" and sums), one value per column, in the titles'
    // font after the last row; none when empty.
    QVector<db::Value> footer;
};

struct WriteOptions {
    int rowsPerSheet = 65536;                    // including the title row (2 … 65,536)
    QString sheetName = QStringLiteral("Sheet"); // sheets are "Sheet1", "Sheet2", …
    QString fontName = QStringLiteral("宋体");
    int fontPoints = 11;
    bool boldTitles = true;
};

// Any failure to write the file; an existing file of that name is then
// left as it was.
class CANTEEN_XLS_API XlsError : public std::runtime_error {
public:
    explicit XlsError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Writes the table to `path` (created or replaced). Throws XlsError, or
// what the row source throws; the file is then not touched.
CANTEEN_XLS_API void writeWorkbook(const QString& path, const Table& table, const WriteOptions& options = {});

// The visible rows of a dataset (after its filter and sort) under the given
// columns, each naming its dataset field in `field`. With no columns, every
// field in order, titled with its name and typed from its declared type.
// A missing field throws db::DbError. The dataset must outlive the table.
CANTEEN_XLS_API Table datasetTable(const db::Dataset& dataset, QVector<Column> columns = {});
// The columns datasetTable() uses for a dataset when given none.
CANTEEN_XLS_API QVector<Column> datasetColumns(const db::Dataset& dataset);

// Excel's serial day number of a local date and time (days since
// 1899-12-30, the time of day as the fraction); nullopt for an invalid time
// or one before 1900-01-01, which Excel cannot show as a date.
CANTEEN_XLS_API std::optional<double> excelSerial(const QDateTime& t);
// An Excel number-format code for a date form of the windows:
// "yyyy-MM-dd HH:mm" → "yyyy-mm-dd hh:mm"; other text is quoted.
CANTEEN_XLS_API QString excelDateFormat(const QString& qtFormat);

} // namespace canteen::xls
