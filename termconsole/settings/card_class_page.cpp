/*
 * Edits card classes in place: the tree chooses a class, a filter narrows dsClass to that one row,
 * and the fields show and post its values. Leaving a field checks and stores just that field,
 * while postFields runs the same check over all of them. The link between tree and data is the
 * class number kept with each tree item. setConnection must precede load, which opens the dataset
 * the other methods rely on.
 */
#include "termconsole/settings/card_class_page.h"

#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include "common/dialogs.h"
#include "common/tree.h"
#include "domain/site/canteen_settings.h"
#include "domain/site/config.h"
#include "platform/db/error.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/prompter.h"
#include "termconsole/crform/record_panel.h"
#include "termconsole/settings/page_parts.h"
#include "termconsole/settings/settings_queries.h"

namespace canteen::termconsole {

using namespace canteen::domain;

using ui::Prompter;

CardClassPage::CardClassPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tsCardClass"));
    tvClass = Named(new ui::CheckTree(this), QStringLiteral("tvClass"));
    tvClass->setHeaderHidden(true);
    tvClass->setMaximumWidth(200);
    gbClass = Named(new QGroupBox(QStringLiteral("卡类信息"), this), QStringLiteral("gbClass"));
    auto* form = new QFormLayout(gbClass);
    edtClassName = SettingsLineEdit(gbClass, QStringLiteral("edtClassName"));
    form->addRow(QStringLiteral("卡类名称："), edtClassName);
    connect(edtClassName, &QLineEdit::editingFinished, this, [this] { cardClassFieldLeft(QStringLiteral("ClassName")); });
    // The edits are appended in the order of CardClassLimitFields, and later code finds an edit by
    // its field's index there, so the two orders must stay the same. The lambda copies f because
    // the loop's reference does not outlive the loop.
    for (const QString& f : CardClassLimitFields()) {
        auto* e = SettingsLineEdit(gbClass, QStringLiteral("edt") + f);
        form->addRow(CardClassLimitLabel(f) + QStringLiteral("："), e);
        edtLimits << e;
        connect(e, &QLineEdit::editingFinished, this, [this, f] { cardClassFieldLeft(f); });
    }
    gbClass->setEnabled(false);
    connect(tvClass, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { selectCardClass(item); });
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tvClass);
    layout->addWidget(gbClass, 1);
}

void CardClassPage::setConnection(db::Connection* connection)
{
    con_ = connection;
    dsClass.setConnection(connection);
}

// Looked up afresh at each check of a limit, so adding or removing the file takes effect without
// reopening the page.
bool CardClassPage::markerFile() const
{
    return QFile::exists(HostFolder() + QStringLiteral("tk2.frf"));
}

void CardClassPage::load()
{
    try {
        EnsureCardClasses(*con_);
        dsClass.open(*con_, settings_sql::kCardClasses);
        {
            ui::CheckTree::Batch batch(*tvClass);
            batch.commit();
        }
        // Has to run before the filter below is set, since the tree needs all the classes and not
        // one row.
        for (int r = 0; r < dsClass.recordCount(); ++r)
            common::AddTreePath(*tvClass,
                                {dsClass.valueAt(r, dsClass.requireField(QStringLiteral("ClassName"))).toString().trimmed()},
                                dsClass.valueAt(r, dsClass.requireField(QStringLiteral("ClassNO"))).toInt(), false);
        // Moves the dataset off the listed rows and keeps the fields disabled until a tree item is
        // chosen.
        dsClass.setFilter(QStringLiteral("ClassNO = 0"));
        gbClass->setEnabled(false);
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
}

// An item numbered 3 gives the filter "ClassNO =3". If no row matches, the fields are blanked and
// disabled. setText does not emit editingFinished, so showing a class posts nothing.
void CardClassPage::selectCardClass(QTreeWidgetItem* item)
{
    if (!item || !dsClass.isOpen())
        return;
    try {
        dsClass.setFilter(QStringLiteral("ClassNO =") + QString::number(ui::CheckTree::number(item)));
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    const bool has = !dsClass.isEmpty();
    gbClass->setEnabled(has);
    edtClassName->setText(has ? FieldText(dsClass.value(QStringLiteral("ClassName"))) : QString());
    const QStringList fields = CardClassLimitFields();
    for (int i = 0; i < fields.size(); ++i)
        edtLimits[i]->setText(has ? FieldText(dsClass.value(fields[i])) : QString());
}

// Returns true when there is nothing to post as well as after a successful post. The field must be
// ClassName or one of CardClassLimitFields, as any other name has no edit to look up.
bool CardClassPage::cardClassFieldLeft(const QString& field)
{
    if (!gbClass->isEnabled() || dsClass.isEmpty())
        return true;
    QLineEdit* edit = field == QLatin1String("ClassName") ? edtClassName : edtLimits[int(CardClassLimitFields().indexOf(field))];
    QString value = edit->text();
    auto refuse = [edit](const QString& message) {
        Prompter::current().information(ui::kSystemTitle, message);
        edit->setFocus();
        return false;
    };
    if (field == QLatin1String("ClassName")) {
        value = value.trimmed();
        if (value.isEmpty())
            return refuse(QStringLiteral("卡类名称不能为空！"));
        if (auto r = TooLong({{field, value}}, field, QStringLiteral("卡类名称"), 30))
            return refuse(r->message);
    } else {
        // A result without a value is a refusal; otherwise the value may differ from what was
        // typed, so it is written back to the edit before it is stored.
        const ClampResult r = ClampCardClassLimit(field, value, markerFile());
        if (!r.value)
            return refuse(r.message);
        value = *r.value;
        edit->setText(value);
    }
    // editingFinished can fire for Return and again when focus leaves; an unchanged value ends
    // here without a second write.
    if (FieldText(dsClass.value(field)) == value)
        return true;
    try {
        FieldBindings none;
        dsClass.edit();
        none.store(dsClass, {{field, value}});
        dsClass.post();
    } catch (const db::DbError& e) {
        // Takes the dataset out of its edit state so that the next field can start a new edit. The
        // typed text stays in the field.
        dsClass.cancel();
        ShowDbError(e);
        return false;
    }
    if (field == QLatin1String("ClassName") && tvClass->currentItem())
        tvClass->currentItem()->setText(0, value);
    return true;
}

// Stops at the first refusal, with the focus on that field. Fields before it are already stored,
// as each one is posted separately.
bool CardClassPage::postFields()
{
    if (!gbClass->isEnabled())
        return true;
    if (!cardClassFieldLeft(QStringLiteral("ClassName")))
        return false;
    for (const QString& f : CardClassLimitFields())
        if (!cardClassFieldLeft(f))
            return false;
    return true;
}

} // namespace canteen::termconsole
