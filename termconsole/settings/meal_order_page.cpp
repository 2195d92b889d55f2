/*
 * Lays out the ordering rules of a meal period on a shared record panel, and disables the start
 * and end times while cross-day ordering is checked.
 */
#include "termconsole/settings/meal_order_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>

#include "termconsole/settings/meal_panel.h"
#include "termconsole/settings/page_parts.h"

namespace canteen::termconsole {

MealOrderPage::MealOrderPage(const MealPanelLinks& links, QWidget* parent) : RecordPanel(parent)
{
    setObjectName(QStringLiteral("tsMealOrder"));
    // The caller's links are const, so a copy takes this page's rowShown, replacing one the caller
    // may have set.
    MealPanelLinks own = links;
    own.rowShown = [this] { applyRules(); };
    SetupMealPeriodPanel(this, own);
    auto* form = new QFormLayout(box);
    auto add = [&](const char* field, const QString& label) { return addTextField(form, QString::fromLatin1(field), label); };
    add("XH", QStringLiteral("餐次编号："));
    Fields.keepReadOnly(QStringLiteral("XH"));
    chkCrossDay = SettingsCheckBox(box, QStringLiteral("chkCrossDay"), QStringLiteral("允许跨天报餐(*)"));
    Fields.bindCheck(chkCrossDay, QStringLiteral("bcyxkc"));
    form->addRow(QString(), chkCrossDay);
    add("bcBeginTime", QStringLiteral("报餐开始时间："));
    add("bcEndTime", QStringLiteral("报餐结束时间："));
    add("bctqfz", QStringLiteral("提前报餐(分钟)："));
    add("bcje", QStringLiteral("报餐预扣金额："));
    add("bccs", QStringLiteral("每餐报餐次数："));
    // toggled is silent when the next row has the same check state; rowShown covers that case.
    connect(chkCrossDay, &QCheckBox::toggled, this, [this] { applyRules(); });
}

void MealOrderPage::applyRules()
{
    // rowShown may call this before the constructor has created the box.
    if (!chkCrossDay)
        return;
    const bool crossDay = chkCrossDay->isChecked();
    // Only editing is blocked; times already in the fields are left as they are.
    for (const char* f : {"bcBeginTime", "bcEndTime"})
        if (QWidget* w = Fields.widget(QString::fromLatin1(f)))
            w->setEnabled(!crossDay);
}

} // namespace canteen::termconsole
