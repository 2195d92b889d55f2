/*
 * Maintains location records on top of RecordPanel, which supplies the grid, the field bindings
 * and the hooks that this page fills in. Each record points to an organisation by code, and dsJG
 * supplies the names offered for it. The connection must be set first; load then fills that choice
 * before it opens the records.
 */
#include "termconsole/settings/location_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "common/dialogs.h"
#include "domain/common/dbhelpers.h"
#include "domain/site/canteen_settings.h"
#include "platform/db/error.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "termconsole/orgs/orgs_window.h"
#include "termconsole/settings/page_parts.h"
#include "termconsole/settings/settings_queries.h"

namespace canteen::termconsole {

using namespace canteen::domain;

using ui::Answer;
using ui::Prompter;
using ui::QuestionButtons;

LocationPage::LocationPage(QWidget* parent) : RecordPanel(parent)
{
    setObjectName(QStringLiteral("tsLocation"));
    setQuery(settings_sql::kLocations);
    // The organisation name comes from a sub-query: rows are written to cyQiYu by their code.
    hooks.afterOpen = [this] { QY.setBaseTable(QStringLiteral("cyQiYu"), {QStringLiteral("QYNO")}); };
    grid->setColumns({
        ui::GridColumn(QStringLiteral("QYNO"), QStringLiteral("位置编号"), 70),
        ui::GridColumn(QStringLiteral("QyName"), QStringLiteral("位置名称"), 110),
        ui::GridColumn(QStringLiteral("JGName"), QStringLiteral("所属机构"), 110),
        ui::GridColumn(QStringLiteral("BAK"), QStringLiteral("备注"), 120),
    });
    auto* form = new QFormLayout(box);
    cbJG = Named(new QComboBox(box), QStringLiteral("cbJG"));
    btnJG = SettingsButton(box, QStringLiteral("btnJG"), QStringLiteral("..."));
    btnJG->setFixedWidth(28);
    auto* jgRow = new QHBoxLayout;
    jgRow->addWidget(cbJG, 1);
    jgRow->addWidget(btnJG);
    addTextField(form, QStringLiteral("QYNO"), QStringLiteral("位置编号："));
    // The code is assigned in afterInsert and identifies the row when it is written, so the user
    // may not change it.
    Fields.keepReadOnly(QStringLiteral("QYNO"));
    addTextField(form, QStringLiteral("QyName"), QStringLiteral("位置名称："));
    form->addRow(QStringLiteral("所属机构："), jgRow);
    // The row stores the organisation's code while the combo shows its name; reloadOrganisations
    // attaches the code to each item as its data.
    Fields.bindLookup(cbJG, QStringLiteral("JGNO"));
    addTextField(form, QStringLiteral("BAK"), QStringLiteral("备注："));
    connect(btnJG, &QPushButton::clicked, this, &LocationPage::editOrganisations);

    hooks.afterInsert = [this] {
        Fields.setText(QStringLiteral("QYNO"),
                       NextCode(*connection, QStringLiteral("cyQiYu"), QStringLiteral("QyNO"), QStringLiteral("P")));
        focusField(QStringLiteral("QyName"));
    };
    hooks.beforePost = [this](RowTexts& t) {
        if (auto r = CheckLocation(t)) {
            RefuseField(this, *r);
            return false;
        }
        return true;
    };
    // The organisation name is computed by the query, so a changed choice reaches the grid only
    // when the rows are read again.
    hooks.afterPost = [this] { refresh(); };
    // Returning false keeps the record. The user is asked first, and only then is the location
    // looked up; a non-empty text from LocationInUse is the reason shown for refusing.
    hooks.beforeDelete = [this] {
        if (Prompter::current().question(ui::kSystemTitle, QStringLiteral("确定要删除该位置吗？"), QuestionButtons::OkCancel,
                                         Answer::Ok) != Answer::Ok)
            return false;
        const QString used = LocationInUse(*connection, FieldText(QY.value(QStringLiteral("QYNO"))));
        if (!used.isEmpty()) {
            Prompter::current().error(ui::kSystemTitle, used);
            return false;
        }
        return true;
    };
}

// The page has a second dataset beside the panel's own, and both need the connection before load.
void LocationPage::setConnection(db::Connection* connection)
{
    RecordPanel::setConnection(connection);
    dsJG.setConnection(connection);
}

void LocationPage::load()
{
    try {
        // Comes first so that the combo already holds the organisations when the first row is
        // shown. If this read fails, the locations are not opened either.
        reloadOrganisations();
        open();
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
}

void LocationPage::reloadOrganisations()
{
    dsJG.close();
    dsJG.open(*connection, settings_sql::kOrganisations);
    // Taken before clear, because an emptied combo loses its choice and then selects the first
    // item added. A row with code "02" would otherwise switch to the first organisation; setting
    // the text afterwards restores "02". Codes and names are trimmed, so padding from the database
    // does not get into the items.
    const QString keep = Fields.text(QStringLiteral("JGNO"));
    cbJG->clear();
    for (int r = 0; r < dsJG.recordCount(); ++r)
        cbJG->addItem(dsJG.valueAt(r, 1).toString().trimmed(), dsJG.valueAt(r, 0).toString().trimmed());
    Fields.setText(QStringLiteral("JGNO"), keep);
}

// The list is read again whether or not anything was changed in the organisation window.
void LocationPage::editOrganisations()
{
    OpenOrganisations(window(), *connection);
    try {
        reloadOrganisations();
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
}

} // namespace canteen::termconsole
