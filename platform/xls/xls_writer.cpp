#include "platform/xls/xls_writer.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include "platform/db/dataset.h"
#include "platform/xls/cells.h"

namespace canteen::xls {

namespace {

// --- record types ----------------------------------------------------------
enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kInterfaceHdr = 0x00E1,
    kMms = 0x00C1,
    kInterfaceEnd = 0x00E2,
    kCodepage = 0x0042,
    kDsf = 0x0161,
    kTabId = 0x013D,
    kWindowProtect = 0x0019,
    kProtect = 0x0012,
    kPassword = 0x0013,
    kBackup = 0x0040,
    kHideObj = 0x008D,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kPrecision = 0x000E,
    kBookBool = 0x00DA,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kUsesElfs = 0x0160,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kRk = 0x027E,
    kWindow2 = 0x023E,
    kIndex = 0x020B,
    kDbCell = 0x00D7,
    kProt4Rev = 0x01AF,
    kProt4RevPass = 0x01BC,
    kRefreshAll = 0x01B7,
    kCalcMode = 0x000D,
    kCalcCount = 0x000C,
    kCalcRefMode = 0x000F,
    kCalcIter = 0x0011,
    kCalcDelta = 0x0010,
    kCalcSaveRecalc = 0x005F,
    kPrintRowCol = 0x002A,
    kPrintGrid = 0x002B,
    kGridSet = 0x0082,
    kGuts = 0x0080,
    kDefaultRowHeight = 0x0225,
    kWsBool = 0x0081,
    kHeader = 0x0014,
    kFooter = 0x0015,
    kHCenter = 0x0083,
    kVCenter = 0x0084,
    kSetup = 0x00A1,
};

constexpr int kMaxRecordData = 8224; // longest record body BIFF8 allows
constexpr int kMaxColumns = 256;
constexpr int kFirstCustomFormat = 164;
constexpr int kDefaultCellXf = 15;
constexpr int kRowBlock = 32;

// Little-endian bytes with record framing.
struct Buf {
    QByteArray d;
    void u8(unsigned v) { d.append(char(v & 0xFF)); }
    void u16(unsigned v)
    {
        const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        d.append(b, 2);
    }
    void u32(quint32 v)
    {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
        d.append(b, 4);
    }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        u32(quint32(bits & 0xFFFFFFFFu));
        u32(quint32(bits >> 32));
    }
    qsizetype size() const { return d.size(); }
    // Starts a record; returns where its body begins.
    qsizetype begin(quint16 type)
    {
        u16(type);
        u16(0);
        return d.size();
    }
    void end(qsizetype body)
    {
        const qsizetype n = d.size() - body;
        Q_ASSERT(n <= kMaxRecordData);
        d[body - 2] = char(n & 0xFF);
        d[body - 1] = char((n >> 8) & 0xFF);
    }
    void record(quint16 type, std::initializer_list<quint16> words)
    {
        const auto b = begin(type);
        for (quint16 w : words)
            u16(w);
        end(b);
    }
    void patch32(qsizetype at, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            d[at + i] = char((v >> (8 * i)) & 0xFF);
    }
};

bool fitsLatin1(const QString& s, qsizetype from = 0, qsizetype count = -1)
{
    const qsizetype stop = count < 0 ? s.size() : from + count;
    for (qsizetype i = from; i < stop; ++i)
        if (s.at(i).unicode() > 0xFF)
            return false;
    return true;
}

void putChars(Buf& b, const QString& s, qsizetype from, qsizetype count, bool compressed)
{
    const QChar* p = s.constData() + from;
    if (compressed) {
        for (qsizetype i = 0; i < count; ++i)
            b.u8(p[i].unicode());
    } else {
        for (qsizetype i = 0; i < count; ++i)
            b.u16(p[i].unicode());
    }
}

// XLUnicodeString (16-bit length) or ShortXLUnicodeString (8-bit length).
void putString(Buf& b, const QString& s, bool shortLength)
{
    const bool compressed = fitsLatin1(s);
    if (shortLength)
        b.u8(unsigned(s.size()));
    else
        b.u16(unsigned(s.size()));
    b.u8(compressed ? 0 : 1);
    putChars(b, s, 0, s.size(), compressed);
}

void putBof(Buf& b, quint16 kind)
{
    const auto r = b.begin(kBof);
    b.u16(0x0600); // BIFF8
    b.u16(kind);   // 0x0005 workbook globals, 0x0010 worksheet
    b.u16(0x0DBB); // build
    b.u16(0x07CC); // year
    b.u32(0);      // file history
    b.u32(0x06);   // lowest version that can read the file
    b.end(r);
}

// RK form of a number when it has one: a 30-bit integer, optionally ×100,
// or a double whose low 34 bits are zero.
std::optional<quint32> rkValue(double v)
{
    constexpr double lo = -(1 << 29), hi = (1 << 29) - 1;
    if (v >= lo && v <= hi && v == std::floor(v))
        return (quint32(qint32(v)) << 2) | 0x2;
    const double h = std::round(v * 100.0);
    if (h >= lo && h <= hi && h / 100.0 == v)
        return (quint32(qint32(h)) << 2) | 0x3;
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    if ((bits & 0x3FFFFFFFFull) == 0)
        return quint32(bits >> 32);
    return std::nullopt;
}

// Formats and cell styles of one workbook.
class Styles {
public:
    int format(const QString& code)
    {
        if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            return 0;
        auto it = formats_.constFind(code);
        if (it != formats_.constEnd())
            return *it;
        const int index = kFirstCustomFormat + int(formatOrder_.size());
        formats_.insert(code, index);
        formatOrder_.append(code);
        return index;
    }
    // Index of a cell XF with the given font, format and horizontal alignment.
    int xf(int font, int format, int align = 0)
    {
        if (font == 0 && format == 0 && align == 0)
            return kDefaultCellXf;
        const quint32 key = (quint32(font) << 24) | (quint32(align) << 16) | quint32(format);
        auto it = xfs_.constFind(key);
        if (it != xfs_.constEnd())
            return *it;
        const int index = kDefaultCellXf + 1 + int(xfOrder_.size());
        xfs_.insert(key, index);
        xfOrder_.append(key);
        return index;
    }
    void write(Buf& b) const
    {
        for (int i = 0; i < formatOrder_.size(); ++i) {
            const auto r = b.begin(kFormat);
            b.u16(kFirstCustomFormat + i);
            putString(b, formatOrder_.at(i), false);
            b.end(r);
        }
        // 0: the Normal style; 1–14: the further style XFs Excel expects;
        // 15: the default cell XF.
        for (int i = 0; i < 15; ++i)
            putXf(b, 0, 0, 0, true, i == 0 ? 0x00 : 0xF4);
        putXf(b, 0, 0, 0, false, 0x00);
        for (quint32 key : xfOrder_)
            putXf(b, int(key >> 24), int(key & 0xFFFF), int((key >> 16) & 0xFF), false, 0xFC);
        const auto r = b.begin(kStyle);
        b.u16(0x8000); // built-in style on XF 0
        b.u8(0);       // Normal
        b.u8(0xFF);
        b.end(r);
    }

private:
    static void putXf(Buf& b, int font, int format, int align, bool style, unsigned used)
    {
        const auto r = b.begin(kXf);
        b.u16(font);
        b.u16(format);
        b.u16(style ? 0xFFF5 : 0x0001); // locked; a style XF has no parent
        b.u8(unsigned(align) | 0x20);   // vertical alignment: bottom
        b.u8(0);
        b.u8(0);
        b.u8(used);
        b.u32(0); // no borders
        b.u32(0);
        b.u16(0x20C0); // pattern colours: automatic
        b.end(r);
    }

    QHash<QString, int> formats_;
    QVector<QString> formatOrder_;
    QHash<quint32, int> xfs_;
    QVector<quint32> xfOrder_;
};

// The shared string table.
class StringTable {
public:
    quint32 add(const QString& s)
    {
        ++total_;
        auto it = index_.constFind(s);
        if (it != index_.constEnd())
            return *it;
        const quint32 i = quint32(strings_.size());
        strings_.append(s);
        index_.insert(s, i);
        return i;
    }

    // SST with CONTINUE records, then EXTSST. `b` holds the stream from its
    // first byte, so positions in it are stream positions.
    void write(Buf& b) const
    {
        const int unique = int(strings_.size());
        const int perBucket = std::max(8, (unique + 127) / 128);
        struct Bucket {
            quint32 pos;
            quint16 inRecord;
        };
        QVector<Bucket> buckets;

        qsizetype body = b.begin(kSst);
        b.u32(total_);
        b.u32(quint32(unique));
        auto room = [&] { return kMaxRecordData - (b.size() - body); };
        auto next = [&] {
            b.end(body);
            body = b.begin(kContinue);
        };
        for (int i = 0; i < unique; ++i) {
            const QString& s = strings_.at(i);
            const bool compressed = fitsLatin1(s);
            const int charSize = compressed ? 1 : 2;
            // The string's header and its first character stay together.
            if (room() < 3 + (s.isEmpty() ? 0 : charSize))
                next();
            if (i % perBucket == 0)
                buckets.append({quint32(b.size()), quint16(b.size() - body + 4)});
            b.u16(unsigned(s.size()));
            b.u8(compressed ? 0 : 1);
            qsizetype done = 0;
            while (done < s.size()) {
                qsizetype n = std::min<qsizetype>(s.size() - done, room() / charSize);
                if (n == 0) {
                    next();
                    b.u8(compressed ? 0 : 1); // a continued string repeats its flag
                    continue;
                }
                putChars(b, s, done, n, compressed);
                done += n;
            }
        }
        b.end(body);

        const auto r = b.begin(kExtSst);
        b.u16(perBucket);
        for (const Bucket& k : buckets) {
            b.u32(k.pos);
            b.u16(k.inRecord);
            b.u16(0);
        }
        b.end(r);
    }

private:
    quint32 total_ = 0;
    QVector<QString> strings_;
    QHash<QString, quint32> index_;
};

// Cell XFs of a column: its formatted values, plain text and numbers, and
// times in a column of another kind.
struct CellXfs {
    int value = kDefaultCellXf;
    int plain = kDefaultCellXf;
    int date = kDefaultCellXf;
};

struct PreparedColumn {
    int source = 0; // index in Table::columns
    cells::ColumnFormat format;
    CellXfs body;
    CellXfs footer; // the same in the titles' font
    int titleXf = kDefaultCellXf;
    double width = 0;
};

// Sheet data goes to a temporary file as it is made, so that rows need no
// memory; the globals (whose shared string table needs every row) are
// written first into the stream afterwards.
class SpillFile {
public:
    SpillFile()
    {
        if (!file_.open())
            throw XlsError(QStringLiteral("Cannot create a temporary file: %1").arg(file_.errorString()));
    }
    void append(Buf& b)
    {
        if (b.d.isEmpty())
            return;
        if (file_.write(b.d) != b.d.size())
            throw XlsError(QStringLiteral("Cannot write a temporary file: %1").arg(file_.errorString()));
        written_ += b.d.size();
        b.d.resize(0);
    }
    qint64 size() const { return written_; }
    QFile& file() { return file_; }

private:
    QTemporaryFile file_;
    qint64 written_ = 0;
};

class WorkbookBuilder {
public:
    WorkbookBuilder(const Table& table, const WriteOptions& options) : table_(table), options_(options) {}

    void build(const QString& path);

private:
    void prepareColumns();
    struct Sheet {
        qint64 bodyStart = 0, bodyEnd = 0;                             // row blocks to EOF, in the temporary file
        QVector<qint64> dbCells;                                       // positions in the temporary file
        int rowMin = -1, rowMax = 0, colMin = kMaxColumns, colMax = 0; // cells in use
    };
    void writeSheet(int sheet, int firstRow, int rows);
    QByteArray sheetHead(const Sheet& sheet, qint64 at) const;
    qint64 spillPos() const { return spill_.size() + out_.size(); }
    unsigned rowHeight() const { return unsigned(std::lround(options_.fontPoints * 20 * 1.4)); }
    void writeCell(Buf& cells, int row, int col, const PreparedColumn& c, const CellXfs& x, const db::Value& v);
    void putLabel(Buf& cells, int row, int col, int xf, const QString& text);
    void putNumber(Buf& cells, int row, int col, int xf, double v);
    QByteArray globals(const QVector<qint64>& sheetOffsets);
    QString sheetName(int index) const;
    QVector<Sheet> sheets_;
    void flushIfLarge();

    const Table& table_;
    const WriteOptions& options_;
    QVector<PreparedColumn> columns_;
    Styles styles_;
    StringTable sst_;
    SpillFile spill_;
    Buf out_;
    int rowColMin_ = 0;
    int rowColMax_ = 0;
};

void WorkbookBuilder::prepareColumns()
{
    const int boldFont = options_.boldTitles ? 5 : 0; // font 4 does not exist in BIFF
    const int dateFormat = styles_.format(cells::defaultDateCode());
    for (int i = 0; i < table_.columns.size(); ++i) {
        const Column& col = table_.columns.at(i);
        if (!col.visible)
            continue;
        PreparedColumn c;
        c.source = i;
        c.format = cells::columnFormat(col);
        const int format = styles_.format(c.format.code);
        c.body = {styles_.xf(0, format), kDefaultCellXf, styles_.xf(0, dateFormat)};
        c.footer = {styles_.xf(boldFont, format), styles_.xf(boldFont, 0), styles_.xf(boldFont, dateFormat)};
        c.titleXf = styles_.xf(boldFont, 0, 2); // centred
        columns_.append(c);
    }
    if (columns_.size() > kMaxColumns)
        throw XlsError(
            QStringLiteral("A worksheet holds at most %1 columns; %2 were given.").arg(kMaxColumns).arg(columns_.size()));
    for (PreparedColumn& c : columns_)
        c.width = cells::columnWidth(table_, c.source, c.format);
}

void WorkbookBuilder::putLabel(Buf& cells, int row, int col, int xf, const QString& text)
{
    const auto r = cells.begin(kLabelSst);
    cells.u16(row);
    cells.u16(col);
    cells.u16(xf);
    cells.u32(sst_.add(text));
    cells.end(r);
    rowColMin_ = std::min(rowColMin_, col);
    rowColMax_ = std::max(rowColMax_, col + 1);
}

void WorkbookBuilder::putNumber(Buf& cells, int row, int col, int xf, double v)
{
    if (const auto rk = rkValue(v)) {
        const auto r = cells.begin(kRk);
        cells.u16(row);
        cells.u16(col);
        cells.u16(xf);
        cells.u32(*rk);
        cells.end(r);
    } else {
        const auto r = cells.begin(kNumber);
        cells.u16(row);
        cells.u16(col);
        cells.u16(xf);
        cells.f64(v);
        cells.end(r);
    }
    rowColMin_ = std::min(rowColMin_, col);
    rowColMax_ = std::max(rowColMax_, col + 1);
}

void WorkbookBuilder::writeCell(Buf& cells, int row, int col, const PreparedColumn& c, const CellXfs& x, const db::Value& v)
{
    const cells::Cell cell = cells::cellOf(table_.columns.at(c.source), c.format, v);
    switch (cell.kind) {
    case cells::Cell::Kind::Empty: return;
    case cells::Cell::Kind::Text: putLabel(cells, row, col, x.plain, cell.text); return;
    case cells::Cell::Kind::Number:
        putNumber(cells, row, col,
                  cell.style == cells::Cell::Style::Value  ? x.value
                  : cell.style == cells::Cell::Style::Date ? x.date
                                                           : x.plain,
                  cell.number);
        return;
    }
}

void WorkbookBuilder::flushIfLarge()
{
    if (out_.size() >= (1 << 20))
        spill_.append(out_);
}

// One worksheet's row blocks, each 32 rows with their cells and a DBCELL
// index, then its window settings. The records before the rows (BOF,
// INDEX, settings, column widths, DIMENSIONS) depend on where the sheet
// lands in the stream and what it holds; sheetHead() makes them later.
void WorkbookBuilder::writeSheet(int sheet, int firstRow, int rows)
{
    Sheet info;
    info.bodyStart = spillPos();
    const int sheetRows = rows + 1;
    const unsigned height = rowHeight();
    struct RowSpan {
        int row, first, last;
        qsizetype cellStart; // in `cells`
    };
    QVector<RowSpan> spans;
    Buf cells;
    for (int blockStart = 0; blockStart < sheetRows; blockStart += kRowBlock) {
        const int blockEnd = std::min(sheetRows, blockStart + kRowBlock);
        spans.clear();
        cells.d.resize(0);
        for (int r = blockStart; r < blockEnd; ++r) {
            rowColMin_ = kMaxColumns;
            rowColMax_ = 0;
            const qsizetype cellStart = cells.size();
            if (r == 0) {
                for (int c = 0; c < columns_.size(); ++c) {
                    const QString& title = table_.columns.at(columns_.at(c).source).title;
                    if (!title.isEmpty())
                        putLabel(cells, 0, c, columns_.at(c).titleXf, title);
                }
            } else {
                const int dataRow = firstRow + r - 1;
                const bool footer = dataRow >= table_.rowCount;
                for (int c = 0; c < columns_.size(); ++c) {
                    const PreparedColumn& pc = columns_.at(c);
                    if (footer)
                        writeCell(cells, r, c, pc, pc.footer, table_.footer.value(pc.source));
                    else
                        writeCell(cells, r, c, pc, pc.body, table_.value(dataRow, pc.source));
                }
            }
            if (rowColMax_ > 0) {
                spans.append({r, rowColMin_, rowColMax_, cellStart});
                if (info.rowMin < 0)
                    info.rowMin = r;
                info.rowMax = r + 1;
                info.colMin = std::min(info.colMin, rowColMin_);
                info.colMax = std::max(info.colMax, rowColMax_);
            }
        }
        if (spans.isEmpty())
            continue;
        const qint64 firstRowRecord = spillPos();
        for (const RowSpan& sp : spans) {
            const auto rec = out_.begin(kRow);
            out_.u16(sp.row);
            out_.u16(sp.first);
            out_.u16(sp.last);
            out_.u16(height);
            out_.u16(0);
            out_.u16(0);
            out_.u16(0x0100);
            out_.u16(kDefaultCellXf);
            out_.end(rec);
        }
        const qint64 cellsStart = spillPos();
        out_.d.append(cells.d);
        const qint64 dbCell = spillPos();
        info.dbCells.append(dbCell);
        const auto rec = out_.begin(kDbCell);
        out_.u32(quint32(dbCell - firstRowRecord));
        // The first row's cells from the end of the first ROW record, the
        // others from the previous row's first cell.
        out_.u16(unsigned(cellsStart + spans.at(0).cellStart - (firstRowRecord + 20)));
        for (int i = 1; i < spans.size(); ++i)
            out_.u16(unsigned(spans.at(i).cellStart - spans.at(i - 1).cellStart));
        out_.end(rec);
        flushIfLarge();
    }

    const auto w = out_.begin(kWindow2);
    out_.u16(sheet == 0 ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; the first sheet selected
    out_.u16(0);
    out_.u16(0);
    out_.u16(0x40);
    out_.u16(0);
    out_.u16(0);
    out_.u16(0);
    out_.u32(0);
    out_.end(w);
    out_.record(kEof, {});
    info.bodyEnd = spillPos();
    sheets_.append(info);
}

// The records of a sheet before its rows, for a sheet starting at stream
// position `at`.
QByteArray WorkbookBuilder::sheetHead(const Sheet& sheet, qint64 at) const
{
    Buf h;
    putBof(h, 0x0010);
    const auto index = h.begin(kIndex);
    h.u32(0);
    h.u32(sheet.rowMin < 0 ? 0 : quint32(sheet.rowMin));
    h.u32(sheet.rowMin < 0 ? 0 : quint32(sheet.rowMax));
    const qsizetype defColWidthField = h.size();
    h.u32(0);
    const qsizetype dbCellFields = h.size();
    for (int i = 0; i < sheet.dbCells.size(); ++i)
        h.u32(0);
    h.end(index);

    h.record(kCalcMode, {1});
    h.record(kCalcCount, {100});
    h.record(kCalcRefMode, {1});
    h.record(kCalcIter, {0});
    {
        const auto r = h.begin(kCalcDelta);
        h.f64(0.001);
        h.end(r);
    }
    h.record(kCalcSaveRecalc, {1});
    h.record(kPrintRowCol, {0});
    h.record(kPrintGrid, {0});
    h.record(kGridSet, {1});
    h.record(kGuts, {0, 0, 0, 0});
    h.record(kDefaultRowHeight, {0, quint16(rowHeight())});
    h.record(kWsBool, {0x04C1});
    h.record(kHeader, {});
    h.record(kFooter, {});
    h.record(kHCenter, {0});
    h.record(kVCenter, {0});
    {
        const auto r = h.begin(kSetup);
        h.u16(0);      // paper size
        h.u16(100);    // scale
        h.u16(1);      // first page number
        h.u16(1);      // fit to width
        h.u16(1);      // fit to height
        h.u16(0x0006); // portrait; no printer settings stored
        h.u16(0);
        h.u16(0);
        h.f64(0.5); // header and footer margins, inches
        h.f64(0.5);
        h.u16(1); // copies
        h.end(r);
    }

    const qsizetype defColWidth = h.size();
    h.record(kDefColWidth, {8});
    for (int i = 0; i < columns_.size(); ++i) {
        const auto r = h.begin(kColInfo);
        h.u16(i);
        h.u16(i);
        h.u16(unsigned(std::lround(std::min(columns_.at(i).width, 255.0) * 256.0)));
        h.u16(kDefaultCellXf);
        h.u16(0);
        h.u16(0);
        h.end(r);
    }
    {
        const bool empty = sheet.rowMin < 0;
        const auto r = h.begin(kDimensions);
        h.u32(empty ? 0 : quint32(sheet.rowMin));
        h.u32(empty ? 0 : quint32(sheet.rowMax));
        h.u16(empty ? 0 : sheet.colMin);
        h.u16(empty ? 0 : sheet.colMax);
        h.u16(0);
        h.end(r);
    }
    const qint64 bodyAt = at + h.size();
    h.patch32(defColWidthField, quint32(at + defColWidth));
    for (int i = 0; i < sheet.dbCells.size(); ++i)
        h.patch32(dbCellFields + 4 * i, quint32(bodyAt + sheet.dbCells.at(i) - sheet.bodyStart));
    return h.d;
}

// "Sheet1", "Sheet2", …: at most 31 characters, none of []:*?/\ .
QString WorkbookBuilder::sheetName(int index) const
{
    const QString number = QString::number(index + 1);
    QString base = options_.sheetName.left(31 - number.size());
    for (QChar& c : base)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    return base + number;
}

QByteArray WorkbookBuilder::globals(const QVector<qint64>& sheetOffsets)
{
    const int sheets = int(sheetOffsets.size());
    Buf g;
    putBof(g, 0x0005);
    g.record(kInterfaceHdr, {1200});
    g.record(kMms, {0});
    g.record(kInterfaceEnd, {});
    g.record(kCodepage, {1200}); // UTF-16
    g.record(kDsf, {0});
    {
        const auto r = g.begin(kTabId);
        for (int i = 0; i < sheets; ++i)
            g.u16(i + 1);
        g.end(r);
    }
    g.record(kWindowProtect, {0});
    g.record(kProtect, {0});
    g.record(kPassword, {0});
    g.record(kProt4Rev, {0});
    g.record(kProt4RevPass, {0});
    g.record(kWindow1, {0x0000, 0x0000, 0x5000, 0x3000, 0x0038, 0, 0, 1, 0x0258});
    g.record(kBackup, {0});
    g.record(kHideObj, {0});
    g.record(kDateMode, {0}); // serial days from 1899-12-30
    g.record(kPrecision, {1});
    g.record(kRefreshAll, {0});
    g.record(kBookBool, {0});

    const bool latinFont = fitsLatin1(options_.fontName);
    for (int f = 0; f < 5; ++f) { // indices 0–3 and 5 (the titles' font)
        const auto r = g.begin(kFont);
        g.u16(unsigned(std::clamp(options_.fontPoints, 1, 409) * 20));
        g.u16(f == 4 ? 0x0001 : 0); // bold flag, kept beside the weight by older readers
        g.u16(0x7FFF);
        g.u16(f == 4 ? 700 : 400);
        g.u16(0);
        g.u8(0);
        g.u8(0);
        g.u8(latinFont ? 0 : 0x86);
        g.u8(0);
        putString(g, options_.fontName.left(255), true);
        g.end(r);
    }
    styles_.write(g);
    g.record(kUsesElfs, {1});

    QVector<qsizetype> positionFields;
    for (int i = 0; i < sheets; ++i) {
        const auto r = g.begin(kBoundSheet);
        positionFields.append(g.size());
        g.u32(0);
        g.u8(0); // visible
        g.u8(0); // worksheet
        putString(g, sheetName(i), true);
        g.end(r);
    }
    sst_.write(g);
    g.record(kEof, {});
    for (int i = 0; i < sheets; ++i)
        g.patch32(positionFields.at(i), quint32(g.size() + sheetOffsets.at(i)));
    return g.d;
}

QByteArray fileNameBytes(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8(); // GLib file names are UTF-8 on Windows
#else
    return QFile::encodeName(path);
#endif
}

// Owns a GObject reference.
template <class T>
struct GRef {
    T* p = nullptr;
    ~GRef()
    {
        if (p)
            g_object_unref(p);
    }
};

QString gsfError(GsfOutput* out, const QString& what)
{
    const GError* e = out ? gsf_output_error(out) : nullptr;
    return e && e->message ? what + QStringLiteral(": ") + QString::fromUtf8(e->message) : what;
}

void WorkbookBuilder::build(const QString& path)
{
    if (!table_.value && table_.rowCount > 0)
        throw XlsError(QStringLiteral("The table has rows but no source of values."));
    if (options_.rowsPerSheet < 2 || options_.rowsPerSheet > 65536)
        throw XlsError(QStringLiteral("Rows per sheet must be 2 to 65536."));
    prepareColumns();

    const int perSheet = options_.rowsPerSheet - 1;
    // The footer is one more row after the last.
    const int rowCount = std::max(0, table_.rowCount) + (table_.footer.isEmpty() ? 0 : 1);
    const int sheets = std::max(1, (rowCount + perSheet - 1) / perSheet);
    for (int s = 0; s < sheets; ++s) {
        const int first = s * perSheet;
        writeSheet(s, first, std::min(perSheet, rowCount - first));
    }
    spill_.append(out_);
    // Sheet heads depend on where each sheet starts, which depends on the
    // globals' size, which depends only on the number of sheets.
    QVector<qint64> offsets;
    qint64 sheetBytes = 0;
    for (const Sheet& sh : sheets_) {
        offsets.append(sheetBytes);
        sheetBytes += sheetHead(sh, 0).size() + (sh.bodyEnd - sh.bodyStart);
    }
    const QByteArray head = globals(offsets);
    const qint64 streamSize = head.size() + sheetBytes;
    if (streamSize > qint64(0x7FFFFFFF))
        throw XlsError(QStringLiteral("The workbook is too large for the Excel 97-2003 format."));

    static std::once_flag gsfInit;
    std::call_once(gsfInit, [] { gsf_init(); });

    GError* err = nullptr;
    GRef<GsfOutput> file;
    file.p = gsf_output_stdio_new(fileNameBytes(path).constData(), &err);
    if (!file.p) {
        const QString message = err && err->message ? QString::fromUtf8(err->message) : QString();
        if (err)
            g_error_free(err);
        throw XlsError(QStringLiteral("Cannot create %1: %2").arg(path, message));
    }
    GRef<GsfOutfile> ole;
    ole.p = gsf_outfile_msole_new(file.p);
    GRef<GsfOutput> stream;
    stream.p = gsf_outfile_new_child(ole.p, "Workbook", FALSE);

    // On failure the half-written file is dropped and the old one kept.
    auto fail = [&](const QString& what) {
        const QString message = gsfError(stream.p, gsfError(file.p, what));
        if (!gsf_output_error(file.p))
            gsf_output_set_error(file.p, 0, "export abandoned");
        if (!gsf_output_is_closed(stream.p))
            gsf_output_close(stream.p);
        if (!gsf_output_is_closed(GSF_OUTPUT(ole.p)))
            gsf_output_close(GSF_OUTPUT(ole.p));
        if (!gsf_output_is_closed(file.p))
            gsf_output_close(file.p);
        throw XlsError(QStringLiteral("Cannot write %1: %2").arg(path, message));
    };
    auto write = [&](const char* data, qint64 n) {
        if (n > 0 && !gsf_output_write(stream.p, size_t(n), reinterpret_cast<const guint8*>(data)))
            fail(QStringLiteral("writing the workbook failed"));
    };

    write(head.constData(), head.size());
    QFile& spill = spill_.file();
    if (!spill.flush() || !spill.seek(0))
        fail(spill.errorString());
    QByteArray chunk;
    for (int i = 0; i < sheets_.size(); ++i) {
        const Sheet& sh = sheets_.at(i);
        const QByteArray sheetStart = sheetHead(sh, head.size() + offsets.at(i));
        write(sheetStart.constData(), sheetStart.size());
        for (qint64 left = sh.bodyEnd - sh.bodyStart; left > 0;) {
            chunk = spill.read(std::min<qint64>(left, 1 << 20));
            if (chunk.isEmpty())
                fail(QStringLiteral("reading the temporary file failed"));
            write(chunk.constData(), chunk.size());
            left -= chunk.size();
        }
    }
    // Keep the stream out of the container's small-block area: readers
    // expect the workbook in ordinary sectors.
    if (streamSize < 4096) {
        const QByteArray pad(int(4096 - streamSize), '\0');
        write(pad.constData(), pad.size());
    }
    if (!gsf_output_close(stream.p))
        fail(QStringLiteral("closing the workbook stream failed"));
    if (!gsf_output_close(GSF_OUTPUT(ole.p)))
        fail(QStringLiteral("closing the compound file failed"));
    // Closing the compound file closes the file below it too; a failure
    // there (writing, renaming onto the target) shows as the file's error.
    if ((!gsf_output_is_closed(file.p) && !gsf_output_close(file.p)) || gsf_output_error(file.p))
        throw XlsError(QStringLiteral("Cannot write %1: %2").arg(path, gsfError(file.p, QStringLiteral("closing failed"))));
}

} // namespace

void writeWorkbook(const QString& path, const Table& table, const WriteOptions& options)
{
    WorkbookBuilder(table, options).build(path);
}

std::optional<double> excelSerial(const QDateTime& t)
{
    if (!t.isValid() || t.date() < QDate(1900, 3, 1))
        return std::nullopt; // Excel counts a 29 February 1900; earlier days are ambiguous
    return double(QDate(1899, 12, 30).daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

QString excelDateFormat(const QString& qtFormat)
{
    QString out;
    QString literal;
    auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        out += QLatin1Char('"') + literal + QLatin1Char('"');
        literal.clear();
    };
    const qsizetype n = qtFormat.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = qtFormat.at(i);
        qsizetype run = 1;
        while (i + run < n && qtFormat.at(i + run) == c)
            ++run;
        auto token = [&](const QString& t) {
            flushLiteral();
            out += t;
        };
        switch (c.unicode()) {
        case 'y': token(run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy")); break;
        case 'M': token(QString(std::min<qsizetype>(run, 4), QLatin1Char('m'))); break;
        case 'd': token(QString(std::min<qsizetype>(run, 4), QLatin1Char('d'))); break;
        case 'H':
        case 'h': token(QString(std::min<qsizetype>(run, 2), QLatin1Char('h'))); break;
        case 'm': token(QString(std::min<qsizetype>(run, 2), QLatin1Char('m'))); break;
        case 's': token(QString(std::min<qsizetype>(run, 2), QLatin1Char('s'))); break;
        case 'z': token(run >= 3 ? QStringLiteral("000") : QStringLiteral("0")); break;
        case 'A':
        case 'a': {
            const bool upper = c == QLatin1Char('A');
            run = 1;
            if (i + 1 < n && qtFormat.at(i + 1).toLower() == QLatin1Char('p'))
                run = 2;
            token(upper ? QStringLiteral("AM/PM") : QStringLiteral("am/pm"));
            break;
        }
        case 't': break; // time zone: Excel has none
        case '\'': {
            // Quoted text; '' is a quote character.
            qsizetype j = i + 1;
            if (j < n && qtFormat.at(j) == QLatin1Char('\'')) {
                literal += QLatin1Char('\'');
                i += 2;
                continue;
            }
            while (j < n) {
                if (qtFormat.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && qtFormat.at(j + 1) == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += qtFormat.at(j) == QLatin1Char('"') ? QStringLiteral("\\\"") : QString(qtFormat.at(j));
                ++j;
            }
            i = j + 1;
            continue;
        }
        case '-':
        case '/':
        case ':':
        case ' ':
        case '.':
        case ',':
        case '(':
        case ')':
            flushLiteral();
            out += QString(run, c);
            break;
        default: literal += c == QLatin1Char('"') ? QStringLiteral("\\\"") : QString(run, c); break;
        }
        i += run;
    }
    flushLiteral();
    return out;
}

QVector<Column> datasetColumns(const db::Dataset& dataset)
{
    QVector<Column> columns;
    for (const db::Field& f : dataset.fields()) {
        Column c;
        c.title = f.name;
        c.field = f.name;
        switch (f.type) {
        case db::FieldType::Integer:
        case db::FieldType::Bool: c.kind = ColumnKind::Integer; break;
        case db::FieldType::Decimal:
            c.kind = ColumnKind::Number;
            c.format = f.scale > 0 ? QStringLiteral("0.") + QString(f.scale, QLatin1Char('0')) : QStringLiteral("0");
            break;
        case db::FieldType::Double: c.kind = ColumnKind::Number; break;
        case db::FieldType::DateTime: c.kind = ColumnKind::DateTime; break;
        case db::FieldType::Text:
        case db::FieldType::Bytes: c.kind = ColumnKind::Text; break;
        }
        columns.append(c);
    }
    return columns;
}

Table datasetTable(const db::Dataset& dataset, QVector<Column> columns)
{
    if (columns.isEmpty())
        columns = datasetColumns(dataset);
    QVector<int> fieldOf;
    for (const Column& c : columns)
        fieldOf.append(c.visible ? dataset.requireField(c.field) : dataset.fieldIndex(c.field));
    Table t;
    t.columns = std::move(columns);
    t.rowCount = dataset.recordCount();
    t.value = [&dataset, fieldOf](int row, int column) -> db::Value {
        const int f = fieldOf.at(column);
        return f < 0 ? db::Value() : dataset.valueAt(row, f);
    };
    return t;
}

} // namespace canteen::xls
