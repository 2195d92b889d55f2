/*
 * Writes tables as .xls and .xlsx workbooks and reads them back with independent readers,
 * comparing values, types, formats, widths and the division into sheets. A table supplies its
 * cells through a callback asked by row and column, so the tests can generate large amounts of
 * data or fail halfway. writeAs() picks the writer by file extension, which lets several tests run
 * the same checks on both kinds. Further tests cover tables made from a dataset, the protection of
 * an existing file, and the conversion of date formats and serial numbers.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/db/dataset.h"
#include "platform/xls/xls_writer.h"
#include "platform/xls/xlsx_writer.h"
#include "xlrd_reader.h"

using canteen::db::Decimal;
using canteen::db::Value;
using namespace canteen::xls;

namespace {

// Returns one cell of a full reading as an array: type at index 0, value at 1, format at 2 and
// boldness at 3. Qt yields an empty array for a position that does not exist.
QJsonArray cell(const QJsonObject& book, int sheet, int row, int col)
{
    return book["sheets"][sheet]["rows"][row][col].toArray();
}

// The text needs milliseconds, as in "2026-12-31 11:45:30.000"; a text that does not match the
// pattern gives an invalid QDateTime.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromUtf8(text), "yyyy-MM-dd HH:mm:ss.zzz");
}

// The workbook kinds, written by the writer of each.
const char* const kKinds[] = {".xls", ".xlsx"};

// A rowsPerSheet of 0 leaves the option untouched, so the writer's own limit applies.
void writeAs(const QString& path, const Table& t, int rowsPerSheet = 0)
{
    if (isXlsxName(path)) {
        XlsxOptions x;
        if (rowsPerSheet)
            x.rowsPerSheet = rowsPerSheet;
        writeXlsxWorkbook(path, t, {}, x);
    } else {
        WriteOptions o;
        if (rowsPerSheet)
            o.rowsPerSheet = rowsPerSheet;
        writeWorkbook(path, t, o);
    }
}

// The .xls records checked by a strict reader; an .xlsx has none to check.
QString structureProblems(const QString& path)
{
    return isXlsxName(path) ? QString() : checkStructure(path).join("; ");
}

} // namespace

// One table with every kind of cell, in both kinds of workbook, read back
// cell by cell (xlrd, openpyxl).
TEST(XlsWriter, CellsTitlesFormatsAndWidths)
{
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QString("明细") + kind);

        Table t;
        // Six table columns, of which five are written. The hidden third one still has its place
        // in the rows, the callback and the footer, so table column 4 (交易金额) becomes sheet column
        // 3.
        t.columns = {
            {"部门", ColumnKind::Text, "", true, 0, ""},
            {"卡号", ColumnKind::Integer, "", true, 0, ""},
            {"类型编号", ColumnKind::Integer, "", false, 0, ""}, // hidden: not written
            {"交易日期", ColumnKind::DateTime, "yyyy-MM-dd HH:mm", true, 0, ""},
            {"交易金额", ColumnKind::Number, "0.00", true, 12, ""},
            {"备注", ColumnKind::Text, "", true, 0, ""},
        };
        // The first row has values of the expected types, the second mostly gaps, and the last two
        // put text, numbers and times into columns of another kind. Decimal(-1250, 2) stands for
        // -12.50.
        const QVector<QVector<Value>> rows = {
            {"财务部", 10001, 6, at("2026-12-31 11:45:30.000"), Decimal(-1250, 2), "Café 早餐"},
            {Value(), Value(std::int64_t(123456789012)), 7, Value(), Value(), ""},
            {"x", Value(), 0, Value("2026-01-02 08:05"), Value("12.5"), Value(3.25)},
            {"y", 1, 0, at("2027-02-03 00:00:00.000"), Value(0.1), at("2026-05-06 07:08:09.000")},
        };
        t.rowCount = rows.size();
        // Refers to the local rows, which have to live until the workbook is written.
        t.value = [&](int r, int c) { return rows[r][c]; };
        // One entry per table column, the hidden one included: 12.6 at index 4 lands in sheet
        // column 3.
        t.footer = {"合计", Value(), Value(), Value(), Value(12.6), Value()};
        writeAs(path, t);

        EXPECT_EQ(structureProblems(path).toStdString(), "");
        const QJsonObject book = readWorkbook(path);
        ASSERT_EQ(book["sheets"].toArray().size(), 1);
        const QJsonObject sheet = book["sheets"][0].toObject();
        EXPECT_EQ(sheet["name"].toString(), "Sheet1");
        // Titles, four data rows and the footer.
        EXPECT_EQ(sheet["nrows"].toInt(), 6);
        EXPECT_EQ(sheet["ncols"].toInt(), 5);

        const QStringList titles{"部门", "卡号", "交易日期", "交易金额", "备注"};
        for (int c = 0; c < titles.size(); ++c) {
            EXPECT_EQ(cell(book, 0, 0, c)[1].toString(), titles[c]);
            EXPECT_TRUE(cell(book, 0, 0, c)[3].toBool()) << "title " << c << " is bold";
        }

        struct Expect {
            int row, col, type;
            QVariant value;
            QString format; // checked when not empty
        };
        // Positions are those of the sheet: rows[r] is found in sheet row r + 1, and columns
        // behind the hidden one move left by one. The 3.25 at rows[2][5] is thus expected in row
        // 3, column 4, as the text "3.25".
        const QVector<Expect> cases = {
            {1, 0, XlText, "财务部", ""},
            {1, 1, XlNumber, 10001.0, "0"},
            {1, 2, XlDate, "2026-12-31 11:45:30", "yyyy-mm-dd hh:mm"},
            {1, 3, XlNumber, -12.5, "0.00"},
            {1, 4, XlText, "Café 早餐", ""},
            {2, 0, XlEmpty, "", ""},
            {2, 1, XlNumber, 123456789012.0, ""},
            {2, 2, XlEmpty, "", ""},
            {2, 3, XlEmpty, "", ""},
            {2, 4, XlEmpty, "", ""}, // empty text
            {3, 1, XlEmpty, "", ""},
            {3, 2, XlDate, "2026-01-02 08:05:00", "yyyy-mm-dd hh:mm"}, // date text in a date column
            {3, 3, XlNumber, 12.5, "0.00"},                            // number text in a number column
            {3, 4, XlText, "3.25", ""},                                // number in a text column
            {4, 2, XlDate, "2027-02-03 00:00:00", ""},
            {4, 3, XlNumber, 0.1, "0.00"},
            {4, 4, XlText, "2026-05-06 07:08:09", ""}, // time in a text column
        };
        for (const Expect& e : cases) {
            const QJsonArray c = cell(book, 0, e.row, e.col);
            SCOPED_TRACE(testing::Message() << "row " << e.row << " col " << e.col);
            // Stops here on a wrong type, because the value comparison below depends on it.
            ASSERT_EQ(c[0].toInt(), e.type);
            if (e.type == XlNumber) {
                EXPECT_DOUBLE_EQ(c[1].toDouble(), e.value.toDouble());
            } else if (e.type != XlEmpty) {
                EXPECT_EQ(c[1].toString(), e.value.toString());
            }
            if (!e.format.isEmpty()) {
                EXPECT_EQ(c[2].toString(), e.format);
            }
            EXPECT_FALSE(c[3].toBool());
        }
        // The footer row, bold, numbers keeping their format.
        EXPECT_EQ(cell(book, 0, 5, 0)[1].toString(), "合计");
        EXPECT_TRUE(cell(book, 0, 5, 0)[3].toBool());
        EXPECT_EQ(cell(book, 0, 5, 1)[0].toInt(), XlEmpty);
        EXPECT_EQ(cell(book, 0, 5, 3)[0].toInt(), XlNumber);
        EXPECT_DOUBLE_EQ(cell(book, 0, 5, 3)[1].toDouble(), 12.6);
        EXPECT_EQ(cell(book, 0, 5, 3)[2].toString(), "0.00");
        EXPECT_TRUE(cell(book, 0, 5, 3)[3].toBool());
        // An explicit width is kept (an .xlsx adds the cell padding to it);
        // fitted widths cover the title (two cells per Chinese character).
        EXPECT_NEAR(sheet["widths"]["3"].toInt() / 256.0, 12, 1);
        // Widths count in 1/256 of a character. "部门" has two Chinese characters, so it needs four
        // cells, or 1024 units.
        EXPECT_GE(sheet["widths"]["0"].toInt(), 4 * 256);
        // A date shown as yyyy-MM-dd HH:mm takes 16 characters, more than its title of four
        // Chinese characters needs.
        EXPECT_GE(sheet["widths"]["2"].toInt(), 16 * 256);
    }
}

// Many distinct strings, Latin and Chinese, some longer than a record:
// the string table spreads over CONTINUE records and reads back intact.
TEST(XlsWriter, LargeStringTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("strings.xls");
    QStringList texts;
    for (int i = 0; i < 6000; ++i) {
        // 37 and 300 share no factor, so the lengths run through every value from 0 to 299 in
        // scattered order. For i = 5 the length is 185.
        const int len = (i * 37) % 300;
        // The leading number keeps the texts distinct. Every third text is Chinese and the others
        // Latin, so strings with wide and narrow characters alternate in the table.
        QString s = QString::number(i) + (i % 3 == 0 ? QString(len, QChar(0x4E00 + i % 500)) : QString(len, QChar('a' + i % 26)));
        texts << s;
    }
    // An .xls record holds at most 8224 bytes, so the texts of 20003 and 9001 characters cannot
    // fit in one, whichever way their characters are stored. The "é" is a character beyond ASCII
    // at the very end, and the last entry is an empty text.
    texts << QString(20000, QChar(0x98DF)) + "end" << QString(9000, 'L') + "é" << QString();
    texts << texts[5]; // a repeat shares its entry
    Table t;
    t.columns = {{"文本", ColumnKind::Text, "", true, 0, ""}};
    t.rowCount = texts.size() + 1; // and a text longer than a cell holds
    t.value = [&](int r, int) { return Value(r < texts.size() ? texts[r] : QString(40000, 'x')); };
    writeWorkbook(path, t);

    EXPECT_EQ(checkStructure(path).join("; ").toStdString(), "");
    const QJsonObject book = readWorkbook(path, true);
    const QJsonArray rows = book["sheets"][0]["rows"].toArray();
    // Two rows more than texts: the titles and the overlong last row.
    ASSERT_EQ(rows.size(), texts.size() + 2);
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(rows[i + 1][0].toString(), texts[i]) << "row " << i;
    // Excel allows 32,767 characters in a cell; the 40,000 are cut to that length and not refused.
    EXPECT_EQ(rows.last()[0].toString(), QString(32767, 'x'));
}

// All rows, split over sheets of at most `rowsPerSheet` rows, each sheet
// starting with the titles: an .xls at 65,536 rows, an .xlsx only beyond
// 1,048,576 (0: the kind's own limit).
TEST(XlsWriter, RowsContinueOnFurtherSheets)
{
    struct Case {
        const char* kind;
        int rows, perSheet;
        bool footer;
        QVector<int> sheetRows; // rows of each sheet, titles included
    };
    // The limit includes the title row. With 3 per sheet there is room for two data rows, so 7
    // rows give 2 + 2 + 2 + 1 and sheets of 3, 3, 3 and 2. At the .xls limit, 70000 rows split
    // into 65535 and 4465, plus a title row on each sheet. The last case counts 70000 rows, titles
    // and footer on a single sheet.
    const QVector<Case> cases = {
        {".xls", 0, 0, false, {1}},
        {".xls", 3, 4, false, {4}},
        {".xls", 4, 4, false, {4, 2}},
        {".xls", 7, 3, false, {3, 3, 3, 2}},
        {".xls", 2, 4, true, {4}},
        {".xls", 3, 4, true, {4, 2}}, // a full last sheet: the footer goes on a new one
        {".xls", 70000, 0, false, {65536, 4466}},
        {".xlsx", 0, 0, false, {1}},
        {".xlsx", 7, 3, false, {3, 3, 3, 2}},
        {".xlsx", 3, 4, true, {4, 2}},
        {".xlsx", 70000, 0, true, {70002}}, // one sheet
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.kind << ": " << k.rows << " rows, " << k.perSheet << " per sheet");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QString("rows") + k.kind);
        Table t;
        t.columns = {{"序号", ColumnKind::Integer, "", true, 0, ""}, {"名称", ColumnKind::Text, "", true, 0, ""}};
        t.rowCount = k.rows;
        // The first column numbers the rows through, which makes a lost, doubled or swapped row
        // visible after the split.
        t.value = [](int r, int c) { return c == 0 ? Value(r) : Value(QString("行%1").arg(r % 1000)); };
        if (k.footer)
            t.footer = {Value(), "合计"};
        writeAs(path, t, k.perSheet);

        EXPECT_EQ(structureProblems(path).toStdString(), "");
        const QJsonObject book = readWorkbook(path, true);
        const QJsonArray sheets = book["sheets"].toArray();
        ASSERT_EQ(sheets.size(), k.sheetRows.size());
        // Runs on across the sheets and is not reset, so the numbering has to continue where the
        // previous sheet stopped.
        int next = 0;
        for (int s = 0; s < sheets.size(); ++s) {
            const QJsonObject sheet = sheets[s].toObject();
            EXPECT_EQ(sheet["name"].toString(), QString("Sheet%1").arg(s + 1));
            ASSERT_EQ(sheet["nrows"].toInt(), k.sheetRows[s]);
            const QJsonArray rows = sheet["rows"].toArray();
            EXPECT_EQ(rows[0][0].toString(), "序号");
            EXPECT_EQ(rows[0][1].toString(), "名称");
            const bool lastSheet = s == sheets.size() - 1;
            // The footer appears once, at the end of the last sheet, and not on the sheets before
            // it.
            if (k.footer && lastSheet) {
                EXPECT_EQ(rows.last()[1].toString(), "合计");
            }
            // Skips the titles and, on the last sheet, the footer, so that next advances for data
            // rows alone.
            for (int r = 1; r < rows.size() - (k.footer && lastSheet ? 1 : 0); ++r, ++next) {
                ASSERT_EQ(rows[r][0].toDouble(), next) << "sheet " << s << " row " << r;
                ASSERT_EQ(rows[r][1].toString(), QString("行%1").arg(next % 1000));
            }
        }
        // Catches missing rows at the end, which the comparisons inside the loop would not notice.
        EXPECT_EQ(next, k.rows);
    }
}

// The visible rows of a dataset in its sort order, typed from its fields.
TEST(XlsWriter, DatasetRows)
{
    using canteen::db::Field;
    using canteen::db::FieldType;
    auto field = [](const char* name, FieldType type, int scale = 0) {
        Field f;
        f.name = name;
        f.type = type;
        f.scale = scale;
        return f;
    };
    canteen::db::Dataset ds({field("Name", FieldType::Text), field("je", FieldType::Decimal, 2), field("rq", FieldType::DateTime),
                             field("kh", FieldType::Integer)});
    ds.appendRow({"乙", Decimal(500, 2), at("2026-03-04 05:06:07.000"), 2});
    ds.appendRow({"甲", Decimal(-75, 2), Value(), 1});
    // The rows were added with kh 2 before kh 1; sorting has to bring "甲" to the top of the sheet.
    ds.setSort("kh");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("ds.xls");
    WriteOptions options;
    options.sheetName = "消费/明细"; // characters a sheet name cannot hold become "_"
    writeWorkbook(path, datasetTable(ds), options);
    const QJsonObject book = readWorkbook(path);
    // The sheet number is appended to the given name, even when there is a single sheet.
    EXPECT_EQ(book["sheets"][0]["name"].toString(), "消费_明细1");
    ASSERT_EQ(book["sheets"][0]["nrows"].toInt(), 3);
    // Without a list of columns the field names serve as titles.
    EXPECT_EQ(cell(book, 0, 0, 1)[1].toString(), "je");
    EXPECT_EQ(cell(book, 0, 1, 0)[1].toString(), "甲");
    // The format follows from the field's scale of 2.
    EXPECT_EQ(cell(book, 0, 1, 1)[2].toString(), "0.00");
    EXPECT_DOUBLE_EQ(cell(book, 0, 1, 1)[1].toDouble(), -0.75);
    EXPECT_EQ(cell(book, 0, 1, 2)[0].toInt(), XlEmpty);
    EXPECT_EQ(cell(book, 0, 2, 2)[0].toInt(), XlDate);
    EXPECT_EQ(cell(book, 0, 2, 2)[1].toString(), "2026-03-04 05:06:07");
    EXPECT_DOUBLE_EQ(cell(book, 0, 2, 3)[1].toDouble(), 2.0);

    // Chosen columns by field name; a missing field is refused.
    QVector<Column> cols{{"金额", ColumnKind::Number, "0.00", true, 0, "JE"}};
    Table t = datasetTable(ds, cols);
    EXPECT_EQ(t.rowCount, 2);
    // "JE" has found the field "je", so letter case does not matter. Row 0 is the first in sort
    // order, with -0.75.
    EXPECT_EQ(t.value(0, 0).toDecimal(), Decimal(-75, 2));
    cols[0].field = "nope";
    // The missing field is refused while the table is being built, before a writer is involved.
    EXPECT_THROW(datasetTable(ds, cols), canteen::db::DbError);
}

// A failed export leaves an existing file as it was and no stray files.
TEST(XlsWriter, FailureKeepsExistingFile)
{
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString name = QString("old") + kind;
        const QString path = dir.filePath(name);
        ASSERT_TRUE(writeFile(path, "previous content"));
        Table t;
        t.columns = {{"a", ColumnKind::Text, "", true, 0, ""}};
        t.rowCount = 100;
        // Fails at row 50 of 100, when the writer has already received part of the data.
        t.value = [](int r, int) -> Value {
            if (r == 50)
                throw std::runtime_error("source failed");
            return Value(r);
        };
        // The source's own exception reaches the caller; it is not turned into an XlsError.
        EXPECT_THROW(writeAs(path, t), std::runtime_error);
        EXPECT_EQ(fileContents(path), QByteArray("previous content"));
        // Hidden files are listed as well, so a temporary file left behind would show up.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});

        // From here on the source works, so the next failures come from the folder, the sheet size
        // and the number of columns.
        t.value = [](int r, int) { return Value(r); };
        EXPECT_THROW(writeAs(dir.filePath(QString("missing/folder/x") + kind), t), XlsError);
        // One row per sheet would be filled by the titles and leave no room for data.
        EXPECT_THROW(writeAs(dir.filePath(QString("x") + kind), t, 1), XlsError);
        // One column beyond what a sheet holds: 256 for .xls and 16,384 for .xlsx.
        t.columns = QVector<Column>(isXlsxName(name) ? 16385 : 257, Column{"c", ColumnKind::Text, "", true, 0, ""});
        EXPECT_THROW(writeAs(dir.filePath(QString("x") + kind), t), XlsError);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        // A good table replaces the file.
        t.columns = {{"a", ColumnKind::Integer, "", true, 0, ""}};
        writeAs(path, t);
        // Row 0 holds the titles, so the value 99 of the last data row is in sheet row 100.
        EXPECT_EQ(readWorkbook(path, true)["sheets"][0]["rows"][100][0].toDouble(), 99);
    }
}

TEST(XlsWriter, DateFormatCodesAndSerials)
{
    // Qt tells months (MM) from minutes (mm) by letter case, while Excel writes both in small
    // letters and goes by position. Milliseconds turn from zzz into 000. Literal text gets double
    // quotes, and Qt's doubled apostrophe becomes a single one: 'o''clock' gives "o'clock".
    const QVector<QPair<QString, QString>> formats = {
        {"yyyy-MM-dd HH:mm", "yyyy-mm-dd hh:mm"},
        {"yyyy-MM-dd", "yyyy-mm-dd"},
        {"HH:mm:ss.zzz", "hh:mm:ss.000"},
        {"yyyy年M月d日", "yyyy\"年\"m\"月\"d\"日\""},
        {"h:mm AP", "h:mm AM/PM"},
        {"'at' HH 'o''clock'", "\"at\" hh \"o'clock\""},
        {"yy/MM/dd", "yy/mm/dd"},
    };
    for (const auto& [qt, excel] : formats)
        EXPECT_EQ(excelDateFormat(qt), excel) << qt.toStdString();

    // Excel counts a 29 February 1900 that never existed, so 1 March 1900 is day 61 and not 60.
    EXPECT_EQ(excelSerial(QDateTime(QDate(1900, 3, 1), QTime(0, 0))), 61.0);
    // The time is a fraction of the day: 18:00 adds 18/24, or 0.75.
    EXPECT_EQ(excelSerial(QDateTime(QDate(2026, 12, 31), QTime(18, 0))), 46387.75);
    // Days before 1 March 1900 get no serial, since Excel's count differs from the calendar there;
    // an invalid date gets none either.
    EXPECT_FALSE(excelSerial(QDateTime(QDate(1900, 2, 28), QTime(0, 0))).has_value());
    EXPECT_FALSE(excelSerial(QDateTime()).has_value());
}
