#include "common/reports/headless.h"

#include <QTreeWidgetItem>

#include <algorithm>

#include "common/grid_support.h"
#include "common/reports/print.h"
#include "platform/db/dataset.h"
#include "platform/report/report.h"
#include "platform/report/template.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/xls/xlsx_writer.h"

namespace canteen::common {

namespace {

void checkWithChildren(QTreeWidgetItem* node)
{
    ui::CheckTree::setChecked(node, true);
    for (int i = 0; i < node->childCount(); ++i)
        checkWithChildren(node->child(i));
}

void writePdf(const ReportView& view, const QString& path, const QDate& from, const QDate& to)
{
    if (!view.missingTemplate.isEmpty())
        throw ReportRefused(kNoReportFile + QLatin1Char(' ') + view.missingTemplate);
    report::Report rpt;
    if (!view.templatePath.isEmpty())
        rpt.load(view.templatePath);
    else
        rpt.setTemplate(GridReportTemplate(*view.grid, view.caption));
    for (const QImage& picture : view.pictures)
        rpt.addPicture(picture);
    rpt.setDataset(*view.dataset);
    FillReportTexts(rpt, from, to);
    rpt.exportPdf(path);
}

} // namespace

ReportView withChart(ReportView view, const ChartData& chart)
{
    if (!chart.isEmpty())
        view.pictures << RenderChart(chart);
    return view;
}

ReportView GridView(const ui::DataGrid& grid, db::Dataset* dataset, const QString& caption, const QString& relativePath)
{
    ReportView view;
    view.grid = &grid;
    view.dataset = dataset;
    view.caption = caption;
    if (!relativePath.isEmpty()) {
        view.templatePath = FindReportTemplate(relativePath);
        if (view.templatePath.isEmpty())
            view.missingTemplate = relativePath;
    }
    return view;
}

void RunModally(const std::function<void()>& open, const std::function<void(QWidget&)>& handle, const QString& what)
{
    bool handled = false;
    ui::ScriptedModalRunner runner;
    runner.then([&](QWidget& window) {
        handled = true;
        handle(window);
    });
    {
        ui::ScopedModalRunner scoped(runner);
        open();
    }
    if (!runner.problems().isEmpty())
        throw ReportRefused(runner.problems().join(QStringLiteral("; ")));
    if (!handled)
        throw ReportRefused(what + QStringLiteral(": no window was shown"));
}

void CheckRequestedPersons(ui::CheckTree& tree, const ReportRequest& request)
{
    QStringList missing;
    for (const QString& gh : request.persons) {
        if (QTreeWidgetItem* node = tree.findByKey(gh.trimmed()))
            checkWithChildren(node);
        else
            missing << QStringLiteral("no person with work number ") + gh;
    }
    for (const QString& number : request.departments) {
        const QString prefix = QLatin1Char('(') + number.trimmed() + QLatin1Char(')');
        QTreeWidgetItem* found = nullptr;
        tree.forEachNode([&](QTreeWidgetItem* node) {
            if (node->text(0).startsWith(prefix))
                found = node;
            return !found;
        });
        if (found)
            checkWithChildren(found);
        else
            missing << QStringLiteral("no department numbered ") + number;
    }
    if (!missing.isEmpty())
        throw ReportRefused(missing.join(QStringLiteral("; ")));
}

void WriteReport(const ReportView& view, const ReportFiles& files, const QDate& from, const QDate& to)
{
    if (!files.xls.isEmpty())
        xls::writeWorkbook(files.xls, GridExcelTable(*view.grid));
    if (!files.xlsx.isEmpty())
        xls::writeXlsxWorkbook(files.xlsx, GridExcelTable(*view.grid));
    if (!files.pdf.isEmpty())
        writePdf(view, files.pdf, from, to);
}

QStringList ReportTotals(const ReportView& view)
{
    const ui::DataGrid& grid = *view.grid;
    const db::Dataset* ds = grid.dataset();
    const int rows = ds ? ds->recordCount() : 0;
    QStringList out{QStringLiteral("rows %1").arg(rows)};
    const auto& columns = grid.columns();
    QStringList footer;
    if (grid.isFooterVisible()) {
        for (int c = 0; c < columns.size(); ++c) {
            const QString t = grid.footerText(c);
            if (columns.at(c).visible && !t.isEmpty() && columns.at(c).footer.kind != ui::FooterKind::Text)
                footer << columns.at(c).title + QLatin1Char(' ') + t;
        }
    }
    if (footer.isEmpty() && rows > 0) {
        // The report's own total row, when it ends with one.
        bool total = false;
        QStringList cells;
        for (int c = 0; c < columns.size(); ++c) {
            if (!columns.at(c).visible)
                continue;
            const QString t = grid.cellText(rows - 1, c);
            total = total || t.contains(QStringLiteral("合计"));
            if (!t.isEmpty() && !t.contains(QStringLiteral("合计")))
                cells << columns.at(c).title + QLatin1Char(' ') + t;
        }
        if (total)
            footer = cells;
    }
    return out + footer;
}

} // namespace canteen::common
