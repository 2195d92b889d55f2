#include "termconsole/orgs/orgs_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

#include "domain/common/dbhelpers.h"
#include "domain/site/organisations.h"
#include "platform/db/error.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"

namespace canteen::termconsole {

using namespace canteen::domain;

using ui::Answer;
using ui::Prompter;

TfrmSeJG::TfrmSeJG(QWidget* parent) : TCRForm(parent)
{
    setObjectName(QStringLiteral("frmSeJG"));
    setWindowTitle(QStringLiteral("设置机构信息"));
    resize(620, 380);
    Panel->setQuery(QStringLiteral("Select JGbh, JGName From cyJG Order By JGbh"));
    DBGridEh1->setColumns({
        ui::GridColumn(QStringLiteral("JGBh"), QStringLiteral("机构编号"), 70).withTitleAlignment(Qt::AlignCenter),
        ui::GridColumn(QStringLiteral("JGName"), QStringLiteral("机构名称"), 150).withTitleAlignment(Qt::AlignCenter),
    });
    auto* form = new QFormLayout(gbInfo);
    edtJGBh = new QLineEdit(gbInfo);
    edtJGBh->setObjectName(QStringLiteral("edtJGBh"));
    edtJGName = new QLineEdit(gbInfo);
    edtJGName->setObjectName(QStringLiteral("edtJGName"));
    form->addRow(QStringLiteral("机构编号："), edtJGBh);
    form->addRow(QStringLiteral("机构名称："), edtJGName);
    gbInfo->setMinimumWidth(260);
    Fields.bindText(edtJGBh, QStringLiteral("JGBh"));
    Fields.keepReadOnly(QStringLiteral("JGBh"));
    Fields.bindText(edtJGName, QStringLiteral("JGName"));

    Panel->hooks.afterInsert = [this] {
        Fields.setText(QStringLiteral("JGBh"),
                       domain::NextCode(*ADOCon, QStringLiteral("cyJG"), QStringLiteral("JGBh"), QStringLiteral("G")));
        edtJGName->setFocus();
    };
    Panel->hooks.beforePost = [this](RowTexts& t) {
        if (t.value(QStringLiteral("JGBh")).trimmed().isEmpty()) {
            Prompter::current().error(ui::kSystemTitle, QStringLiteral("无法生成机构编号！"));
            return false;
        }
        const QString refusal = CheckOrganisationName(t.value(QStringLiteral("JGName")));
        if (!refusal.isEmpty()) {
            Prompter::current().information(ui::kSystemTitle, refusal);
            edtJGName->setFocus();
            return false;
        }
        return true;
    };
    Panel->hooks.afterPost = [this] { Panel->refresh(); };
    Panel->hooks.beforeDelete = [this] {
        if (Prompter::current().question(ui::kSystemTitle, QStringLiteral("确定要删除该机构吗？"), ui::QuestionButtons::OkCancel,
                                         Answer::Ok) != Answer::Ok)
            return false;
        try {
            const QString used = OrganisationInUse(*ADOCon, FieldText(QY.value(QStringLiteral("JGBh"))));
            if (!used.isEmpty()) {
                Prompter::current().error(ui::kSystemTitle, used);
                return false;
            }
        } catch (const db::DbError& e) {
            ShowDbError(e);
            return false;
        }
        return true;
    };
}

void OpenOrganisations(QWidget* parent, db::Connection& connection)
{
    TfrmSeJG window(parent);
    window.attachConnection(&connection);
    ui::ModalRunner::current().run(window);
}

} // namespace canteen::termconsole
