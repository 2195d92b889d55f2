#include "common/reports/early_lunch_window.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "common/report_window.h"
#include "common/reports/busy_run.h"
#include "common/reports/export.h"
#include "common/reports/form_parts.h"
#include "common/tree.h"
#include "domain/ledger/report_steps.h"
#include "platform/db/error.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"

namespace canteen::common {

namespace el = domain::early_lunch;

using ui::Prompter;

namespace {

QString kCountPrefix()
{
    return StatusText(kRecordCountText);
}
QString kSelectedPrefix()
{
    return StatusText(kSelectedCountText);
}

} // namespace

TfrmRqSet::TfrmRqSet(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmRqSet"));
    setWindowTitle(QStringLiteral("午餐可提前就餐人员设置"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(980, 620);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split);

    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* chooseLabel = new QLabel(QStringLiteral("1、选择人员："), left);
    chooseLabel->setObjectName(QStringLiteral("Label32"));
    leftLayout->addWidget(chooseLabel);
    auto* findRow = new QHBoxLayout;
    lblFind = new ClickLabel(QStringLiteral("查找"), left);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    lblFind->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    findRow->addWidget(lblFind);
    edtFind = new QLineEdit(left);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setToolTip(QStringLiteral("请输入工号或姓名后回车查询"));
    edtFind->setPlaceholderText(QStringLiteral("请输入工号或姓名后回车查询"));
    findRow->addWidget(edtFind, 1);
    leftLayout->addLayout(findRow);
    TreeView1 = new ui::CheckTree(left);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    leftLayout->addWidget(TreeView1, 1);
    StaRS = MakeStatusPanel(left, "StaRS", kSelectedPrefix() + QLatin1Char('0'));
    leftLayout->addWidget(StaRS);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    AddLabel(right, bar, "Label1", QStringLiteral("2、有效期："));
    bDate = AddDatePicker(right, bar, "bDate");
    bar->addWidget(new QLabel(QStringLiteral("-"), right));
    eDate = AddDatePicker(right, bar, "eDate");
    bar->addSpacing(12);
    btnAdd = AddToolButton(right, bar, "btnAdd", QStringLiteral("4、添加"));
    btnDel = AddToolButton(right, bar, "btnDel", QStringLiteral("删除"));
    btnQuery = AddToolButton(right, bar, "btnQuery", QStringLiteral("查询"));
    btnExport = AddToolButton(right, bar, "btnExport", QStringLiteral("导出"));
    bar->addStretch(1);
    rightLayout->addLayout(bar);

    RS.setObjectName(QStringLiteral("RS"));
    Rep.setObjectName(QStringLiteral("Rep"));
    DBGrid = new ui::DataGrid(right);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setColumns({
        ui::GridColumn(QStringLiteral("deptname"), QStringLiteral("部门"), 140),
        ui::GridColumn(QStringLiteral("gonghao"), QStringLiteral("工号"), 80),
        ui::GridColumn(QStringLiteral("name"), QStringLiteral("姓名"), 80),
        ui::GridColumn(QStringLiteral("bDate"), QStringLiteral("开始日期"), 95).withFormat(QStringLiteral("yyyy-MM-dd")),
        ui::GridColumn(QStringLiteral("eDate"), QStringLiteral("结束日期"), 95).withFormat(QStringLiteral("yyyy-MM-dd")),
        ui::GridColumn(QStringLiteral("djrq"), QStringLiteral("登记日期"), 140).withFormat(QStringLiteral("yyyy-MM-dd HH:mm")),
        ui::GridColumn(QStringLiteral("Lock"), QStringLiteral("Lock"), 40).hidden(),
    });
    DBGrid->setDataset(&Rep);
    rightLayout->addWidget(DBGrid, 1);
    StatusBar2 = MakeStatusPanel(right, "StatusBar2", QStringLiteral(" 记录数量 = 0"));
    rightLayout->addWidget(StatusBar2);

    split->addWidget(left);
    split->addWidget(right);
    split->setSizes({300, 680});

    connect(lblFind, &ClickLabel::clicked, this, &TfrmRqSet::find);
    connect(edtFind, &QLineEdit::returnPressed, this, &TfrmRqSet::find);
    connect(TreeView1, &ui::CheckTree::mouseReleased, this, &TfrmRqSet::treeClicked);
    connect(btnQuery, &QPushButton::clicked, this, &TfrmRqSet::query);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmRqSet::addEntries);
    connect(btnDel, &QPushButton::clicked, this, &TfrmRqSet::deleteEntry);
    connect(btnExport, &QPushButton::clicked, this, &TfrmRqSet::exportData);
}

TfrmRqSet::~TfrmRqSet() = default;

void TfrmRqSet::setConnection(db::Connection* connection)
{
    ADOCon = connection;
    RS.setConnection(connection);
    Rep.setConnection(connection);
}

void TfrmRqSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!opened_ && !event->spontaneous()) {
        opened_ = true;
        openWindow();
    }
}

void TfrmRqSet::reportError(const QString& message)
{
    Prompter::current().error(ui::kSystemTitle, message);
}

bool TfrmRqSet::execute(const QString& sql)
{
    try {
        ui::WaitCursor wait;
        ADOCon->execute(sql);
        return true;
    } catch (const db::DbError& e) {
        reportError(e.message());
        return false;
    }
}

bool TfrmRqSet::openList(const QString& sql)
{
    try {
        ui::WaitCursor wait;
        Rep.open(*ADOCon, sql);
    } catch (const db::DbError& e) {
        reportError(e.message());
        return false;
    }
    StatusBar2->setText(kCountPrefix() + QString::number(Rep.recordCount()));
    return true;
}

void TfrmRqSet::openWindow()
{
    if (!ADOCon || !execute(el::kLockOldEntries))
        return;
    try {
        RS.open(*ADOCon, el::kPersonRows);
        FillTreeFromRows(*TreeView1, RS);
    } catch (const db::DbError& e) {
        reportError(e.message());
        return;
    }
    openList(el::kAllEntries);
}

el::Selection TfrmRqSet::ListCondition() const
{
    const QTreeWidgetItem* root = TreeView1->root();
    QList<qint64> ids;
    for (const QTreeWidgetItem* node :
         TreeView1->checkedNodes([](const QTreeWidgetItem* n) { return n->text(0).startsWith(QLatin1Char('[')); }))
        ids << ui::CheckTree::number(node);
    return el::ListCondition(root && ui::CheckTree::isChecked(root), ids);
}

void TfrmRqSet::treeClicked()
{
    StaRS->setText(kSelectedPrefix() + QString::number(ListCondition().count));
}

void TfrmRqSet::find()
{
    if (!ADOCon)
        return;
    try {
        const auto rows = ADOCon->query(domain::report_sql::FindPerson(edtFind->text()));
        if (!rows->isEmpty())
            TreeView1->selectByKey(rows->valueAt(0, rows->requireField(QStringLiteral("GH"))).toString().trimmed());
    } catch (const db::DbError& e) {
        reportError(e.message());
    }
}

void TfrmRqSet::query()
{
    const el::Selection selection = ListCondition();
    StaRS->setText(kSelectedPrefix() + QString::number(selection.count));
    if (selection.condition.isEmpty()) {
        Prompter::current().information(ui::kSystemTitle, el::kChooseStaff);
        return;
    }
    if (ADOCon)
        openList(el::EntriesOf(selection.condition));
}

void TfrmRqSet::addEntries()
{
    const QDate from = bDate->date();
    const QDate to = eDate->date();
    if (to < from) {
        Prompter::current().information(ui::kSystemTitle, el::kDatesReversed);
        return;
    }
    const el::Selection selection = ListCondition();
    StaRS->setText(kSelectedPrefix() + QString::number(selection.count));
    if (selection.count == 0 || selection.condition.isEmpty() || !ADOCon)
        return;
    if (!Prompter::current().yes(ui::kSystemTitle, el::AddQuestion(selection.count, from, to)))
        return;
    if (execute(el::AddEntries(selection.condition, from, to)))
        openList(el::kAllEntries);
}

void TfrmRqSet::deleteEntry()
{
    if (!ADOCon || !Rep.isOpen() || Rep.isEmpty())
        return;
    try {
        if (Rep.value(QStringLiteral("Lock")).toInt() >= 1) {
            Prompter::current().information(ui::kSystemTitle, el::kEntryLocked);
            return;
        }
        const QString name = Rep.value(QStringLiteral("name")).toString().trimmed();
        const qint64 id = Rep.value(QStringLiteral("Id")).toInt();
        if (!Prompter::current().yes(ui::kSystemTitle, el::DeleteQuestion(name)))
            return;
        if (execute(el::DeleteEntry(id)))
            openList(el::kAllEntries);
    } catch (const db::DbError& e) {
        reportError(e.message());
    }
}

void TfrmRqSet::exportData()
{
    ExportGridWithMessages(*DBGrid, windowTitle());
}

} // namespace canteen::common
