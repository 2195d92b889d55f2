#include "common/reports/print.h"

#include <QSet>
#include <algorithm>

#include "common/localise.h"
#include "domain/site/config.h"
#include "platform/db/dataset.h"
#include "platform/report/designer.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/report/template.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"

namespace canteen::common {

namespace {

// Fills the texts every template carries and shows the preview.
void fillAndPreview(QWidget* owner, report::Report& rpt, db::Dataset& dataset, const QDate& from, const QDate& to)
{
    rpt.setDataset(dataset);
    FillReportTexts(rpt, from, to);
    report::showPreview(rpt, owner);
}

// Millimetres of a grid column of `pixels` (96 pixels an inch).
double millimetres(int pixels)
{
    return pixels * 25.4 / 96.0;
}

// The value texts of a column with names ("0=早餐;1=午餐"), for the values its rows hold.
QString valueMapOf(const ui::GridColumn& column, const db::Dataset& rows)
{
    const int f = rows.fieldIndex(column.field);
    if (column.names.isEmpty() || f < 0)
        return QString();
    QStringList pairs;
    QSet<QString> seen;
    for (int r = 0; r < rows.recordCount(); ++r) {
        const db::Value v = rows.valueAt(r, f);
        const QString key = v.toString();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (const QString* name = column.names.find(v))
            pairs << key + QLatin1Char('=') + *name;
    }
    return pairs.join(QLatin1Char(';'));
}

} // namespace

void PreviewReport(QWidget* owner, const QString& path, db::Dataset& dataset, const QDate& from, const QDate& to)
{
    report::Report rpt;
    try {
        rpt.load(path);
    } catch (const report::ReportError& e) {
        ui::Prompter::current().error(ui::kSystemTitle, e.message());
        return;
    }
    fillAndPreview(owner, rpt, dataset, from, to);
}

report::Template GridReportTemplate(const ui::DataGrid& grid, const QString& title)
{
    report::Template t;
    t.title = title;
    t.page.landscape = true;
    const db::Dataset* rows = grid.dataset();
    QString sumLabel;
    for (const ui::GridColumn& c : grid.columns()) {
        if (!c.visible)
            continue;
        report::Column col;
        col.field = c.field;
        col.title = c.title;
        col.width = millimetres(c.width);
        col.align = c.alignment ? c.alignment : (Qt::AlignLeft | Qt::AlignVCenter);
        col.format = c.displayFormat;
        col.sum = c.footer.kind == ui::FooterKind::Sum;
        if (c.footer.kind == ui::FooterKind::Text && sumLabel.isEmpty())
            sumLabel = c.footer.text;
        if (rows)
            col.valueMap = valueMapOf(c, *rows);
        t.columns << col;
    }
    const double width = t.page.printableRect().width();
    auto text = [](const char* name, double y, double w, double h, Qt::Alignment align) {
        report::TextObject o;
        o.name = QString::fromLatin1(name);
        o.rect = QRectF(0, y, w, h);
        o.align = align;
        return o;
    };
    report::Band head;
    head.type = report::BandType::Title;
    head.height = 26;
    report::TextObject company = text("Memo_GSName", 0, width, 8, Qt::AlignCenter);
    company.font.size = 12;
    company.font.bold = true;
    report::TextObject caption = text("Memo_Title", 9, width, 8, Qt::AlignCenter);
    caption.text = title;
    caption.font.size = 11;
    head.objects << company << caption << text("Memo_RQ", 19, width, 6, Qt::AlignLeft | Qt::AlignVCenter);
    report::Band header;
    header.type = report::BandType::ColumnHeader;
    header.height = 8;
    report::Band detail;
    detail.type = report::BandType::Detail;
    detail.height = 6;
    report::Band summary;
    summary.type = report::BandType::Summary;
    const bool sums = std::any_of(t.columns.begin(), t.columns.end(), [](const report::Column& c) { return c.sum; });
    summary.sumRowHeight = sums ? 7 : 0;
    summary.label = sumLabel;
    summary.height = summary.sumRowHeight + 9;
    summary.objects << text("Memo_Maker", summary.sumRowHeight + 2, 80, 6, Qt::AlignLeft | Qt::AlignVCenter);
    report::Band footer;
    footer.type = report::BandType::PageFooter;
    footer.height = 8;
    report::TextObject page = text("Memo_Page", 2, width, 6, Qt::AlignCenter);
    page.text = QStringLiteral("[Page] / [Pages]");
    footer.objects << page;
    t.bands << head << header << detail << summary << footer;
    return t;
}

void PrintGrid(QWidget* owner, const ui::DataGrid& grid, const QString& title, const QVector<QImage>& pictures, const QDate& from,
               const QDate& to)
{
    db::Dataset* rows = grid.dataset();
    if (!rows || !rows->isOpen())
        return;
    report::Report rpt;
    rpt.setTemplate(GridReportTemplate(grid, title));
    for (const QImage& p : pictures)
        rpt.addPicture(p);
    fillAndPreview(owner, rpt, *rows, from, to);
}

void FillReportTexts(report::Report& rpt, const QDate& from, const QDate& to)
{
    // The template's own texts in the module's language: its title, the
    // columns' titles, the sums rows' labels and its fixed texts.
    report::Template& t = rpt.editTemplate();
    t.title = Tm(t.title);
    for (report::Column& c : t.columns)
        c.title = Tm(c.title);
    for (report::Band& b : t.bands) {
        b.label = TRow(b.label);
        for (report::TextObject& o : b.objects)
            o.text = Tm(o.text);
    }
    const domain::ModuleState& module = domain::Module();
    rpt.setObjectText(QStringLiteral("Memo_GSName"), module.companyName);
    if (from.isValid())
        rpt.setObjectText(QStringLiteral("Memo_RQ"),
                          Tm(QStringLiteral("日期范围(%1 ～ %2)")).arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)));
    rpt.setObjectText(QStringLiteral("Memo_Maker"), Tm(QStringLiteral("制表：%1")).arg(module.operatorValues.OperatorName));
}

QString FindReportTemplate(const QString& relativePath)
{
    return report::findFileNoCase(domain::HostFolder(), relativePath);
}

void PrintReport(QWidget* owner, const QString& relativePath, db::Dataset& dataset, const QDate& from, const QDate& to)
{
    const QString path = FindReportTemplate(relativePath);
    if (path.isEmpty()) {
        ui::Prompter::current().error(ui::kSystemTitle, kNoReportFile);
        return;
    }
    PreviewReport(owner, path, dataset, from, to);
}

void DesignReport(QWidget* owner, const QString& relativePath, db::Dataset* dataset)
{
    QString path = FindReportTemplate(relativePath);
    if (path.isEmpty())
        path = domain::HostFolder() + QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    report::showDesigner(path, dataset, owner);
}

} // namespace canteen::common
