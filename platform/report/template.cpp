/*
 * Turns report templates into XML and back, and finds template files whose names differ in case
 * from what was asked for. Reading runs from load through fromXml, which dispatches on each child
 * element of the root to the small attribute readers and ends by sorting the bands; save writes
 * the output of toXml through a temporary file. The readers and writers are paired: what toXml
 * leaves out has to match what the reader assumes when an attribute is absent. The paper and band
 * tables serve both lookup by name and the name lists or captions. Bad input is reported by
 * throwing ReportError, while the lookup helpers return null, -1, false or an empty string.
 */
#include "platform/report/template.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace canteen::report {

namespace {

// Portrait size in millimetres; paperSize swaps the sides for landscape.
struct PaperDef {
    const char* name;
    double w, h;
};
// "Custom" is deliberately not listed here: a name without an entry makes paperSize fall back on
// the custom width and height.
constexpr PaperDef kPapers[] = {
    {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"B5", 176, 250}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
};

// Inverse of alignFromText. Vertical centring is not written, because the reader assumes it: right
// plus vertical centre becomes "right", and right plus top becomes "right top".
QString alignToText(Qt::Alignment a)
{
    QStringList parts;
    if (a & Qt::AlignHCenter)
        parts << QStringLiteral("center");
    else if (a & Qt::AlignRight)
        parts << QStringLiteral("right");
    else
        parts << QStringLiteral("left");
    if (a & Qt::AlignTop)
        parts << QStringLiteral("top");
    else if (a & Qt::AlignBottom)
        parts << QStringLiteral("bottom");
    return parts.join(u' ');
}

// Reads words separated by spaces, in any order and case; a later word overrides an earlier one on
// the same axis. The fallback counts only when the text is blank. Otherwise both axes start afresh
// from left and vertical centre, so "right" gives right and vertically centred whatever the
// fallback held.
Qt::Alignment alignFromText(const QString& text, Qt::Alignment fallback)
{
    if (text.trimmed().isEmpty())
        return fallback;
    Qt::Alignment h = Qt::AlignLeft, v = Qt::AlignVCenter;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString p = part.toLower();
        if (p == u"left")
            h = Qt::AlignLeft;
        else if (p == u"center" || p == u"centre")
            h = Qt::AlignHCenter;
        else if (p == u"right")
            h = Qt::AlignRight;
        else if (p == u"top")
            v = Qt::AlignTop;
        else if (p == u"bottom")
            v = Qt::AlignBottom;
        else if (p == u"middle")
            v = Qt::AlignVCenter;
        else
            throw ReportError(QStringLiteral("未知的对齐方式：%1").arg(part));
    }
    return h | v;
}

// Ten significant digits keep sizes such as 215.9 short in the file, without binary rounding
// noise. QString::number ignores the locale, so the decimal point is one that numAttr can read
// back.
QString num(double v)
{
    return QString::number(v, 'g', 10);
}

// The fallback applies only to an absent attribute. A present one is true for "true", "1" or "yes"
// in any case, and any other text, including an empty one, means false.
bool boolAttr(const QXmlStreamAttributes& a, const char* name, bool fallback)
{
    const QString n = QString::fromLatin1(name);
    if (!a.hasAttribute(n))
        return fallback;
    const QString v = a.value(n).toString().trimmed().toLower();
    return v == u"true" || v == u"1" || v == u"yes";
}

// An absent attribute gives the fallback, but a present one must parse: width="" throws instead of
// falling back.
double numAttr(const QXmlStreamAttributes& a, const char* name, double fallback)
{
    const QString n = QString::fromLatin1(name);
    if (!a.hasAttribute(n))
        return fallback;
    bool ok = false;
    const double v = a.value(n).toString().trimmed().toDouble(&ok);
    if (!ok)
        throw ReportError(QStringLiteral("属性 %1 不是数字：%2").arg(n, a.value(n).toString()));
    return v;
}

// A present but empty attribute returns the empty string, not the fallback, so a caller can tell
// title="" from no title at all.
QString strAttr(const QXmlStreamAttributes& a, const char* name, const QString& fallback = {})
{
    const QString n = QString::fromLatin1(name);
    return a.hasAttribute(n) ? a.value(n).toString() : fallback;
}

// Overlays the attributes on what f already holds, so the caller must set its defaults first. A
// missing or empty colour leaves f.color alone, and an unparsable one throws.
void readFont(const QXmlStreamAttributes& a, FontSpec& f)
{
    f.family = strAttr(a, "font", f.family);
    f.size = numAttr(a, "fontSize", f.size);
    f.bold = boolAttr(a, "bold", f.bold);
    f.italic = boolAttr(a, "italic", f.italic);
    const QString color = strAttr(a, "color");
    if (!color.isEmpty()) {
        f.color = QColor::fromString(color);
        if (!f.color.isValid())
            throw ReportError(QStringLiteral("无效的颜色：%1").arg(color));
    }
}

// Writes only the properties that are set. An empty family, a size of zero or an invalid colour
// leaves no attribute, so readFont keeps its caller's value on loading.
void writeFont(QXmlStreamWriter& w, const FontSpec& f)
{
    if (!f.family.isEmpty())
        w.writeAttribute(QStringLiteral("font"), f.family);
    if (f.size > 0)
        w.writeAttribute(QStringLiteral("fontSize"), num(f.size));
    if (f.bold)
        w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
    if (f.italic)
        w.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
    if (f.color.isValid())
        w.writeAttribute(QStringLiteral("color"), f.color.name());
}

// Expects the reader on the start tag and leaves it on the matching end tag, as the loop in
// fromXml requires.
TextObject readText(QXmlStreamReader& r)
{
    // Taken before readElementText, which moves the reader on and so loses the start tag's
    // attributes.
    const auto a = r.attributes();
    TextObject o;
    o.name = strAttr(a, "name");
    o.rect = QRectF(numAttr(a, "x", 0), numAttr(a, "y", 0), numAttr(a, "w", 40), numAttr(a, "h", 6));
    o.align = alignFromText(strAttr(a, "align"), o.align);
    o.frame = boolAttr(a, "frame", false);
    o.wordWrap = boolAttr(a, "wrap", false);
    readFont(a, o.font);
    // A nested element puts the reader into its error state instead of throwing here. The loops in
    // fromXml then stop, and its final check reports the error with the line number.
    o.text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    return o;
}

// Reads one column; the field name is mandatory, and the heading defaults to it when no title is
// given.
Column readColumn(QXmlStreamReader& r)
{
    const auto a = r.attributes();
    Column c;
    c.field = strAttr(a, "field");
    if (c.field.isEmpty())
        throw ReportError(QStringLiteral("栏目缺少字段名 (第 %1 行)").arg(r.lineNumber()));
    c.title = strAttr(a, "title", c.field);
    c.width = numAttr(a, "width", c.width);
    c.align = alignFromText(strAttr(a, "align"), c.align);
    c.format = strAttr(a, "format");
    c.sum = boolAttr(a, "sum", false);
    c.blankZero = boolAttr(a, "blankZero", false);
    c.valueMap = strAttr(a, "map");
    c.blankUnless = strAttr(a, "blankUnless");
    // Moves to the end tag, so that the caller's next readNextStartElement finds the following
    // sibling and not a child of this column.
    r.skipCurrentElement();
    return c;
}

} // namespace

// Starts from the custom size and replaces it when the paper name is in the table. Landscape swaps
// the sides in both cases: A4 becomes 297 by 210, and a custom 100 by 200 becomes 200 by 100.
QSizeF PageSetup::paperSize() const
{
    QSizeF s(customWidth, customHeight);
    for (const auto& p : kPapers)
        if (paper.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0)
            s = QSizeF(p.w, p.h);
    return landscape ? s.transposed() : s;
}

// Works on the size after rotation, so the margins refer to the page as it is read. A4 portrait
// with 10 mm all round leaves 190 by 277.
QRectF PageSetup::printableRect() const
{
    const QSizeF s = paperSize();
    // Margins wider than the paper would give a negative size; each side is held at 1 mm or more.
    // For A5 with 80 mm left and right, 148 - 160 = -12 becomes 1.
    return QRectF(marginLeft, marginTop, std::max(1.0, s.width() - marginLeft - marginRight),
                  std::max(1.0, s.height() - marginTop - marginBottom));
}

QStringList PageSetup::paperNames()
{
    QStringList names;
    for (const auto& p : kPapers)
        names << QLatin1String(p.name);
    // Added by hand, since the table has no entry for it; toXml compares against this same word to
    // decide whether to store the width and height.
    names << QStringLiteral("Custom");
    return names;
}

namespace {
// Ties a band type to its name in the XML and to the caption shown to people.
struct BandName {
    BandType type;
    const char* name;
    const char* caption;
};
// The names are part of the file format: changing one makes fromXml reject templates already saved
// with it. They must stay plain ASCII because they are read as Latin-1, while the captions are
// decoded as UTF-8.
const BandName kBandNames[] = {
    {BandType::Title, "title", "报表标题"},
    {BandType::PageHeader, "pageHeader", "页眉"},
    {BandType::ColumnHeader, "columnHeader", "栏目标题"},
    {BandType::Detail, "detail", "明细"},
    {BandType::GroupFooter, "groupFooter", "分组合计"},
    {BandType::Summary, "summary", "报表合计"},
    {BandType::PageFooter, "pageFooter", "页脚"},
};
} // namespace

QString bandTypeName(BandType type)
{
    for (const auto& b : kBandNames)
        if (b.type == type)
            return QLatin1String(b.name);
    return {};
}

// On failure *type is left untouched, so the result has to be checked before the type is used.
bool bandTypeFromName(const QString& name, BandType* type)
{
    for (const auto& b : kBandNames)
        if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0) {
            *type = b.type;
            return true;
        }
    return false;
}

QString bandTypeCaption(BandType type)
{
    for (const auto& b : kBandNames)
        if (b.type == type)
            return QString::fromUtf8(b.caption);
    return {};
}

// Parses a whole template or throws; a partly read one is never returned. Unknown elements are
// skipped with their content, whereas unknown band types, orientations, alignment words and
// colours are errors.
Template Template::fromXml(const QByteArray& xml)
{
    Template t;
    t.font = FontSpec{};
    QXmlStreamReader r(xml);
    // Empty input or XML broken before the root element also ends here, with the same message as a
    // wrong root name.
    if (!r.readNextStartElement() || r.name() != u"report")
        throw ReportError(QStringLiteral("不是报表模板文件（缺少 <report> 元素）"));
    {
        const auto a = r.attributes();
        t.title = strAttr(a, "title");
        t.gridLines = boolAttr(a, "gridLines", true);
        t.fitWidth = boolAttr(a, "fitWidth", true);
        // Must precede readFont, which overwrites only what the file specifies; a template without
        // font attributes keeps these values.
        t.font.family = QStringLiteral("SimSun");
        t.font.size = 9;
        readFont(a, t.font);
    }
    // readNextStartElement returns false at the parent's end tag and also on an error. Each branch
    // must therefore consume its element completely, and the error state is checked after the
    // loop.
    while (r.readNextStartElement()) {
        const auto a = r.attributes();
        if (r.name() == u"page") {
            t.page.paper = strAttr(a, "paper", t.page.paper);
            const QString orient = strAttr(a, "orientation", QStringLiteral("portrait")).toLower();
            if (orient != u"portrait" && orient != u"landscape")
                throw ReportError(QStringLiteral("未知的纸张方向：%1").arg(orient));
            t.page.landscape = orient == u"landscape";
            t.page.customWidth = numAttr(a, "width", t.page.customWidth);
            t.page.customHeight = numAttr(a, "height", t.page.customHeight);
            t.page.marginLeft = numAttr(a, "marginLeft", t.page.marginLeft);
            t.page.marginTop = numAttr(a, "marginTop", t.page.marginTop);
            t.page.marginRight = numAttr(a, "marginRight", t.page.marginRight);
            t.page.marginBottom = numAttr(a, "marginBottom", t.page.marginBottom);
            r.skipCurrentElement();
        } else if (r.name() == u"columns") {
            while (r.readNextStartElement()) {
                if (r.name() == u"column")
                    t.columns.push_back(readColumn(r));
                else
                    r.skipCurrentElement();
            }
        } else if (r.name() == u"band") {
            Band b;
            if (!bandTypeFromName(strAttr(a, "type"), &b.type))
                throw ReportError(QStringLiteral("未知的报表区类型：%1").arg(strAttr(a, "type")));
            b.height = numAttr(a, "height", b.height);
            b.groupField = strAttr(a, "field");
            b.label = strAttr(a, "label");
            b.sumRowHeight = numAttr(a, "sumRowHeight", 0);
            while (r.readNextStartElement()) {
                if (r.name() == u"text")
                    b.objects.push_back(readText(r));
                else
                    r.skipCurrentElement();
            }
            t.bands.push_back(std::move(b));
        } else {
            r.skipCurrentElement();
        }
    }
    // Malformed XML only ends the loops quietly, so without this check a truncated file would pass
    // as a shorter template.
    if (r.hasError())
        throw ReportError(QStringLiteral("报表模板格式错误（第 %1 行）：%2").arg(r.lineNumber()).arg(r.errorString()));
    t.normalise();
    return t;
}

// Optional attributes are left out when they hold the value the reader assumes. gridLines and
// fitWidth default to true on reading, so they are written either way. The version attribute is
// not examined by fromXml.
QByteArray Template::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    if (!title.isEmpty())
        w.writeAttribute(QStringLiteral("title"), title);
    writeFont(w, font);
    w.writeAttribute(QStringLiteral("gridLines"), gridLines ? QStringLiteral("true") : QStringLiteral("false"));
    w.writeAttribute(QStringLiteral("fitWidth"), fitWidth ? QStringLiteral("true") : QStringLiteral("false"));

    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("paper"), page.paper);
    w.writeAttribute(QStringLiteral("orientation"), page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    // The named sizes come from the paper table, so the dimensions are stored only for custom
    // paper.
    if (page.paper.compare(u"Custom", Qt::CaseInsensitive) == 0) {
        w.writeAttribute(QStringLiteral("width"), num(page.customWidth));
        w.writeAttribute(QStringLiteral("height"), num(page.customHeight));
    }
    w.writeAttribute(QStringLiteral("marginLeft"), num(page.marginLeft));
    w.writeAttribute(QStringLiteral("marginTop"), num(page.marginTop));
    w.writeAttribute(QStringLiteral("marginRight"), num(page.marginRight));
    w.writeAttribute(QStringLiteral("marginBottom"), num(page.marginBottom));

    w.writeStartElement(QStringLiteral("columns"));
    for (const Column& c : columns) {
        w.writeEmptyElement(QStringLiteral("column"));
        w.writeAttribute(QStringLiteral("field"), c.field);
        w.writeAttribute(QStringLiteral("title"), c.title);
        w.writeAttribute(QStringLiteral("width"), num(c.width));
        w.writeAttribute(QStringLiteral("align"), alignToText(c.align));
        if (!c.format.isEmpty())
            w.writeAttribute(QStringLiteral("format"), c.format);
        if (c.sum)
            w.writeAttribute(QStringLiteral("sum"), QStringLiteral("true"));
        if (c.blankZero)
            w.writeAttribute(QStringLiteral("blankZero"), QStringLiteral("true"));
        if (!c.valueMap.isEmpty())
            w.writeAttribute(QStringLiteral("map"), c.valueMap);
        if (!c.blankUnless.isEmpty())
            w.writeAttribute(QStringLiteral("blankUnless"), c.blankUnless);
    }
    w.writeEndElement();

    for (const Band& b : bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
        w.writeAttribute(QStringLiteral("height"), num(b.height));
        if (!b.groupField.isEmpty())
            w.writeAttribute(QStringLiteral("field"), b.groupField);
        if (!b.label.isEmpty())
            w.writeAttribute(QStringLiteral("label"), b.label);
        if (b.sumRowHeight > 0)
            w.writeAttribute(QStringLiteral("sumRowHeight"), num(b.sumRowHeight));
        for (const TextObject& o : b.objects) {
            w.writeStartElement(QStringLiteral("text"));
            w.writeAttribute(QStringLiteral("name"), o.name);
            w.writeAttribute(QStringLiteral("x"), num(o.rect.x()));
            w.writeAttribute(QStringLiteral("y"), num(o.rect.y()));
            w.writeAttribute(QStringLiteral("w"), num(o.rect.width()));
            w.writeAttribute(QStringLiteral("h"), num(o.rect.height()));
            w.writeAttribute(QStringLiteral("align"), alignToText(o.align));
            if (o.frame)
                w.writeAttribute(QStringLiteral("frame"), QStringLiteral("true"));
            if (o.wordWrap)
                w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("true"));
            writeFont(w, o.font);
            // Escapes markup characters, so text containing & or < comes back unchanged through
            // readElementText.
            w.writeCharacters(o.text);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Matches the path without regard to case, then parses the file. Both a failed open and a parse
// error surface as ReportError.
Template Template::load(const QString& pathIn)
{
    const QString resolved = resolvePathNoCase(pathIn);
    // When nothing matches, the path as given is kept, so that the open fails and the message
    // names what the caller asked for.
    const QString path = resolved.isEmpty() ? pathIn : resolved;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("无法打开报表文件 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString()));
    try {
        return fromXml(f.readAll());
    } catch (const ReportError& e) {
        // fromXml knows nothing of files, so the path is put in front of its message here.
        throw ReportError(QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(path), e.message()));
    }
}

void Template::save(const QString& path) const
{
    // Written to a temporary file and renamed, so a failed save never leaves
    // a half-written template in place of the old one.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("无法写入报表文件 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString()));
    f.write(toXml());
    // QSaveFile remembers a failed write and makes commit return false, which is why the result of
    // write is not tested. The target is replaced only at this point.
    if (!f.commit())
        throw ReportError(QStringLiteral("无法写入报表文件 %1：%2").arg(QDir::toNativeSeparators(path), f.errorString()));
}

// Returns the first band of the type, or null. The pointer refers into bands and must not be kept
// across adding, removing or sorting bands.
Band* Template::band(BandType type)
{
    for (Band& b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

const Band* Template::band(BandType type) const
{
    for (const Band& b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

// Returns the existing band unchanged, in which case height is ignored, or creates one. The
// reference stays usable only until bands is next changed.
Band& Template::ensureBand(BandType type, double height)
{
    if (Band* b = band(type))
        return *b;
    Band b;
    b.type = type;
    b.height = height;
    if (type == BandType::Summary) {
        b.label = QStringLiteral("合计");
        // The sum row takes at most 7 mm of the new band: a height of 10 gives 7, and a height of
        // 5 gives 5.
        b.sumRowHeight = std::min(height, 7.0);
    }
    bands.push_back(b);
    normalise();
    // Looked up again because sorting may have moved the new band away from the end. It cannot be
    // null, as a band of this type was just added.
    return *band(type);
}

// Several objects may share a name, and all of them are returned, in band order. The pointers
// refer into the bands, so use them before the template's structure changes.
QVector<TextObject*> Template::objects(const QString& name)
{
    QVector<TextObject*> found;
    for (Band& b : bands)
        for (TextObject& o : b.objects)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                found.push_back(&o);
    return found;
}

const TextObject* Template::object(const QString& name) const
{
    for (const Band& b : bands)
        for (const TextObject& o : b.objects)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                return &o;
    return nullptr;
}

int Template::columnIndex(const QString& field) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Orders bands by the numeric value of BandType, so reordering that enum reorders the bands. The
// sort is stable: several bands of one type, such as nested group footers, keep their relative
// order.
void Template::normalise()
{
    std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return int(a.type) < int(b.type); });
}

// Resolves the path one part at a time from baseDir, trying the exact spelling before scanning the
// folder. Both slash styles separate parts, and an empty result means no file was found.
QString findFileNoCase(const QString& baseDir, const QString& relativePath)
{
    QString rel = relativePath;
    rel.replace(u'\\', u'/');
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    QString current = baseDir.isEmpty() ? QStringLiteral(".") : baseDir;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part == u".")
            continue;
        if (part == u"..") {
            current = QDir(current).filePath(QStringLiteral(".."));
            continue;
        }
        // The last part must be a file and the earlier ones folders, so a folder that happens to
        // bear the file's name is not taken for it.
        const bool last = i == parts.size() - 1;
        const QString exact = QDir(current).filePath(part);
        const QFileInfo exactInfo(exact);
        if (exactInfo.exists() && (last ? exactInfo.isFile() : exactInfo.isDir())) {
            current = exact;
            continue;
        }
        const QDir dir(current);
        const QStringList entries = dir.entryList((last ? QDir::Files : QDir::Dirs) | QDir::Hidden | QDir::NoDotAndDotDot);
        // If several entries differ only in case, the first one listed is taken.
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const QString& e) { return e.compare(part, Qt::CaseInsensitive) == 0; });
        if (it == entries.end())
            return {};
        current = dir.filePath(*it);
    }
    // Needed for paths ending in "." or "..", which skip the file test in the loop and leave
    // current on a folder.
    return QFileInfo(current).isFile() ? QDir::cleanPath(current) : QString();
}

// Returns a path that already names a file as it stands; otherwise only the part that does not
// exist as written is matched loosely. Empty means no match.
QString resolvePathNoCase(const QString& path)
{
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isFile())
        return path;
    // Walk up to the deepest folder that exists as written, then match the
    // rest part by part.
    QString dir = QDir::cleanPath(QDir::fromNativeSeparators(path));
    QStringList rest;
    // For /data/Reports/Day.xml where only /data/reports/day.xml exists, the walk stops at /data
    // with rest holding Reports and Day.xml. Prepending keeps the parts in path order.
    while (!QFileInfo(dir).isDir()) {
        const QFileInfo fi(dir);
        const QString parent = fi.path();
        rest.prepend(fi.fileName());
        // The top of the path is its own parent; without this test the loop would never end when
        // no folder on the way exists.
        if (parent == dir || parent.isEmpty())
            return {};
        dir = parent;
    }
    // The path itself is a folder, so there is no file name left to match.
    if (rest.isEmpty())
        return {};
    return findFileNoCase(dir, rest.join(u'/'));
}

} // namespace canteen::report
