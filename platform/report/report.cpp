/*
 * Turns a template, an optional dataset, variables and pictures into pages of positioned items,
 * and draws them to an image, a PDF file or a printer. The setters call invalidate(), and pages()
 * runs layout() when laidOut_ is false, so the outputs share one layout. layout() works in
 * millimetres: it places the bands from top to bottom, breaks pages, and fills in page numbers at
 * the end, when their count is known. The painter version of renderPage() scales those millimetres
 * to a target rectangle and serves all three outputs. The dataset is borrowed, not owned.
 */
#include "platform/report/report.h"

#include "platform/core/clock.h"
#include "platform/ui/grid_column.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace canteen::report {

using db::Decimal;
using db::Value;
using db::ValueType;

// ---------------------------------------------------------------------------
// value formatting

int numberFormatDecimals(const QString& format)
{
    // Accepts plain digit patterns whose integer part ends in 0, or has no 0 at all. "#,##0.00"
    // gives 2 and "0" gives 0; an empty format or one such as "yyyy-MM-dd" gives -1, which tells
    // the caller to choose the decimals another way.
    static const QRegularExpression re(QStringLiteral("^[#0,]*0(\\.[0#]+)?$|^[#,]*#(\\.[0#]+)?$"));
    if (format.isEmpty() || !re.match(format).hasMatch())
        return -1;
    const int dot = format.indexOf(u'.');
    return dot < 0 ? 0 : int(format.size() - dot - 1);
}

QString formatValue(const Value& value, const Column& column, db::FieldType type)
{
    // The value map comes first, so a mapped zero shows its text even in a column that blanks
    // zeros. Null skips the map.
    if (!column.valueMap.isEmpty() && !value.isNull()) {
        for (const QString& pair : column.valueMap.split(u';', Qt::SkipEmptyParts)) {
            const int eq = pair.indexOf(u'=');
            // Entries without an equals sign are ignored. The split is at the first one, so
            // "a=b=c" maps a to "b=c".
            if (eq < 0)
                continue;
            // The first matching pair wins. Blanks around the key are dropped, those in the shown
            // text are kept.
            if (Value(pair.left(eq).trimmed()).compare(value) == 0)
                return pair.mid(eq + 1);
        }
    }
    if (column.blankZero && ui::isZeroValue(value))
        return {};
    // The grids' formatting, so that print and screen read the same.
    return ui::formatValue(value, column.format, type);
}

bool Page::contains(const QString& text) const
{
    // Looks at the items' full text, including header and sum cells, even where drawing would clip
    // it.
    for (const PageItem& item : items)
        if (item.text.contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// fonts

QString Report::chineseFontFamily()
{
    // Worked out on the first call and kept for the life of the process. It asks the font
    // database, so a QGuiApplication must exist by then.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        // Prefer well-known families, then whatever supports Chinese.
        for (const char* name : {"WenQuanYi Micro Hei", "Microsoft YaHei", "SimSun", "Noto Sans CJK SC", "Noto Sans SC",
                                 "Source Han Sans SC", "AR PL UMing CN"}) {
            const QString n = QString::fromLatin1(name);
            if (installed.contains(n, Qt::CaseInsensitive))
                return n;
        }
        if (!installed.isEmpty())
            return installed.first();
        // Reached when the database lists no family for simplified Chinese. A file that fails to
        // load yields no families, and the next path is tried.
        for (const char* path : {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                                 "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "C:/Windows/Fonts/msyh.ttc",
                                 "C:/Windows/Fonts/simsun.ttc"}) {
            if (!QFile::exists(QString::fromLatin1(path)))
                continue;
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            const QStringList fams = QFontDatabase::applicationFontFamilies(id);
            if (!fams.isEmpty())
                return fams.first();
        }
        return QString();
    }();
    return family;
}

QFont Report::resolveFont(const FontSpec& style, double pixelsPerMm)
{
    // Family lists are looked up once per template family (the font
    // database is slow to ask for every cell).
    static QHash<QString, QStringList> familyCache;
    // The key is the family name alone; size, bold and italic are applied to the font further
    // down. The cache is a static without a lock, so calls belong on one thread.
    auto cached = familyCache.constFind(style.family);
    if (cached == familyCache.constEnd()) {
        const QString cjk = chineseFontFamily();
        QStringList families;
        // The template's own family goes first if installed, and the Chinese one follows for
        // characters it lacks. If neither is available the requested name is still passed on,
        // leaving the substitute to Qt.
        if (!style.family.isEmpty() && QFontDatabase::hasFamily(style.family))
            families << style.family;
        if (!cjk.isEmpty() && !families.contains(cjk))
            families << cjk;
        if (families.isEmpty() && !style.family.isEmpty())
            families << style.family;
        cached = familyCache.insert(style.family, families);
    }
    QFont f;
    if (!cached->isEmpty())
        f.setFamilies(*cached);
    const double pt = style.size > 0 ? style.size : 9;
    // Points become millimetres, then pixels: 9 pt is 3.175 mm, or 12 pixels at 96 dpi. A pixel
    // size keeps the font in step with the page scale whatever resolution the device reports. Qt
    // rejects sizes below 1.
    f.setPixelSize(std::max(1, qRound(pt * 25.4 / 72.0 * pixelsPerMm)));
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// ---------------------------------------------------------------------------
// Report

Report::Report(QObject* parent) : QObject(parent) {}
Report::~Report() = default;

void Report::load(const QString& path)
{
    // Read into a local first: if loading throws, the old template and file name stay as they
    // were.
    Template t = Template::load(path);
    template_ = std::move(t);
    const QString resolved = resolvePathNoCase(path);
    fileName_ = resolved.isEmpty() ? path : resolved;
    invalidate();
}

void Report::save(const QString& path) const
{
    template_.save(path);
}

Template& Report::editTemplate()
{
    // The layout is dropped before the caller makes its changes. Changes made through a reference
    // kept across a pages() call would not show, so fetch a new one for each round of edits.
    invalidate();
    return template_;
}

void Report::setTemplate(Template t)
{
    template_ = std::move(t);
    invalidate();
}

void Report::setDataset(const db::Dataset& dataset)
{
    // Also cuts the link to the previous dataset; otherwise its later destruction would clear the
    // pointer to the new one.
    clearDataset();
    dataset_ = &dataset;
    // The report does not keep the dataset alive. When the dataset is destroyed the pointer is
    // reset, and the next layout runs without rows.
    datasetGone_ = connect(&dataset, &QObject::destroyed, this, [this] {
        dataset_ = nullptr;
        invalidate();
    });
    invalidate();
}

void Report::clearDataset()
{
    if (datasetGone_)
        disconnect(datasetGone_);
    dataset_ = nullptr;
    invalidate();
}

bool Report::setObjectText(const QString& name, const QString& text)
{
    // Every object that the template returns for the name gets the text; the result is false when
    // there is none.
    const auto objs = template_.objects(name);
    for (TextObject* o : objs)
        o->text = text;
    invalidate();
    return !objs.isEmpty();
}

QString Report::objectText(const QString& name) const
{
    const TextObject* o = template_.object(name);
    // Empty both for an unknown name and for an object without text.
    return o ? o->text : QString();
}

void Report::addPicture(const QImage& picture)
{
    // Null pictures are accepted here and skipped by layout().
    pictures_ << picture;
    invalidate();
}

void Report::setVariable(const QString& name, const QString& value)
{
    // Stored in lower case because layout() looks names up in lower case, so [Unit] and [UNIT]
    // read the same variable.
    variables_.insert(name.toLower(), value);
    invalidate();
}

// Lays out on first use after a change. The reference points at pages_, which the next layout()
// clears and fills again.
const QVector<Page>& Report::pages()
{
    if (!laidOut_)
        layout();
    return pages_;
}

namespace {

// Replaces [name] by `lookup(name)` where it returns a value; unknown names
// stay as written.
QString substitute(const QString& text, const std::function<std::optional<QString>(const QString&)>& lookup)
{
    if (!text.contains(u'['))
        return text;
    // Matches the innermost brackets with at least one character between them, so "[]" is left
    // alone. With 12 rows, "[RecordCount] of [foo]" becomes "12 of [foo]" if foo is unknown.
    static const QRegularExpression re(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    QString out;
    qsizetype pos = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        // Inserted values are not scanned again, so brackets inside a value are not looked up. A
        // name without a value keeps its brackets, which is how [Page] survives until the last
        // pass.
        if (const auto v = lookup(m.captured(1).trimmed()))
            out += *v;
        else
            out += m.captured(0);
        pos = m.capturedEnd();
    }
    out += text.mid(pos);
    return out;
}

FontSpec resolvedSpec(const FontSpec& own, const FontSpec& base)
{
    // Family, size and colour have an "unset" state and fall back to the base font. Bold and
    // italic have none, so the object's own setting stands.
    FontSpec f = own;
    if (f.family.isEmpty())
        f.family = base.family;
    if (f.size <= 0)
        f.size = base.size > 0 ? base.size : 9;
    if (!f.color.isValid())
        f.color = base.color;
    return f;
}

} // namespace

// Builds all pages anew. The lambdas below share the page being filled and y, the top of the next
// band in millimetres, so the order in which they are called decides the result.
void Report::layout()
{
    pages_.clear();
    const Template& t = template_;
    const QRectF area = t.page.printableRect();

    // Column geometry, narrowed to the page when asked to.
    QVector<double> colX, colW;
    double total = 0;
    for (const Column& c : t.columns)
        total += std::max(0.0, c.width);
    // Columns are narrowed, never widened: 250 mm of columns on a 190 mm area get the factor 0.76.
    // Negative widths count as zero.
    const double factor = (t.fitWidth && total > area.width() && total > 0) ? area.width() / total : 1.0;
    double x = area.left();
    for (const Column& c : t.columns) {
        colX << x;
        colW << std::max(0.0, c.width) * factor;
        x += colW.last();
    }

    const db::Dataset* ds = dataset_;
    const int rows = ds ? ds->recordCount() : 0;
    // Field positions are looked up once instead of for every row. With -1 in fieldOf the column
    // prints blank and adds nothing to the sums; with -1 in guardOf there is no condition.
    QVector<int> fieldOf, guardOf;
    for (const Column& c : t.columns) {
        fieldOf << (ds ? ds->fieldIndex(c.field) : -1);
        guardOf << (ds && !c.blankUnless.isEmpty() ? ds->fieldIndex(c.blankUnless) : -1);
    }

    // Decimals used for a column's sums: those of its format, else at least 2 for a Decimal field,
    // 2 for a Double and 0 for the rest. A Decimal field of scale 4 without a numeric format is
    // summed with 4.
    auto sumScale = [&](int ci) {
        const int d = numberFormatDecimals(t.columns[ci].format);
        if (d >= 0)
            return d;
        if (ds && fieldOf[ci] >= 0) {
            const db::Field& f = ds->field(fieldOf[ci]);
            if (f.type == db::FieldType::Decimal)
                return std::max(f.scale, 2);
            if (f.type == db::FieldType::Double)
                return 2;
        }
        return 0;
    };

    // The row whose fields a [name] reads. It is -1 outside the row loop, where field names stay
    // as written.
    int currentRow = -1;
    // Read once, so that every page carries the same date and time.
    const QDateTime printed = Clock::current().now();
    const QString today = printed.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString now = printed.time().toString(QStringLiteral("HH:mm:ss"));
    auto lookup = [&](const QString& name) -> std::optional<QString> {
        const QString key = name.toLower();
        if (key == u"page" || key == u"pages")
            return std::nullopt; // resolved once the page count is known
        // Variables come before the built-in names and the fields, so a variable called date
        // replaces today's date. Page and pages are handled earlier and cannot be replaced.
        const auto v = variables_.constFind(key);
        if (v != variables_.constEnd())
            return *v;
        if (key == u"date")
            return today;
        if (key == u"time")
            return now;
        if (key == u"recordcount")
            return QString::number(rows);
        if (ds && currentRow >= 0 && currentRow < rows) {
            const int fi = ds->fieldIndex(name);
            if (fi >= 0) {
                // A field that is also a column takes that column's format, so the text agrees
                // with the table cell.
                const int ci = t.columnIndex(name);
                const db::FieldType type = ds->field(fi).type;
                if (ci >= 0)
                    return formatValue(ds->valueAt(currentRow, fi), t.columns[ci], type);
                return formatValue(ds->valueAt(currentRow, fi), Column{}, type);
            }
        }
        return std::nullopt;
    };

    const Band* title = t.band(BandType::Title);
    const Band* pageHeader = t.band(BandType::PageHeader);
    const Band* columnHeader = t.band(BandType::ColumnHeader);
    const Band* detail = t.band(BandType::Detail);
    const Band* groupFooter = t.band(BandType::GroupFooter);
    const Band* summary = t.band(BandType::Summary);
    const Band* pageFooter = t.band(BandType::PageFooter);
    // Without a detail band, rows are 6 mm high as long as there are columns. With height 0 no
    // rows are printed, but they still count in the sums.
    const double detailHeight = detail ? detail->height : (t.columns.isEmpty() ? 0 : 6);
    const double footerHeight = pageFooter ? pageFooter->height : 0;
    // The footer's height is kept free on every page, so rows and bands break above it.
    const double bottom = area.bottom() - footerHeight;

    Page page;
    double y = area.top();

    auto placeObjects = [&](const Band& band, double top) {
        for (const TextObject& o : band.objects) {
            // Object positions are relative to the band's top and the left printable edge. Text
            // and font are resolved here, so drawing does not need the template.
            PageItem item;
            item.kind = PageItem::Kind::Text;
            item.rect = o.rect.translated(area.left(), top);
            item.text = substitute(o.text, lookup);
            item.font = resolvedSpec(o.font, t.font);
            item.align = o.align;
            item.frame = o.frame;
            item.wordWrap = o.wordWrap;
            item.objectName = o.name;
            page.items.push_back(std::move(item));
        }
    };
    auto placeRow = [&](PageItem::Kind kind, double top, double height, const QStringList& texts, bool bold) {
        for (int ci = 0; ci < t.columns.size(); ++ci) {
            // A column of zero width is left out altogether, frame included.
            if (colW[ci] <= 0)
                continue;
            PageItem item;
            item.kind = kind;
            item.rect = QRectF(colX[ci], top, colW[ci], height);
            item.text = texts.value(ci);
            item.font = resolvedSpec(FontSpec{}, t.font);
            item.font.bold = bold || t.font.bold;
            item.align = kind == PageItem::Kind::HeaderCell ? (Qt::AlignHCenter | Qt::AlignVCenter) : t.columns[ci].align;
            item.frame = t.gridLines;
            page.items.push_back(std::move(item));
        }
    };
    // Starts a page with the page header, then the title on the first page, then the column
    // header, and leaves y below them.
    auto startPage = [&](bool first) {
        page = Page{};
        y = area.top();
        if (pageHeader) {
            placeObjects(*pageHeader, y);
            y += pageHeader->height;
        }
        if (first && title) {
            placeObjects(*title, y);
            y += title->height;
        }
        if (columnHeader) {
            QStringList titles;
            for (const Column& c : t.columns)
                titles << c.title;
            placeRow(PageItem::Kind::HeaderCell, y, columnHeader->height, titles, true);
            placeObjects(*columnHeader, y);
            y += columnHeader->height;
        }
    };
    // Puts the footer at its fixed place and moves the page into the list. Whatever is placed next
    // needs a new page begun first.
    auto finishPage = [&] {
        if (pageFooter)
            placeObjects(*pageFooter, bottom);
        pages_.push_back(std::move(page));
    };
    auto ensureRoom = [&](double height) {
        // A band taller than a whole page is printed anyway, on a page of its own.
        if (y + height > bottom + 1e-6 && !page.items.isEmpty() && y > area.top() + 1e-6) {
            finishPage();
            startPage(false);
        }
    };
    auto sumRowTexts = [&](const QVector<Decimal>& sums, const QString& label) {
        QStringList texts;
        for (int ci = 0; ci < t.columns.size(); ++ci)
            texts << (t.columns[ci].sum ? formatValue(Value(sums[ci]), t.columns[ci]) : QString());
        // The label goes into the first column that is not summed.
        for (int ci = 0; ci < t.columns.size(); ++ci)
            if (!t.columns[ci].sum) {
                // If every column is summed there is no free cell and the label is not printed.
                texts[ci] = label;
                break;
            }
        return texts;
    };

    QVector<Decimal> totals(t.columns.size()), groupSums(t.columns.size());
    // The zeros start at the column's sum scale, the same one to which row values are converted
    // before they are added.
    for (int ci = 0; ci < t.columns.size(); ++ci)
        totals[ci] = groupSums[ci] = Decimal(0, sumScale(ci));
    const int groupField = (groupFooter && ds) ? ds->fieldIndex(groupFooter->groupField) : -1;

    // Runs even without rows, so the headers and the summary still appear.
    startPage(true);
    for (int row = 0; row < rows; ++row) {
        currentRow = row;
        if (detailHeight > 0) {
            ensureRoom(detailHeight);
            QStringList texts;
            for (int ci = 0; ci < t.columns.size(); ++ci) {
                // The guard field must be above zero at six decimals for the cell to show. This
                // blanks the text alone; the sums below still include the value.
                const bool shown =
                    fieldOf[ci] >= 0 && (guardOf[ci] < 0 || ds->valueAt(row, guardOf[ci]).toDecimal(6).units() > 0);
                texts << (shown ? formatValue(ds->valueAt(row, fieldOf[ci]), t.columns[ci], ds->field(fieldOf[ci]).type)
                                : QString());
            }
            placeRow(PageItem::Kind::Cell, y, detailHeight, texts, false);
            if (detail)
                placeObjects(*detail, y);
            y += detailHeight;
        }
        for (int ci = 0; ci < t.columns.size(); ++ci) {
            if (!t.columns[ci].sum || fieldOf[ci] < 0)
                continue;
            const Decimal v = ds->valueAt(row, fieldOf[ci]).toDecimal(sumScale(ci));
            totals[ci] = totals[ci] + v;
            groupSums[ci] = groupSums[ci] + v;
        }
        if (groupField >= 0) {
            const Value here = ds->valueAt(row, groupField);
            // Looks one row ahead. A group is a run of neighbouring rows with equal values, so the
            // data should be sorted by that field: A, A, B, A gives three footers.
            const bool lastOfGroup = row + 1 >= rows || ds->valueAt(row + 1, groupField).compare(here) != 0;
            if (lastOfGroup) {
                ensureRoom(groupFooter->height);
                QString label = groupFooter->label.isEmpty() ? QStringLiteral("小计") : groupFooter->label;
                // Table row labels do not pass through substitute(), so [Group] is the one name
                // filled in here.
                label.replace(QStringLiteral("[Group]"), here.toString(), Qt::CaseInsensitive);
                placeRow(PageItem::Kind::SumCell, y, groupFooter->height, sumRowTexts(groupSums, label), true);
                // currentRow is still the last row of the group, so field names in the footer's
                // objects read that row.
                placeObjects(*groupFooter, y);
                y += groupFooter->height;
                // The group sums start over while the totals run on to the summary.
                for (int ci = 0; ci < t.columns.size(); ++ci)
                    groupSums[ci] = Decimal(0, sumScale(ci));
            }
        }
    }
    currentRow = -1;
    if (summary) {
        ensureRoom(summary->height);
        // The sum row lies at the top of the band and the objects are placed over the same area.
        // Room is reserved by the band's height, not by the sum row's.
        if (summary->sumRowHeight > 0 && !t.columns.isEmpty())
            placeRow(PageItem::Kind::SumCell, y, summary->sumRowHeight, sumRowTexts(totals, summary->label), true);
        placeObjects(*summary, y);
        y += summary->height;
    }
    for (const QImage& picture : pictures_) {
        if (picture.isNull())
            continue;
        const double gap = 4;
        // The height that a fresh page offers below its header. On a 190 by 277 mm area without
        // header or footer it is 273: a picture twice as wide as high becomes 190 by 95, one twice
        // as high as wide becomes 136.5 by 273.
        const double room = bottom - area.top() - (pageHeader ? pageHeader->height : 0) - gap;
        const double aspect = double(picture.height()) / picture.width();
        const double h = std::min(area.width() * aspect, room);
        const double w = h / aspect;
        if (y + gap + h > bottom + 1e-6) {
            finishPage();
            // Pages begun for pictures repeat the page header but not the column titles, which is
            // why startPage() is not used.
            page = Page{};
            y = area.top();
            if (pageHeader) {
                placeObjects(*pageHeader, y);
                y += pageHeader->height;
            }
        }
        PageItem item;
        item.kind = PageItem::Kind::Picture;
        item.rect = QRectF(area.left() + (area.width() - w) / 2, y + gap, w, h);
        item.picture = picture;
        page.items.push_back(std::move(item));
        y += gap + h;
    }
    // The last page is added unconditionally, so even an empty template yields one page.
    finishPage();

    // Page numbers, now that the count is known.
    const QString count = QString::number(pages_.size());
    for (int i = 0; i < pages_.size(); ++i) {
        const QString number = QString::number(i + 1);
        for (PageItem& item : pages_[i].items) {
            // Restricted to text objects, so a table cell whose data contains "[Page]" prints it
            // unchanged. The closing bracket keeps the first replacement from touching [Pages].
            if (item.kind != PageItem::Kind::Text || !item.text.contains(u'['))
                continue;
            item.text.replace(QStringLiteral("[Page]"), number, Qt::CaseInsensitive);
            item.text.replace(QStringLiteral("[Pages]"), count, Qt::CaseInsensitive);
        }
    }
    // Set at the very end, so a layout broken off by an exception is not taken for a finished one.
    laidOut_ = true;
}

void Report::renderPage(QPainter& p, int index, const QRectF& target)
{
    const auto& all = pages();
    if (index < 0 || index >= all.size())
        return;
    const QSizeF paper = paperSize();
    // Pixels per millimetre in each direction, worked out separately so that the sheet fills the
    // target even if its proportions differ slightly.
    const double sx = target.width() / paper.width();
    const double sy = target.height() / paper.height();
    auto map = [&](const QRectF& r) {
        return QRectF(target.left() + r.left() * sx, target.top() + r.top() * sy, r.width() * sx, r.height() * sy);
    };
    p.save();
    // Frames are drawn without smoothing to keep straight lines sharp; text is smoothed.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QPen linePen(Qt::black);
    // Lines are 0.2 mm wide but at least one pixel: 1 pixel at 96 dpi, about 4.7 at 600.
    linePen.setWidthF(std::max(1.0, 0.2 * sx));
    const double pad = 0.8 * sx;
    // Fonts and their metrics, per distinct font of the page.
    struct FontEntry {
        FontSpec style;
        QFont font;
        std::unique_ptr<QFontMetricsF> metrics;
    };
    std::vector<FontEntry> fonts;
    // The returned reference holds until the next call, since adding a font may move the vector's
    // contents. The loop below is done with it before then.
    auto fontFor = [&](const FontSpec& style) -> FontEntry& {
        for (FontEntry& e : fonts)
            if (e.style == style)
                return e;
        FontEntry e{style, resolveFont(style, sx), nullptr};
        e.metrics = std::make_unique<QFontMetricsF>(e.font);
        fonts.push_back(std::move(e));
        return fonts.back();
    };
    for (const PageItem& item : all[index].items) {
        const QRectF r = map(item.rect);
        if (item.kind == PageItem::Kind::Picture) {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(r, item.picture);
            p.restore();
            continue;
        }
        if (item.frame) {
            p.setPen(linePen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
        }
        if (item.text.isEmpty())
            continue;
        const FontEntry& entry = fontFor(item.font);
        QFont font = entry.font;
        const QRectF inner = r.adjusted(pad, 0, -pad, 0);
        // Text objects and wrapped text keep their size.
        if (item.kind != PageItem::Kind::Text && !item.wordWrap) {
            // A table cell narrows its font (down to 70%) rather than lose characters.
            const double need = entry.metrics->horizontalAdvance(item.text);
            if (need > inner.width() && need > 0) {
                const int full = font.pixelSize();
                const int smallest = std::max(1, int(full * 0.7));
                // The first guess is proportional: text 100 pixels wide at size 12 in a 90 pixel
                // cell starts at 10. Widths do not scale exactly, so the loop then steps down, at
                // most to the smallest size, here 8.
                int size = std::max(smallest, int(full * inner.width() / need));
                font.setPixelSize(size);
                while (size > smallest && QFontMetricsF(font).horizontalAdvance(item.text) > inner.width())
                    font.setPixelSize(--size);
            }
        }
        p.setFont(font);
        p.setPen(item.font.color.isValid() ? item.font.color : QColor(Qt::black));
        int flags = int(item.align);
        if (item.wordWrap)
            flags |= Qt::TextWordWrap;
        p.save();
        // Keeps text that is still too long out of the neighbouring cells. The save and restore
        // around it undo the clipping for the next item.
        p.setClipRect(r);
        p.drawText(inner, flags, item.text);
        p.restore();
    }
    p.restore();
}

QImage Report::renderPage(int index, double dpi)
{
    const QSizeF paper = paperSize();
    const double ppm = dpi / 25.4;
    // A4 at 96 dpi gives 794 by 1123 pixels. The minimum of 1 avoids an empty image, on which a
    // painter could not start. An index out of range leaves the sheet white.
    QImage image(std::max(1, qRound(paper.width() * ppm)), std::max(1, qRound(paper.height() * ppm)), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    renderPage(p, index, QRectF(0, 0, image.width(), image.height()));
    p.end();
    return image;
}

namespace {

QPageLayout pageLayoutOf(const PageSetup& setup)
{
    const QSizeF s = setup.paperSize();
    // QPageSize describes the upright sheet and the orientation turns it, so a landscape size is
    // swapped back first.
    const QSizeF portrait = setup.landscape ? s.transposed() : s;
    QPageSize size(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // A paper name matching one of these keys replaces the measured size with the standard one.
    // The margins are zero because the items' positions already include the template's margins.
    for (auto id : {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::B5, QPageSize::Letter, QPageSize::Legal})
        if (setup.paper.compare(QPageSize::key(id), Qt::CaseInsensitive) == 0)
            size = QPageSize(id);
    return QPageLayout(size, setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

void Report::exportPdf(const QString& path)
{
    // Laying out first means that a failure there leaves the target file untouched.
    const auto& all = pages();
    {
        // Opening the file by hand gives the system's reason for a failure, which the painter's
        // begin() does not. It empties an existing file, and the block closes it before the writer
        // opens it.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            throw ReportError(QStringLiteral("无法创建文件 %1：%2").arg(QDir::toNativeSeparators(path), probe.errorString()));
    }
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setTitle(template_.title);
    writer.setCreator(QStringLiteral("canteen report"));
    writer.setPageLayout(pageLayoutOf(template_.page));
    QPainter p;
    if (!p.begin(&writer))
        throw ReportError(QStringLiteral("无法创建 PDF 文件 %1").arg(QDir::toNativeSeparators(path)));
    const QSizeF paper = paperSize();
    // At 600 dpi this is about 23.6 pixels per millimetre.
    const double ppm = writer.resolution() / 25.4;
    const QRectF target(0, 0, paper.width() * ppm, paper.height() * ppm);
    for (int i = 0; i < all.size(); ++i) {
        // begin() has already opened the first page, so a new one is asked for from the second on.
        if (i > 0)
            writer.newPage();
        renderPage(p, i, target);
    }
    if (!p.end())
        throw ReportError(QStringLiteral("写入 PDF 文件 %1 失败").arg(QDir::toNativeSeparators(path)));
}

void Report::print(QPrinter& printer)
{
    const auto& all = pages();
    // Puts the origin at the corner of the sheet instead of the printable area, matching the
    // layout's coordinates.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(template_.page));
    if (!template_.title.isEmpty() && printer.docName().isEmpty())
        printer.setDocName(template_.title);
    int from = 1, to = all.size();
    // Printer pages count from 1, and 0 means not set. For a 3-page report, 2 to 9 prints pages 2
    // and 3, and an unset end runs to the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min<int>(all.size(), printer.toPage() > 0 ? printer.toPage() : all.size());
    }
    QPainter p;
    if (!p.begin(&printer))
        throw ReportError(QStringLiteral("无法开始打印"));
    // The size comes from the printer's actual paper, so renderPage() scales the sheet to it if it
    // differs from the template's.
    const QRectF paperPx = printer.paperRect(QPrinter::DevicePixel);
    for (int i = from; i <= to; ++i) {
        if (i > from)
            printer.newPage();
        renderPage(p, i - 1, QRectF(0, 0, paperPx.width(), paperPx.height()));
    }
    p.end();
}

// Returns the index, from 0, of the first matching page at or after fromPage. A start past the
// last page gives -1, which lets the preview's search wrap to the beginning.
int Report::findText(const QString& text, int fromPage)
{
    if (text.isEmpty())
        return -1;
    const auto& all = pages();
    for (int i = std::max(0, fromPage); i < all.size(); ++i)
        if (all[i].contains(text))
            return i;
    return -1;
}

} // namespace canteen::report
