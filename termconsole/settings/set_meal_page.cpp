#include "termconsole/settings/set_meal_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>

#include "common/dialogs.h"
#include "domain/site/canteen_settings.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "termconsole/settings/page_parts.h"
#include "termconsole/settings/settings_queries.h"

namespace canteen::termconsole {

using namespace canteen::domain;

using ui::Prompter;

SetMealPage::SetMealPage(QWidget* parent) : RecordPanel(parent)
{
    setObjectName(QStringLiteral("tsSetMeal"));
    setQuery(settings_sql::kSetMeals);
    grid->setColumns({
        ui::GridColumn(QStringLiteral("tcbh"), QStringLiteral("编号"), 40),
        ui::GridColumn(QStringLiteral("tcmc"), QStringLiteral("套餐名称"), 100),
        ui::GridColumn(QStringLiteral("tcje"), QStringLiteral("价格"), 60).withFormat(QStringLiteral("0.00")),
        ui::GridColumn(QStringLiteral("flag"), QStringLiteral("启用"), 40)
            .withNames({{0, QStringLiteral("否")}, {1, QStringLiteral("是")}}),
    });
    auto* form = new QFormLayout(box);
    auto add = [&](const char* field, const QString& label) { addTextField(form, QString::fromLatin1(field), label); };
    add("tcbh", QStringLiteral("套餐编号："));
    Fields.keepReadOnly(QStringLiteral("tcbh"));
    add("tcmc", QStringLiteral("套餐名称："));
    add("tcje", QStringLiteral("套餐价格："));
    add("bDate", QStringLiteral("开始日期："));
    add("eDate", QStringLiteral("结束日期："));
    auto* meals = new QHBoxLayout;
    for (auto [field, text] :
         {std::pair{"zuao_flag", "早餐"}, {"zhong_flag", "午餐"}, {"wang_flag", "晚餐"}, {"yie_flag", "夜宵"}}) {
        auto* c = SettingsCheckBox(box, QStringLiteral("chk") + QString::fromLatin1(field), QString::fromUtf8(text));
        Fields.bindCheck(c, QString::fromLatin1(field));
        meals->addWidget(c);
    }
    form->addRow(QStringLiteral("供应餐次："), meals);
    auto* inForce = SettingsCheckBox(box, QStringLiteral("chkFlag"), QStringLiteral("启用此套餐"));
    Fields.bindCheck(inForce, QStringLiteral("flag"));
    form->addRow(QString(), inForce);
    add("bak", QStringLiteral("备注："));
    auto refuse = [] {
        Prompter::current().information(ui::kSystemTitle, QStringLiteral("只允许修改不能新建和删除！"));
        return false;
    };
    hooks.beforeInsert = refuse;
    hooks.beforeDelete = refuse;
    hooks.beforePost = [this](RowTexts& t) {
        if (auto r = CheckSetMeal(t)) {
            RefuseField(this, *r);
            return false;
        }
        return true;
    };
}

} // namespace canteen::termconsole
