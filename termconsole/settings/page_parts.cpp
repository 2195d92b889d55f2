#include "termconsole/settings/page_parts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "common/dialogs.h"
#include "domain/site/config.h"
#include "platform/ui/prompter.h"
#include "termconsole/crform/record_panel.h"

namespace canteen::termconsole {

using ui::Prompter;

namespace {
const QString kCyPara = QStringLiteral("cy_para");
}

QLineEdit* SettingsLineEdit(QWidget* parent, const QString& name)
{
    return Named(new QLineEdit(parent), name);
}

QPushButton* SettingsButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = Named(new QPushButton(text, parent), name);
    b->setAutoDefault(false);
    return b;
}

QCheckBox* SettingsCheckBox(QWidget* parent, const QString& name, const QString& text)
{
    return Named(new QCheckBox(text, parent), name);
}

void RefuseField(RecordPanel* panel, const domain::Refusal& refusal)
{
    Prompter::current().information(ui::kSystemTitle, refusal.message);
    panel->focusField(refusal.focusField);
}

domain::RowTexts CurrentRowTexts(const RecordPanel& panel, const domain::RowTexts& fields)
{
    domain::RowTexts all;
    const db::Dataset& ds = panel.QY;
    if (ds.state() != db::Dataset::State::Insert && !ds.isEmpty())
        for (int i = 0; i < ds.fieldCount(); ++i)
            all.insert(ds.field(i).name, FieldText(ds.value(i)));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

bool ReadCanteenKey(const QString& key, QString& value)
{
    return domain::ReadConfigValue(domain::ConfigPath(), kCyPara, key, value);
}

void WriteCanteenKey(const QString& key, const QString& value)
{
    if (!domain::WriteConfigValue(domain::ConfigPath(), kCyPara, key, value))
        Prompter::current().error(ui::kSystemTitle, QStringLiteral("Config.ini 无法写入！"));
}

} // namespace canteen::termconsole
