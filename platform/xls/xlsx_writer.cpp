/*
 * Turns a table into an .xlsx file through libxlsxwriter, or hands it to the .xls writer when the
 * file name does not end in .xlsx. A builder, used for one file, prepares formats and widths for
 * the visible columns, then walks the rows in order, splits them over sheets and lets the
 * conversion in cells.h decide what a value becomes. The output goes to a temporary file next to
 * the target, which a rename replaces at the end, so a failure before that leaves the target
 * alone. Library error codes become XlsError with the target's path.
 */
#include "platform/xls/xlsx_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <xlsxwriter.h>

#include "platform/xls/cells.h"

namespace canteen::xls {

namespace {

constexpr int kMaxColumns = 16384;

// Owns the open workbook until build() takes it back. It is declared after the temporary file
// there, so on an exception it is destroyed first: the library lets go of the file before the file
// is removed.
struct WorkbookCloser {
    lxw_workbook* wb = nullptr;
    ~WorkbookCloser()
    {
        if (wb)
            workbook_close(wb); // on an abandoned export: frees it, the temporary file is dropped
    }
};

class XlsxBuilder {
public:
    XlsxBuilder(const Table& table, const WriteOptions& options, const XlsxOptions& xlsx)
        : table_(table), options_(options), xlsx_(xlsx)
    {}

    void build(const QString& path);

private:
    // One written column. Its position in columns_ is the sheet column, `source` the index in
    // table_.columns: with the second of three columns hidden, sheet columns 0 and 1 have sources
    // 0 and 2.
    struct Prepared {
        int source = 0;
        cells::ColumnFormat format;
        lxw_format* value = nullptr;
        lxw_format* footerValue = nullptr;
        double width = 0;
    };
    lxw_format* newFormat(bool bold, const QString& code, bool centred = false);
    void check(lxw_error e, const QString& what) const;
    void writeCell(lxw_worksheet* ws, int row, int col, const Prepared& p, bool footer, const db::Value& v);
    lxw_worksheet* addSheet(int index);

    const Table& table_;
    const WriteOptions& options_;
    const XlsxOptions& xlsx_;
    lxw_workbook* wb_ = nullptr;
    QByteArray fontName_;
    lxw_format* plain_ = nullptr;
    lxw_format* plainBold_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* dateBold_ = nullptr;
    lxw_format* title_ = nullptr;
    QVector<Prepared> columns_;
    QString path_;
};

// The workbook owns the returned format and frees it on closing, so nothing here deletes it. An
// empty code or "General" is left unset, since General is the library's default.
lxw_format* XlsxBuilder::newFormat(bool bold, const QString& code, bool centred)
{
    lxw_format* f = workbook_add_format(wb_);
    format_set_font_name(f, fontName_.constData());
    format_set_font_size(f, options_.fontPoints);
    if (bold)
        format_set_bold(f);
    if (centred)
        format_set_align(f, LXW_ALIGN_CENTER);
    if (!code.isEmpty() && code.compare(QLatin1String("General"), Qt::CaseInsensitive) != 0)
        format_set_num_format(f, code.toUtf8().constData());
    return f;
}

void XlsxBuilder::check(lxw_error e, const QString& what) const
{
    if (e != LXW_NO_ERROR)
        throw XlsError(QStringLiteral("Cannot write %1: %2 (%3)").arg(path_, what, QString::fromUtf8(lxw_strerror(e))));
}

lxw_worksheet* XlsxBuilder::addSheet(int index)
{
    // Excel allows 31 characters in a sheet name; the number counts from 1.
    const QByteArray name = (options_.sheetName + QString::number(index + 1)).left(31).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb_, name.constData());
    if (!ws)
        throw XlsError(QStringLiteral("Cannot write %1: a worksheet could not be added").arg(path_));
    worksheet_set_default_row(ws, options_.fontPoints * 1.4, LXW_FALSE);
    for (int c = 0; c < columns_.size(); ++c)
        check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), columns_.at(c).width, nullptr),
              QStringLiteral("column width"));
    for (int c = 0; c < columns_.size(); ++c) {
        const QString& title = table_.columns.at(columns_.at(c).source).title;
        if (!title.isEmpty())
            check(worksheet_write_string(ws, 0, lxw_col_t(c), title.toUtf8().constData(), title_), QStringLiteral("a title"));
    }
    return ws;
}

void XlsxBuilder::writeCell(lxw_worksheet* ws, int row, int col, const Prepared& p, bool footer, const db::Value& v)
{
    const cells::Cell cell = cells::cellOf(table_.columns.at(p.source), p.format, v);
    switch (cell.kind) {
    case cells::Cell::Kind::Empty: return;
    case cells::Cell::Kind::Text:
        check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), cell.text.toUtf8().constData(),
                                     footer ? plainBold_ : plain_),
              QStringLiteral("a cell"));
        return;
    case cells::Cell::Kind::Number: {
        // The column's own style takes the column's format, the date style the default date code,
        // and the rest stay General; the footer picks the bold twin.
        lxw_format* f = cell.style == cells::Cell::Style::Value  ? (footer ? p.footerValue : p.value)
                        : cell.style == cells::Cell::Style::Date ? (footer ? dateBold_ : date_)
                                                                 : (footer ? plainBold_ : plain_);
        check(worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), cell.number, f), QStringLiteral("a cell"));
        return;
    }
    }
}

void XlsxBuilder::build(const QString& path)
{
    path_ = path;
    if (!table_.value && table_.rowCount > 0)
        throw XlsError(QStringLiteral("The table has rows but no source of values."));
    // Two is the least that leaves room for a data row under the titles; with 1, perSheet below
    // would be 0 and the sheet count would divide by it.
    if (xlsx_.rowsPerSheet < 2 || xlsx_.rowsPerSheet > LXW_ROW_MAX)
        throw XlsError(QStringLiteral("Rows per sheet must be 2 to %1.").arg(LXW_ROW_MAX));

    // Written beside the target and renamed onto it when whole.
    const QFileInfo target(path);
    // Sharing the target's directory keeps the later rename within one file system.
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!part.open())
        throw XlsError(QStringLiteral("Cannot create %1: %2").arg(path, part.errorString()));
    // Releases the handle but keeps the file and its unique name, which the library then opens
    // itself.
    part.close();
    const QByteArray partName = QFile::encodeName(part.fileName());

    lxw_workbook_options opts{};
    // Rows already passed cannot be revisited in this mode, so titles go first and the rows follow
    // downwards.
    opts.constant_memory = LXW_TRUE; // each row goes to the file as it is written
    opts.use_zip64 = LXW_TRUE;
    WorkbookCloser closer;
    closer.wb = wb_ = workbook_new_opt(partName.constData(), &opts);
    if (!wb_)
        throw XlsError(QStringLiteral("Cannot create %1").arg(path));
    fontName_ = options_.fontName.toUtf8();
    plain_ = newFormat(false, {});
    plainBold_ = newFormat(true, {});
    date_ = newFormat(false, cells::defaultDateCode());
    dateBold_ = newFormat(true, cells::defaultDateCode());
    title_ = newFormat(options_.boldTitles, {}, true);
    for (int i = 0; i < table_.columns.size(); ++i) {
        const Column& col = table_.columns.at(i);
        if (!col.visible)
            continue;
        Prepared p;
        p.source = i;
        p.format = cells::columnFormat(col);
        p.value = newFormat(false, p.format.code);
        p.footerValue = newFormat(true, p.format.code);
        p.width = cells::columnWidth(table_, i, p.format);
        columns_.append(p);
    }
    if (columns_.size() > kMaxColumns)
        throw XlsError(
            QStringLiteral("A worksheet holds at most %1 columns; %2 were given.").arg(kMaxColumns).arg(columns_.size()));

    const int perSheet = xlsx_.rowsPerSheet - 1;
    const int rowCount = std::max(0, table_.rowCount) + (table_.footer.isEmpty() ? 0 : 1);
    // Rounds up, with at least one sheet so that an empty table still gets its titles. At
    // 1,048,576 rows per sheet, perSheet is 1,048,575; that many rows plus a footer need two
    // sheets, the second holding just the footer.
    const int sheets = std::max(1, (rowCount + perSheet - 1) / perSheet);
    for (int s = 0; s < sheets; ++s) {
        lxw_worksheet* ws = addSheet(s);
        const int first = s * perSheet;
        const int rows = std::min(perSheet, rowCount - first);
        for (int r = 0; r < rows; ++r) {
            const int dataRow = first + r;
            const bool footer = dataRow >= table_.rowCount;
            for (int c = 0; c < columns_.size(); ++c) {
                const Prepared& p = columns_.at(c);
                // A footer with fewer values than columns yields default values through value()
                // instead of an index error.
                writeCell(ws, r + 1, c, p, footer, footer ? table_.footer.value(p.source) : table_.value(dataRow, p.source));
            }
        }
    }
    // workbook_close() frees the workbook even when it fails, so the closer must let go first or
    // it would be freed twice.
    closer.wb = nullptr;
    check(workbook_close(wb_), QStringLiteral("closing the workbook failed"));
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(partName.toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
    if (ec)
        throw XlsError(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromStdString(ec.message())));
    // The temporary name no longer exists after the rename, so the object has nothing left to
    // remove.
    part.setAutoRemove(false);
    // The temporary file was private to its owner; the workbook is read as any file written.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                    QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace

void writeXlsxWorkbook(const QString& path, const Table& table, const WriteOptions& options, const XlsxOptions& xlsx)
{
    XlsxBuilder(table, options, xlsx).build(path);
}

bool isXlsxName(const QString& path)
{
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

void writeExcelFile(const QString& path, const Table& table, const WriteOptions& options)
{
    if (isXlsxName(path))
        writeXlsxWorkbook(path, table, options);
    else
        writeWorkbook(path, table, options);
}

} // namespace canteen::xls
