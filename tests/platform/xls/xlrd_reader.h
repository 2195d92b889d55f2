#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Reads a workbook back with Python's xlrd (.xls) or openpyxl (.xlsx), the
// independent readers the tests trust. Each sheet: {"name", "nrows", "ncols", "widths": {col: 1/256
// chars}, "rows": [[cell…]…]}; a cell is [type, value, format, bold] with
// the xlrd cell types (0 empty, 1 text, 2 number, 3 date); a date's value is
// "yyyy-mm-dd hh:mm:ss[.ffffff]". With valuesOnly a cell is just its value.
// An .xlsx reads the same way: a number under a date format is a date,
// trailing empty cells and rows are dropped as xlrd does. Fails the current
// test (and returns an empty object) when the reader cannot read the file.
QJsonObject readWorkbook(const QString& path, bool valuesOnly = false);

// What a strict reader would object to in the file's records: BOUNDSHEET
// offsets, record lengths, DIMENSIONS and ROW spans against the cells, the
// SST counts and the EXTSST index. Empty when all is well.
QStringList checkStructure(const QString& path);

// Small file helpers of the tests.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray fileContents(const QString& path);

enum XlrdType { XlEmpty = 0, XlText = 1, XlNumber = 2, XlDate = 3 };
