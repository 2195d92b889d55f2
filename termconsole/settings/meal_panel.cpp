#include "termconsole/settings/meal_panel.h"

#include "common/dialogs.h"
#include "domain/site/canteen_settings.h"
#include "platform/db/error.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "termconsole/crform/record_panel.h"
#include "termconsole/settings/page_parts.h"
#include "termconsole/settings/settings_queries.h"

namespace canteen::termconsole {

using namespace canteen::domain;

using ui::Prompter;

void SetupMealPeriodPanel(RecordPanel* panel, MealPanelLinks links)
{
    panel->setQuery(settings_sql::kMealPeriods);
    panel->hooks.beforeInsert = [panel] {
        const int count = int(panel->connection->query(settings_sql::kMealPeriodCodes)->recordCount());
        Prompter::current().information(ui::kSystemTitle, count > 10 ? QStringLiteral("最多只支持10个餐次！")
                                                                     : QStringLiteral("目前不支持新增餐次！"));
        return false;
    };
    panel->hooks.beforeDelete = [] {
        Prompter::current().information(ui::kSystemTitle, QStringLiteral("只允许修改不能删除！"));
        return false;
    };
    panel->hooks.beforePost = [panel](RowTexts& t) {
        RowTexts all = CurrentRowTexts(*panel, t);
        if (auto r = CheckMealPeriod(all)) {
            RefuseField(panel, *r);
            return false;
        }
        for (auto it = t.begin(); it != t.end(); ++it)
            it.value() = all.value(it.key());
        return true;
    };
    panel->hooks.afterPost = [panel, links] {
        const QString code = FieldText(panel->QY.value(QStringLiteral("XH")));
        try {
            MealPeriodPostSteps(*panel->connection, links.crossDay());
        } catch (const db::DbError& e) {
            ShowDbError(e);
        }
        panel->refresh();
        panel->QY.locate(QStringLiteral("XH"), code);
        links.afterPeriodsPosted();
    };
    panel->hooks.rowShown = links.rowShown;
    panel->grid->setColumns({
        ui::GridColumn(QStringLiteral("XH"), QStringLiteral("编号"), 50),
        ui::GridColumn(QStringLiteral("CCName"), QStringLiteral("餐次名称"), 70),
        ui::GridColumn(QStringLiteral("BeginTime"), QStringLiteral("开始时间"), 64),
        ui::GridColumn(QStringLiteral("EndTime"), QStringLiteral("结束时间"), 64),
        ui::GridColumn(QStringLiteral("bcBeginTime"), QStringLiteral("报餐开始"), 64),
        ui::GridColumn(QStringLiteral("bcEndTime"), QStringLiteral("报餐结束"), 64),
    });
}

} // namespace canteen::termconsole
