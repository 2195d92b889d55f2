#include "common/reports/print.h"

#include "domain/site/config.h"
#include "platform/report/designer.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/report/template.h"
#include "platform/ui/prompter.h"

namespace canteen::common {

void PreviewReport(QWidget* owner, const QString& path, db::Dataset& dataset, const QDate& from, const QDate& to)
{
    report::Report rpt;
    try {
        rpt.load(path);
    } catch (const report::ReportError& e) {
        ui::Prompter::current().error(ui::kSystemTitle, e.message());
        return;
    }
    rpt.setDataset(dataset);
    const domain::ModuleState& module = domain::Module();
    rpt.setObjectText(QStringLiteral("Memo_GSName"), module.companyName);
    if (from.isValid())
        rpt.setObjectText(QStringLiteral("Memo_RQ"), QStringLiteral("日期范围(") + from.toString(Qt::ISODate)
                                                        + QStringLiteral(" ～ ") + to.toString(Qt::ISODate)
                                                        + QLatin1Char(')'));
    rpt.setObjectText(QStringLiteral("Memo_Maker"), QStringLiteral("制表：") + module.operatorValues.OperatorName);
    report::showPreview(rpt, owner);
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
