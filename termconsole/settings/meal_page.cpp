#include "termconsole/settings/meal_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "domain/site/canteen_settings.h"
#include "platform/db/error.h"
#include "platform/ui/prompter.h"
#include "termconsole/crform/record_panel.h"
#include "termconsole/settings/meal_panel.h"
#include "termconsole/settings/page_parts.h"

namespace canteen::termconsole {

using namespace canteen::domain;

using ui::Prompter;

MealPage::MealPage(const MealPanelLinks& links, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tsMeal"));
    panel = Named(new RecordPanel(this), QStringLiteral("mealPanel"));
    MealPanelLinks own = links;
    own.rowShown = [this] { applyRules(); };
    SetupMealPeriodPanel(panel, own);
    auto* box = panel->box;
    auto* form = new QFormLayout(box);
    auto add = [&](const char* field, const QString& label) {
        return panel->addTextField(form, QString::fromLatin1(field), label);
    };
    add("XH", QStringLiteral("餐次编号："));
    panel->Fields.keepReadOnly(QStringLiteral("XH"));
    add("CCName", QStringLiteral("餐次名称："));
    add("BeginTime", QStringLiteral("开始时间："));
    add("EndTime", QStringLiteral("结束时间："));
    add("AutoDE", QStringLiteral("自动定额金额："));
    auto* extra = SettingsCheckBox(box, QStringLiteral("chkWbyxjc"), QStringLiteral("未报餐允许就餐，多扣"));
    panel->Fields.bindCheck(extra, QStringLiteral("wbyxjc"));
    form->addRow(QString(), extra);
    add("wbdkje", QStringLiteral("多扣金额："));
    add("bak", QStringLiteral("备注："));
    connect(extra, &QCheckBox::toggled, this, [this] { applyRules(); });

    btnCheckMeal = SettingsButton(this, QStringLiteral("btnCheckMeal"), QStringLiteral("检查就餐"));
    connect(btnCheckMeal, &QPushButton::clicked, this, &MealPage::checkMealPeriods);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnCheckMeal);
    layout->addLayout(row);
}

void MealPage::applyRules()
{
    if (auto* extra = qobject_cast<QLineEdit*>(panel->Fields.widget(QStringLiteral("wbdkje"))))
        ShowReadOnly(extra, !(panel->editing() && panel->Fields.text(QStringLiteral("wbyxjc")) == QLatin1String("1")));
}

void MealPage::checkMealPeriods()
{
    if (!panel->postPending())
        return;
    PeriodsVerdict v;
    try {
        v = CheckMealPeriodsContinuous(ReadMealPeriods(*panel->connection));
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    switch (v) {
    case PeriodsVerdict::NoPeriods:
        Prompter::current().information(ui::kSystemTitle, QStringLiteral("没有餐次, 请设置餐次记录！"));
        break;
    case PeriodsVerdict::NotContinuous:
        Prompter::current().error(ui::kSystemTitle, QStringLiteral("餐次时间不连续，请重新设置！"));
        break;
    case PeriodsVerdict::Continuous: Prompter::current().information(ui::kSystemTitle, QStringLiteral("餐次时间正确！")); break;
    }
}

} // namespace canteen::termconsole
