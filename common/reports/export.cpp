#include "common/reports/export.h"

#include "common/grid_support.h"
#include "platform/db/error.h"
#include "platform/ui/prompter.h"

namespace canteen::common {

bool ExportGridWithMessages(const ui::DataGrid& grid, const QString& baseName)
{
    try {
        return ExportGridToExcel(grid, baseName).outcome == xls::ExportOutcome::Written;
    } catch (const xls::XlsError& e) {
        ui::Prompter::current().error(ui::kSystemTitle, e.message());
    } catch (const db::DbError& e) {
        ui::Prompter::current().error(ui::kSystemTitle, e.message());
    }
    return false;
}

} // namespace canteen::common
