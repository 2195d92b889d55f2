#include "termconsole/settings/other_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "domain/common/dbhelpers.h"
#include "domain/site/canteen_settings.h"
#include "platform/db/error.h"
#include "termconsole/crform/record_panel.h"
#include "termconsole/settings/page_parts.h"

namespace canteen::termconsole {

using namespace canteen::domain;

OtherPage::OtherPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tsOther"));
    auto* receipt = Named(new QGroupBox(QStringLiteral("小票设置"), this), QStringLiteral("gbReceipt"));
    auto* form = new QFormLayout(receipt);
    edtPrintTitle = SettingsLineEdit(receipt, QStringLiteral("edtPrintTitle"));
    edtPrintEnd = SettingsLineEdit(receipt, QStringLiteral("edtPrintEnd"));
    form->addRow(QStringLiteral("小票标题："), edtPrintTitle);
    form->addRow(QStringLiteral("小票结尾："), edtPrintEnd);
    connect(edtPrintTitle, &QLineEdit::editingFinished, this, [this] { receiptFieldLeft(QStringLiteral("PRINT_TITLE")); });
    connect(edtPrintEnd, &QLineEdit::editingFinished, this, [this] { receiptFieldLeft(QStringLiteral("PRINT_END")); });

    auto* keys = Named(new QGroupBox(QStringLiteral("报餐机按键"), this), QStringLiteral("gbKeys"));
    auto* grid = new QGridLayout(keys);
    const QStringList captions = KeyCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto* c = SettingsCheckBox(keys, QStringLiteral("chkKey%1").arg(i + 1), captions[i]);
        grid->addWidget(c, i / 4, i % 4);
        chkKeys << c;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(receipt);
    layout->addWidget(keys);
    layout->addStretch(1);
}

void OtherPage::load()
{
    QString text;
    ReadCanteenKey(QStringLiteral("PRINT_TITLE"), text);
    edtPrintTitle->setText(text);
    text.clear();
    ReadCanteenKey(QStringLiteral("PRINT_END"), text);
    edtPrintEnd->setText(text);
    try {
        QString keys = QStringLiteral("bKeyValue");
        ReadParam(*con_, keys);
        if (auto boxes = KeyBoxes(keys))
            for (int i = 0; i < 16; ++i)
                chkKeys[i]->setChecked((*boxes)[i]);
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
}

void OtherPage::receiptFieldLeft(const QString& key)
{
    const QString value = key == QLatin1String("PRINT_TITLE") ? edtPrintTitle->text() : edtPrintEnd->text();
    QString stored;
    if (ReadCanteenKey(key, stored) && stored == value)
        return;
    WriteCanteenKey(key, value);
}

void OtherPage::save()
{
    receiptFieldLeft(QStringLiteral("PRINT_TITLE"));
    receiptFieldLeft(QStringLiteral("PRINT_END"));
    QList<bool> boxes;
    for (auto* c : chkKeys)
        boxes << c->isChecked();
    try {
        SaveKeyValue(*con_, BuildKeyValue(boxes));
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
}

} // namespace canteen::termconsole
