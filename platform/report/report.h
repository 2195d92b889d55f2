#pragma once

#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVector>

#include "platform/db/dataset.h"
#include "platform/db/value.h"
#include "platform/report/export.h"
#include "platform/report/template.h"

class QPainter;
class QPrinter;
class QFont;

namespace canteen::report {

// One piece of a laid-out page, in millimetres from the paper's corner.
struct CANTEEN_REPORT_API PageItem {
    enum class Kind { Text, Cell, HeaderCell, SumCell, Picture };
    Kind kind = Kind::Text;
    QRectF rect;
    QString text;
    FontSpec font; // resolved: family and size always set
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool frame = false;
    bool wordWrap = false;
    QString objectName; // the text object it comes from, if any
    QImage picture;     // a Picture: drawn into rect, its shape kept
};

struct CANTEEN_REPORT_API Page {
    QVector<PageItem> items;
    // Every text of the page, for searching.
    bool contains(const QString& text) const;
};

// Text of a value as a column prints it: value map, blank zeros, then the
// number or date format as the data grids apply it. `type` is the field's
// declared type.
CANTEEN_REPORT_API QString formatValue(const db::Value& value, const Column& column, db::FieldType type = db::FieldType::Text);
// Number of decimal places of a number format ("0.00" → 2), -1 if `format`
// is not a number format.
CANTEEN_REPORT_API int numberFormatDecimals(const QString& format);

// A loaded template filled with a dataset and named texts, laid out into
// pages. Preview, printing and PDF share the same renderer.
class CANTEEN_REPORT_API Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject* parent = nullptr);
    ~Report() override;

    // Throws ReportError when the file cannot be read or is not a template.
    // The file name is matched without regard to case.
    void load(const QString& path);
    void save(const QString& path) const;
    const QString& fileName() const { return fileName_; }

    const Template& reportTemplate() const { return template_; }
    // Changes through this reference are laid out on the next use.
    Template& editTemplate();
    void setTemplate(Template t);

    // The dataset is not owned; it must outlive its use here (it is dropped
    // automatically when destroyed).
    void setDataset(const db::Dataset& dataset);
    void clearDataset();
    const db::Dataset* dataset() const { return dataset_; }

    // Sets the text of the named object(s), without regard to case. Returns
    // false when the template has no such object (printing then goes on
    // without it).
    bool setObjectText(const QString& name, const QString& text);
    QString objectText(const QString& name) const;
    // Values for [name] placeholders in object texts.
    void setVariable(const QString& name, const QString& value);
    // Pictures (a chart) printed after the summary band, each as wide as
    // the page allows; one that does not fit below the table starts a page.
    void addPicture(const QImage& picture);
    int pictureCount() const { return pictures_.size(); }

    // --- layout and output -----------------------------------------------
    const QVector<Page>& pages();
    int pageCount() { return pages().size(); }
    QSizeF paperSize() const { return template_.page.paperSize(); }
    // Paints page `index` scaled to `target` (device pixels of the paper).
    void renderPage(QPainter& painter, int index, const QRectF& target);
    // The page as an image at `dpi` on a white ground.
    QImage renderPage(int index, double dpi = 96);
    // Writes every page to a PDF file, fonts embedded. Throws ReportError.
    void exportPdf(const QString& path);
    // Prints the pages the printer's range asks for (all by default).
    void print(QPrinter& printer);
    // First page from `fromPage` holding `text` (without regard to case), -1 if none.
    int findText(const QString& text, int fromPage = 0);

    // The family used for Chinese text; loads one from a known font file
    // when none is installed. Empty when the machine has none.
    static QString chineseFontFamily();
    static QFont resolveFont(const FontSpec& style, double pixelsPerMm);

private:
    void invalidate() { laidOut_ = false; }
    void layout();

    Template template_;
    QString fileName_;
    const db::Dataset* dataset_ = nullptr;
    QMetaObject::Connection datasetGone_;
    QHash<QString, QString> variables_; // keys lower case
    QVector<Page> pages_;
    QVector<QImage> pictures_;
    bool laidOut_ = false;
};

} // namespace canteen::report
