#include "platform/xls/export_steps.h"

#include <QFileInfo>

#include "platform/core/clock.h"
#include "platform/xls/xlsx_writer.h"

namespace canteen::xls {

ExportDialogs::~ExportDialogs() = default;

QString proposedFileName(const QString& base)
{
    return base + Clock::current().now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString completeXlsName(const QString& chosen)
{
    if (chosen.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) || isXlsxName(chosen))
        return chosen;
    return chosen + QLatin1String(".xls");
}

ExportResult runExport(ExportDialogs& dialogs, const QString& baseName, const std::function<void(const QString& path)>& write)
{
    ExportResult result;
    const std::optional<QString> chosen = dialogs.askSaveFileName(proposedFileName(baseName), kExcelFilter);
    if (!chosen || chosen->trimmed().isEmpty())
        return result;
    result.path = completeXlsName(*chosen);
    if (QFileInfo::exists(result.path) && !dialogs.askYesNo(kReplaceQuestion)) {
        result.outcome = ExportOutcome::Declined;
        return result;
    }
    write(result.path);
    result.outcome = ExportOutcome::Written;
    return result;
}

ExportResult exportTable(ExportDialogs& dialogs, const QString& baseName, const Table& table, const WriteOptions& options)
{
    return runExport(dialogs, baseName, [&](const QString& path) { writeExcelFile(path, table, options); });
}

} // namespace canteen::xls
