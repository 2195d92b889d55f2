#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

#include "platform/report/export.h"

namespace canteen::report {

// A failure of the report component: a template that cannot be read or
// written, a PDF that cannot be created. Carries a message for the user.
class CANTEEN_REPORT_API ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// All lengths of a template are in millimetres.
struct CANTEEN_REPORT_API PageSetup {
    QString paper = QStringLiteral("A4"); // A3, A4, A5, B5, Letter, Legal, or "Custom"
    bool landscape = false;
    double customWidth = 210; // used when paper is "Custom" (portrait sense)
    double customHeight = 297;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;

    // Paper size with the orientation applied.
    QSizeF paperSize() const;
    QRectF printableRect() const;
    static QStringList paperNames();
    bool operator==(const PageSetup&) const = default;
};

struct CANTEEN_REPORT_API FontSpec {
    QString family;  // empty: the template's font
    double size = 0; // points; 0: the template's size
    bool bold = false;
    bool italic = false;
    QColor color; // invalid: black
    bool operator==(const FontSpec&) const = default;
};

// A named text object ("Memo_GSName", …) placed in a band. Its text may hold
// [placeholders]: report variables, [Page], [Pages], [Date], [Time],
// [RecordCount].
struct CANTEEN_REPORT_API TextObject {
    QString name;
    QRectF rect; // relative to the band's top left corner
    QString text;
    FontSpec font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool frame = false;
    bool wordWrap = false;
    bool operator==(const TextObject&) const = default;
};

// One column of the report's table: a dataset field, printed in the column
// header, detail, group footer and summary bands.
struct CANTEEN_REPORT_API Column {
    QString field;
    QString title;
    double width = 20;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    // "0.00", "0", "#,##0.00" for numbers; "yyyy-MM-dd HH:mm", "yyyy年MM月"
    // for date-times; empty: the value's own text.
    QString format;
    bool sum = false;       // summed in group footers and the summary
    bool blankZero = false; // a zero value prints as an empty cell
    // Value texts: "0=未圈存;1=已圈存" prints 未圈存 for 0 and 已圈存 for 1.
    QString valueMap;
    // The cell is printed only while this field of the row is above zero
    // (a loading time only once a terminal number is recorded).
    QString blankUnless;
    bool operator==(const Column&) const = default;
};

enum class BandType { Title, PageHeader, ColumnHeader, Detail, GroupFooter, Summary, PageFooter };

CANTEEN_REPORT_API QString bandTypeName(BandType type); // "title", "pageHeader", …
CANTEEN_REPORT_API bool bandTypeFromName(const QString& name, BandType* type);
CANTEEN_REPORT_API QString bandTypeCaption(BandType type); // caption shown by the designer

struct CANTEEN_REPORT_API Band {
    BandType type = BandType::Detail;
    double height = 6;
    QVector<TextObject> objects;
    // Group footer: rows are grouped by consecutive equal values of this
    // field; the footer prints the group's sums.
    QString groupField;
    // Group footer and summary: the text of the first column of the sums
    // row ("小计", "合计"); a group footer may use [Group] for the value.
    QString label;
    // Summary: height of the sums row at the top of the band; 0 prints no
    // sums row (objects only).
    double sumRowHeight = 0;
    bool operator==(const Band&) const = default;
};

class CANTEEN_REPORT_API Template {
public:
    QString title; // report caption ("消费明细表")
    PageSetup page;
    FontSpec font = defaultFont();
    static FontSpec defaultFont()
    {
        FontSpec f;
        f.family = QStringLiteral("SimSun");
        f.size = 9;
        return f;
    }
    bool gridLines = true; // frames around the table's cells
    bool fitWidth = true;  // narrows the columns when they exceed the page
    QVector<Column> columns;
    QVector<Band> bands; // printed in the order of BandType, not of this list

    // Reads our XML; throws ReportError naming the fault.
    static Template fromXml(const QByteArray& xml);
    QByteArray toXml() const;
    // Finds the file without regard to case (resolvePathNoCase).
    static Template load(const QString& path);
    void save(const QString& path) const;

    Band* band(BandType type);
    const Band* band(BandType type) const;
    Band& ensureBand(BandType type, double height);
    // Objects of every band with this name, without regard to case.
    QVector<TextObject*> objects(const QString& name);
    const TextObject* object(const QString& name) const;
    int columnIndex(const QString& field) const;
    // Sorts the bands into print order.
    void normalise();

    bool operator==(const Template&) const = default;
};

// Finds a file below `baseDir` matching `relativePath` ("Rpt\CY\cyRSMX.frf",
// "\" or "/" as separators) with every part matched without regard to case.
// Returns the existing path, or an empty string.
CANTEEN_REPORT_API QString findFileNoCase(const QString& baseDir, const QString& relativePath);
// `path` itself when it exists, else the file whose path differs from it only
// in letter case (below the deepest folder that exists as written), else "".
CANTEEN_REPORT_API QString resolvePathNoCase(const QString& path);

} // namespace canteen::report
