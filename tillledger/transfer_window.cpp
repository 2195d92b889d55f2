/*
 * Shows transfers in three grids that share one place and one count label: single records, totals
 * per department and totals per canteen. On first show it reads the department names, opens an
 * empty record set and fills the person tree. A query or statistics button switches the grid, runs
 * the condition dialog modally, turns the answer into SQL and opens the matching dataset through
 * openDataset. Refresh, filter, print and design work on the records alone, while export takes the
 * grid on display. setConnection has to come before the first show, since the data is loaded on
 * that occasion only.
 */
#include "tillledger/transfer_window.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "common/grid_support.h"
#include "common/report_window.h"
#include "common/reports/busy_run.h"
#include "common/reports/export.h"
#include "common/reports/form_parts.h"
#include "common/reports/print.h"
#include "domain/common/dbhelpers.h"
#include "domain/common/errors.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/db/error.h"
#include "platform/report/designer.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "tillledger/transfer_queries.h"

using namespace canteen;
using namespace canteen::tillledger;

using common::AddDatePicker;
using common::AddLabel;
using common::AddToolButton;
using common::MakeStatusPanel;
using db::DbError;
using ui::CheckTree;
using ui::Footer;
using ui::GridColumn;
using ui::Prompter;

namespace {

QString kCountPrefix()
{
    return common::StatusText(common::kRecordCountText);
}

// The loading columns stay empty until the transfer was loaded at a terminal.
bool loadingColumn(const QString& field)
{
    return field.compare(QLatin1String("Czrq"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("CzJH"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("OrderID"), Qt::CaseInsensitive) == 0;
}

GridColumn countColumn(const QString& field, const QString& title)
{
    return GridColumn(field, title, 70).withFormat(QStringLiteral("0")).withFooter(Footer::sum(QStringLiteral("0")));
}

// The columns the two statistics share after their name and month.
QVector<GridColumn> statisticsColumns(const QString& nameField, const QString& nameTitle, bool withTerminal)
{
    QVector<GridColumn> columns{
        GridColumn(nameField, nameTitle, 220).withFooter(Footer::fixed(QStringLiteral("合计"))),
        GridColumn(QStringLiteral("czmonth"), QStringLiteral("月份"), 80),
    };
    // Only the canteen statements return jh, so the department grid must be built without this
    // column.
    if (withTerminal)
        columns << GridColumn(QStringLiteral("jh"), QStringLiteral("圈存机号"), 70);
    columns << countColumn(QStringLiteral("ybrs"), QStringLiteral("转帐人次"))
            << common::MoneyColumn(QStringLiteral("ybje"), QStringLiteral("转帐金额"), 90, true)
            << countColumn(QStringLiteral("sbrs"), QStringLiteral("圈存人次"))
            << common::MoneyColumn(QStringLiteral("sbje"), QStringLiteral("圈存金额"), 90, true)
            << GridColumn(QStringLiteral("bak"), QStringLiteral("备注"), 160);
    return columns;
}

QDateEdit* datePicker(QWidget* parent, QGridLayout* grid, const char* name, int row, int column)
{
    auto* holder = new QHBoxLayout;
    QDateEdit* d = AddDatePicker(parent, holder, name);
    grid->addLayout(holder, row, column);
    return d;
}

} // namespace

// ---- condition dialog ------------------------------------------------------------------

TfrmQuery2::TfrmQuery2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmQuery2"));
    setWindowTitle(QStringLiteral("条件查询"));

    auto* outer = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral(" 查询选项 "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(GroupBox1);

    auto* ghLabel = new QLabel(QStringLiteral("人员编号："), GroupBox1);
    edtGh = new QLineEdit(GroupBox1);
    edtGh->setObjectName(QStringLiteral("edtGh"));
    auto* nameLabel = new QLabel(QStringLiteral("姓名："), GroupBox1);
    edtName = new QLineEdit(GroupBox1);
    edtName->setObjectName(QStringLiteral("edtName"));
    grid->addWidget(ghLabel, 0, 0);
    grid->addWidget(edtGh, 0, 1);
    grid->addWidget(nameLabel, 0, 2);
    grid->addWidget(edtName, 0, 3);

    chkHasCz = new QCheckBox(QStringLiteral("已圈存"), GroupBox1);
    chkHasCz->setObjectName(QStringLiteral("chkHasCz"));
    chkNoCz = new QCheckBox(QStringLiteral("未圈存"), GroupBox1);
    chkNoCz->setObjectName(QStringLiteral("chkNoCz"));
    grid->addWidget(chkHasCz, 1, 1);
    grid->addWidget(chkNoCz, 1, 3);

    chkDjrq = new QCheckBox(QStringLiteral("转帐日期："), GroupBox1);
    chkDjrq->setObjectName(QStringLiteral("chkDjrq"));
    grid->addWidget(chkDjrq, 2, 0);
    dtpDjrq1 = datePicker(GroupBox1, grid, "dtpDjrq1", 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("至"), GroupBox1), 2, 2, Qt::AlignCenter);
    dtpDjrq2 = datePicker(GroupBox1, grid, "dtpDjrq2", 2, 3);

    chkCzrq = new QCheckBox(QStringLiteral("圈存日期："), GroupBox1);
    chkCzrq->setObjectName(QStringLiteral("chkCzrq"));
    grid->addWidget(chkCzrq, 3, 0);
    dtpCzrq1 = datePicker(GroupBox1, grid, "dtpCzrq1", 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("至"), GroupBox1), 3, 2, Qt::AlignCenter);
    dtpCzrq2 = datePicker(GroupBox1, grid, "dtpCzrq2", 3, 3);
    outer->addWidget(GroupBox1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = AddToolButton(this, buttons, "btnOK", QStringLiteral("查询"));
    btnCancel = AddToolButton(this, buttons, "btnCancel", QStringLiteral("取消"));
    outer->addLayout(buttons);

    // All four pickers start on the same day, so the order test in accept passes until a date is
    // changed.
    const QDate today = Clock::current().now().date();
    for (QDateEdit* d : {dtpDjrq1, dtpDjrq2, dtpCzrq1, dtpCzrq2})
        d->setDate(today);
    // These inputs are shown but disabled; the condition is built from the loaded state and the
    // transfer dates alone.
    for (QWidget* w : {static_cast<QWidget*>(edtGh), static_cast<QWidget*>(edtName), static_cast<QWidget*>(chkCzrq),
                       static_cast<QWidget*>(dtpCzrq1), static_cast<QWidget*>(dtpCzrq2), static_cast<QWidget*>(ghLabel),
                       static_cast<QWidget*>(nameLabel)})
        w->setEnabled(false);
    // chkDjrq starts unticked and toggled fires only on a change, so the starting state is set by
    // hand.
    dtpDjrq1->setEnabled(false);
    dtpDjrq2->setEnabled(false);
    connect(chkDjrq, &QCheckBox::toggled, this, [this](bool on) {
        dtpDjrq1->setEnabled(on);
        dtpDjrq2->setEnabled(on);
    });
    connect(btnOK, &QPushButton::clicked, this, &TfrmQuery2::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmQuery2::accept()
{
    // Both ranges are tested whether or not their check box is ticked. A reversed range leaves the
    // dialog open and DialogCondition as it was.
    if (dtpDjrq1->date() > dtpDjrq2->date() || dtpCzrq1->date() > dtpCzrq2->date()) {
        Prompter::current().error(ui::kSystemTitle, kStartAfterEnd);
        return;
    }
    // Must be stored before QDialog::accept ends the modal run, because askCondition reads it as
    // soon as the run returns.
    DialogCondition = TransferDialogCondition(chkHasCz->isChecked(), chkNoCz->isChecked(), chkDjrq->isChecked(), dtpDjrq1->date(),
                                              dtpDjrq2->date());
    QDialog::accept();
}

// ---- the window ------------------------------------------------------------------------

TfrmCZDJ::TfrmCZDJ(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCZDJ"));
    setWindowTitle(QStringLiteral("圈存查询"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1240, 720);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split);

    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("请选择人员："), left);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    leftLayout->addWidget(Label1);
    auto* findRow = new QHBoxLayout;
    lblFind = new common::ClickLabel(QStringLiteral("查找"), left);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    lblFind->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    findRow->addWidget(lblFind);
    edtFind = new QLineEdit(left);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    findRow->addWidget(edtFind, 1);
    leftLayout->addLayout(findRow);
    TreeView1 = new CheckTree(left);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    leftLayout->addWidget(TreeView1, 1);
    StatusBar1 = MakeStatusPanel(left, "StatusBar1", QStringLiteral("这里仅显示已发餐卡人员"));
    leftLayout->addWidget(StatusBar1);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    tools->setSpacing(2);
    btnQuery = AddToolButton(right, tools, "btnQuery", QStringLiteral("查询"));
    btnAdd = AddToolButton(right, tools, "btnAdd", QStringLiteral("新增"));
    btnDelete = AddToolButton(right, tools, "btnDelete", QStringLiteral("删除"));
    btnEdit = AddToolButton(right, tools, "btnEdit", QStringLiteral("修改"));
    btnSave = AddToolButton(right, tools, "btnSave", QStringLiteral("保存"));
    btnCancel = AddToolButton(right, tools, "btnCancel", QStringLiteral("取消"));
    btnBmtj = AddToolButton(right, tools, "btnBmtj", QStringLiteral("部门统计"));
    btnSttj = AddToolButton(right, tools, "btnSttj", QStringLiteral("食堂统计"));
    btnRefresh = AddToolButton(right, tools, "btnRefresh", QStringLiteral("刷新"));
    btnImport = AddToolButton(right, tools, "btnImport", QStringLiteral("导入数据"));
    btnExport = AddToolButton(right, tools, "btnExport", QStringLiteral("导出数据"));
    tools->addStretch(1);
    rightLayout->addLayout(tools);

    RS.setObjectName(QStringLiteral("RS"));
    xhbm.setObjectName(QStringLiteral("xhbm"));
    Rep.setObjectName(QStringLiteral("Rep"));
    ADO_bmtj.setObjectName(QStringLiteral("ADO_bmtj"));
    ado_sttj.setObjectName(QStringLiteral("ado_sttj"));

    DBGrid = new ui::DataGrid(right);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    // czmonth arrives here as the full transfer time and is cut to year and month by the format;
    // in the statistics it is already text.
    DBGrid->setColumns({
        GridColumn(QStringLiteral("bm_name"), QStringLiteral("部门"), 120).withFooter(Footer::fixed(QStringLiteral("合 计"))),
        GridColumn(QStringLiteral("gh"), QStringLiteral("工号"), 70),
        GridColumn(QStringLiteral("Name"), QStringLiteral("姓名"), 70),
        GridColumn(QStringLiteral("KH"), QStringLiteral("卡号"), 65),
        common::MoneyColumn(QStringLiteral("Czje"), QStringLiteral("充值金额"), 80, true),
        GridColumn(QStringLiteral("Yxrq"), QStringLiteral("有效日期"), 90).withFormat(QStringLiteral("yyyy-MM-dd")).hidden(),
        GridColumn(QStringLiteral("czmonth"), QStringLiteral("转帐月份"), 85).withFormat(QStringLiteral("yyyy年MM月")),
        GridColumn(QStringLiteral("Djrq"), QStringLiteral("转帐时间"), 140),
        GridColumn(QStringLiteral("HasCZ"), QStringLiteral("是否圈存"), 70)
            .withNames({{db::Value(0), QStringLiteral("未圈存")}, {db::Value(1), QStringLiteral("已圈存")}})
            .withAlignment(Qt::AlignCenter),
        GridColumn(QStringLiteral("Operator"), QStringLiteral("操作人员"), 80).hidden(),
        GridColumn(QStringLiteral("Czrq"), QStringLiteral("圈存时间"), 140),
        GridColumn(QStringLiteral("CzJH"), QStringLiteral("圈存机号"), 70),
        GridColumn(QStringLiteral("bak"), QStringLiteral("备注"), 120).hidden(),
        GridColumn(QStringLiteral("OrderID"), QStringLiteral("订单号"), 150),
    });
    DBGrid->setDataset(&Rep);
    // Blanks the loading columns of rows whose terminal number is 0 or less. Only the displayed
    // text changes; the values in Rep stay as they are.
    DBGrid->setCellHook([this](ui::CellStyle& cell) {
        if (!cell.gridColumn || !loadingColumn(cell.gridColumn->field))
            return;
        // Looked up for each cell because Rep is reopened during the window's life; the tests
        // below cover a missing field and a row past the end.
        const int czjh = Rep.fieldIndex(QStringLiteral("CzJH"));
        if (czjh >= 0 && cell.row < Rep.recordCount() && Rep.valueAt(cell.row, czjh).toInt() <= 0)
            cell.text.clear();
    });

    DBGridEh_bmtj = new ui::DataGrid(right);
    DBGridEh_bmtj->setObjectName(QStringLiteral("DBGridEh_bmtj"));
    DBGridEh_bmtj->setColumns(statisticsColumns(QStringLiteral("bm_bh"), QStringLiteral("部门名称"), false));
    DBGridEh_bmtj->setDataset(&ADO_bmtj);
    // The department number is shown as the path of names above it.
    DBGridEh_bmtj->setCellHook([this](ui::CellStyle& cell) {
        if (cell.gridColumn && cell.gridColumn->field == QLatin1String("bm_bh"))
            cell.text = DepartmentPath(cell.value.toString(), departmentNames_);
    });

    DBGridEh_sttj = new ui::DataGrid(right);
    DBGridEh_sttj->setObjectName(QStringLiteral("DBGridEh_sttj"));
    // No cell hook is needed: the statement already returns the canteen's name in jgmc.
    DBGridEh_sttj->setColumns(statisticsColumns(QStringLiteral("jgmc"), QStringLiteral("食堂名称"), true));
    DBGridEh_sttj->setDataset(&ado_sttj);

    rightLayout->addWidget(DBGrid, 1);
    rightLayout->addWidget(DBGridEh_bmtj, 1);
    rightLayout->addWidget(DBGridEh_sttj, 1);
    auto* bottom = new QHBoxLayout;
    lblRecCount = new QLabel(kCountPrefix() + QLatin1Char('0'), right);
    lblRecCount->setObjectName(QStringLiteral("lblRecCount"));
    bottom->addWidget(lblRecCount, 1);
    btnClose = AddToolButton(right, bottom, "btnClose", QStringLiteral("退出"));
    rightLayout->addLayout(bottom);

    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 1000});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("按名称查询"));
    N2 = PopupMenu1->addAction(QStringLiteral("全部显示"));
    PopupMenu1->addSeparator();
    N3 = PopupMenu1->addAction(QStringLiteral("设计报表"));
    N4 = PopupMenu1->addAction(QStringLiteral("打印"));
    // The first entry names the current column, so its caption is renewed each time just before
    // the menu opens.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TfrmCZDJ::updatePopupCaption);
    connect(N1, &QAction::triggered, this, &TfrmCZDJ::filterByColumn);
    connect(N2, &QAction::triggered, this, &TfrmCZDJ::showAll);
    connect(N3, &QAction::triggered, this, &TfrmCZDJ::designReport);
    connect(N4, &QAction::triggered, this, &TfrmCZDJ::printReport);
    // The menu hangs on the record grid alone, because its actions work on Rep. The position is
    // relative to the viewport, so it is mapped through the viewport and not the grid.
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->exec(DBGrid->viewport()->mapToGlobal(at)); });

    connect(lblFind, &common::ClickLabel::clicked, this, &TfrmCZDJ::find);
    connect(edtFind, &QLineEdit::returnPressed, this, &TfrmCZDJ::find);
    connect(btnQuery, &QPushButton::clicked, this, &TfrmCZDJ::queryRecords);
    connect(btnBmtj, &QPushButton::clicked, this, &TfrmCZDJ::departmentStatistics);
    connect(btnSttj, &QPushButton::clicked, this, &TfrmCZDJ::canteenStatistics);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmCZDJ::refresh);
    // These buttons share one handler that only shows a notice; currentRecordChanged also disables
    // the first five of them, but not btnImport.
    for (QPushButton* b : {btnAdd, btnDelete, btnEdit, btnSave, btnCancel, btnImport})
        connect(b, &QPushButton::clicked, this, &TfrmCZDJ::functionCancelled);
    connect(btnExport, &QPushButton::clicked, this, &TfrmCZDJ::exportData);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(&Rep, &db::Dataset::currentChanged, this, &TfrmCZDJ::currentRecordChanged);

    showGrid(nullptr);
}

TfrmCZDJ::~TfrmCZDJ() = default;

void TfrmCZDJ::setConnection(db::Connection* connection)
{
    // The window keeps the pointer without deleting it, so the connection has to outlive the
    // window. With a null pointer the condition dialog still opens, but no statement is run.
    ADOCon = connection;
    for (db::Dataset* ds : {&RS, &xhbm, &Rep, &ADO_bmtj, &ado_sttj})
        ds->setConnection(connection);
}

void TfrmCZDJ::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and must not load the data again. The flag is set first so that a show event
    // during openWindow cannot start it twice.
    if (!opened_ && !event->spontaneous()) {
        opened_ = true;
        openWindow();
    }
}

void TfrmCZDJ::reportError(const QString& message)
{
    Prompter::current().error(ui::kSystemTitle, message);
}

void TfrmCZDJ::showCount(const db::Dataset& ds)
{
    lblRecCount->setText(kCountPrefix() + QString::number(ds.recordCount()));
}

void TfrmCZDJ::showGrid(ui::DataGrid* statistics)
{
    // Null selects the record grid. Any other argument has to be one of the two statistics grids;
    // passing DBGrid would hide all three.
    DBGrid->setVisible(statistics == nullptr);
    DBGridEh_bmtj->setVisible(statistics == DBGridEh_bmtj);
    DBGridEh_sttj->setVisible(statistics == DBGridEh_sttj);
}

void TfrmCZDJ::currentRecordChanged()
{
    // Whatever the record, the five editing buttons go off and refresh comes on;
    // departmentStatistics and canteenStatistics switch refresh off again after they have opened
    // their own dataset.
    for (QPushButton* b : {btnSave, btnCancel, btnAdd, btnEdit, btnDelete})
        b->setEnabled(false);
    btnRefresh->setEnabled(true);
}

// ---- opening and the person tree -----------------------------------------------------------

void TfrmCZDJ::openWindow()
{
    opened_ = true;
    if (!frmQuery2)
        frmQuery2 = new TfrmQuery2(this);
    showGrid(nullptr);
    // Without a connection the window stays empty, and since opened_ is already set, a later show
    // does not try again.
    if (!ADOCon)
        return;
    // One handler covers all three steps in order: a failure in one skips those after it, shows
    // one message and still ends with the count.
    try {
        xhbm.open(*ADOCon, kDepartmentList);
        departmentNames_.clear();
        const int number = xhbm.requireField(QStringLiteral("bm_bh"));
        const int name = xhbm.requireField(QStringLiteral("bm_name"));
        for (int r = 0; r < xhbm.recordCount(); ++r) {
            const QString key = xhbm.valueAt(r, number).toString().trimmed();
            // The first row wins when a number occurs twice. Keys are trimmed because
            // DepartmentPath looks up prefixes of a trimmed number.
            if (!departmentNames_.contains(key))
                departmentNames_.insert(key, xhbm.valueAt(r, name).toString().trimmed());
        }
        // Gives the grid its fields without rows. It also makes Rep open, so export, print and
        // refresh get past their isOpen tests before the first query; refresh then repeats this
        // empty statement.
        Rep.open(*ADOCon, kNoTransferRecords);
        fillPersonTree();
    } catch (const DbError& e) {
        reportError(e.message());
    }
    showCount(Rep);
}

void TfrmCZDJ::fillPersonTree()
{
    if (!ADOCon)
        return;
    CheckTree::Batch batch(*TreeView1);
    // Errors are not caught here: a DbError passes to openWindow, which reports it.
    RS.open(*ADOCon, kTransferTreeRows);
    const int bmBh = RS.requireField(QStringLiteral("bm_bh"));
    const int bmName = RS.requireField(QStringLiteral("bm_name"));
    const int gh = RS.requireField(QStringLiteral("gh"));
    const int name = RS.requireField(QStringLiteral("name"));
    QVector<TransferTreeRow> rows;
    rows.reserve(RS.recordCount());
    for (int r = 0; r < RS.recordCount(); ++r)
        rows.push_back({RS.valueAt(r, bmBh).toString(), RS.valueAt(r, bmName).toString(), RS.valueAt(r, gh).toString(),
                        RS.valueAt(r, name).toString()});
    // Runs parallel to the node list. A parent's index is always lower than that of its child, so
    // items[node.parent] exists by the time it is needed.
    QVector<QTreeWidgetItem*> items;
    for (const TransferTreeNode& node : TransferTreeNodes(domain::Module().companyName, rows))
        items << batch.addNode(node.parent < 0 ? nullptr : items[node.parent], node.text);
    batch.commit();
}

void TfrmCZDJ::find()
{
    if (!ADOCon)
        return;
    try {
        // Both number and name can match, so several rows may come back; the first one decides
        // which person is selected. No match leaves the selection alone without a message.
        const auto rows = ADOCon->query(FindTransferPerson(edtFind->text()));
        if (!rows->isEmpty())
            TreeView1->selectByKey(rows->valueAt(0, rows->requireField(QStringLiteral("GH"))).toString().trimmed());
    } catch (const DbError& e) {
        reportError(e.message());
    }
}

QString TfrmCZDJ::checkedPersons() const
{
    // Unchecked nodes are passed on too, and the root has to come first: TransferPersonCondition
    // takes the first node for the root. If the list held checked nodes only, the first checked
    // person would count as a checked root and everybody would be selected.
    QVector<TransferPersonNode> nodes;
    TreeView1->forEachNode([&](QTreeWidgetItem* item) {
        nodes.push_back({CheckTree::isChecked(item), item->text(0)});
        return true;
    });
    return TransferPersonCondition(nodes);
}

// ---- query and statistics -------------------------------------------------------------------

QString TfrmCZDJ::askCondition()
{
    if (!frmQuery2)
        frmQuery2 = new TfrmQuery2(this);
    // Cleared first, because cancelling does not touch it and the previous answer would come back.
    // The result is therefore empty both after a cancel and after a confirmed dialog without
    // restrictions; callers go on with their statement in either case.
    frmQuery2->DialogCondition.clear();
    ui::ModalRunner::current().run(*frmQuery2);
    return frmQuery2->DialogCondition;
}

bool TfrmCZDJ::openDataset(db::Dataset& ds, const QString& sql)
{
    ui::WaitCursor wait;
    try {
        // The caller has to make sure that ADOCon is set, since it is dereferenced here without a
        // test.
        ds.open(*ADOCon, sql);
    } catch (const DbError& e) {
        // A failed statement leaves the dataset closed instead of showing older rows. The wait
        // cursor is released before the message, so the operator does not have to answer it under
        // a busy cursor.
        ds.close();
        wait.release();
        showCount(ds);
        reportError(e.message());
        return false;
    }
    showCount(ds);
    return true;
}

void TfrmCZDJ::queryRecords()
{
    ADO_bmtj.close();
    ado_sttj.close();
    showGrid(nullptr);
    PersonCondition = checkedPersons();
    try {
        // A filter left from the previous result would hide rows of the new one. If removing it
        // fails, the error is shown and the query goes on.
        Rep.setFilter(QString());
    } catch (const DbError& e) {
        reportError(e.message());
    }
    if (!frmQuery2)
        frmQuery2 = new TfrmQuery2(this);
    // The statistics leave these boxes disabled in the shared dialog, so they are switched on
    // again here. Both ticked gives no hascz condition, unless the operator unticks one.
    for (QCheckBox* box : {frmQuery2->chkHasCz, frmQuery2->chkNoCz}) {
        box->setChecked(true);
        box->setEnabled(true);
    }
    const QString dialog = askCondition();
    if (PersonCondition.isEmpty())
        PersonCondition = QStringLiteral("1=1");
    if (!ADOCon)
        return;
    // With 1001 checked and only loaded transfers asked for, the condition reads B.GH In('1001')
    // and (hascz=1).
    openDataset(Rep, TransferRecords(PersonCondition, dialog));
    btnRefresh->setEnabled(true);
}

QString TfrmCZDJ::askStatisticsCondition(ui::DataGrid* grid, db::Dataset& ds, bool notLoadedToo)
{
    // The grid is switched before the dialog runs, so it stays on display even if the operator
    // cancels.
    showGrid(grid);
    try {
        ds.setFilter(QString());
    } catch (const DbError& e) {
        reportError(e.message());
    }
    if (!frmQuery2)
        frmQuery2 = new TfrmQuery2(this);
    // The statistics fix which transfers they count; the operator cannot change that.
    frmQuery2->chkHasCz->setChecked(true);
    // False yields (hascz=1) when the dialog is confirmed; true ticks both boxes, which yields no
    // hascz condition, so transfers not loaded are counted too.
    frmQuery2->chkNoCz->setChecked(notLoadedToo);
    frmQuery2->chkHasCz->setEnabled(false);
    frmQuery2->chkNoCz->setEnabled(false);
    return askCondition();
}

void TfrmCZDJ::departmentStatistics()
{
    // only loaded transfers
    const QString dialog = askStatisticsCondition(DBGridEh_bmtj, ADO_bmtj, false);
    if (!ADOCon)
        return;
    // Only the dialog's condition goes in; the persons checked in the tree do not narrow the
    // statistics.
    openDataset(ADO_bmtj, DepartmentStatistics(dialog));
    // Refresh reruns the records, not the statistics, and would put their count under the wrong
    // grid.
    btnRefresh->setEnabled(false);
}

void TfrmCZDJ::canteenStatistics()
{
    const QString dialog = askStatisticsCondition(DBGridEh_sttj, ado_sttj, true);
    if (!ADOCon)
        return;
    bool byStoredName = false;
    try {
        // The table decides the form of the statement: grouping by stName would fail where cyZzcz
        // lacks that column. If the test itself fails, no statistics statement is run, although
        // the grid has already been switched.
        byStoredName = domain::ColumnExists(*ADOCon, kTransferTable, kCanteenNameColumn);
    } catch (const DbError& e) {
        reportError(e.message());
        return;
    } catch (const domain::SilentAbort&) {
        return; // no database kind configured
    }
    openDataset(ado_sttj, CanteenStatistics(dialog, byStoredName));
    btnRefresh->setEnabled(false);
}

void TfrmCZDJ::refresh()
{
    if (!ADOCon || !Rep.isOpen())
        return;
    // Copied before Rep changes, then run again as it was: persons checked since the last query
    // are not taken into account.
    const QString sql = Rep.sql();
    try {
        Rep.setFilter(QString());
    } catch (const DbError& e) {
        reportError(e.message());
    }
    openDataset(Rep, sql);
}

void TfrmCZDJ::functionCancelled()
{
    Prompter::current().information(ui::kSystemTitle, kFunctionCancelled);
}

// ---- filters -------------------------------------------------------------------------------

void TfrmCZDJ::updatePopupCaption()
{
    const int column = DBGrid->currentColumnIndex();
    const QString title = column >= 0 ? DBGrid->gridColumn(column).title : QString();
    N1->setText(QStringLiteral("按[") + title + QStringLiteral("]查询"));
}

void TfrmCZDJ::filterByColumn()
{
    try {
        if (!common::FilterByCurrentColumn(*DBGrid, Rep))
            return;
    } catch (const DbError& e) {
        reportError(e.message());
    }
    showCount(Rep);
}

void TfrmCZDJ::showAll()
{
    try {
        Rep.setFilter(QString());
    } catch (const DbError& e) {
        reportError(e.message());
    }
    if (Rep.isOpen())
        showCount(Rep);
}

// ---- export, print, design ------------------------------------------------------------------

ui::DataGrid* TfrmCZDJ::exportGrid() const
{
    // isHidden reflects what showGrid set, even while the window itself is not on screen, where
    // isVisible would be false for each grid. At most one statistics grid is not hidden, so the
    // order of the two tests does not matter.
    if (!DBGridEh_bmtj->isHidden())
        return DBGridEh_bmtj;
    if (!DBGridEh_sttj->isHidden())
        return DBGridEh_sttj;
    return Rep.isOpen() ? DBGrid : nullptr;
}

void TfrmCZDJ::exportData()
{
    ui::DataGrid* grid = exportGrid();
    if (!grid)
        return;
    const QString name = grid == DBGridEh_bmtj   ? kDepartmentExportName
                         : grid == DBGridEh_sttj ? kCanteenExportName
                                                 : windowTitle();
    common::ExportGridWithMessages(*grid, name);
}

QString TfrmCZDJ::reportPath()
{
    const QString path = common::FindReportTemplate(kTransferReport);
    // An empty result means the message has already been shown, so the callers just stop.
    if (path.isEmpty())
        Prompter::current().error(ui::kSystemTitle, MissingReportMessage(domain::HostFolder() + kTransferReport));
    return path;
}

void TfrmCZDJ::printReport()
{
    // Tested before the template is looked up, so that no message about a missing report appears
    // when there is nothing open to print.
    if (!Rep.isOpen())
        return;
    const QString path = reportPath();
    if (path.isEmpty())
        return;
    common::PreviewReport(this, path, Rep);
}

void TfrmCZDJ::designReport()
{
    const QString path = reportPath();
    // A layout can be designed without data, so a closed Rep is passed as null instead of ending
    // the command.
    if (!path.isEmpty())
        report::showDesigner(path, Rep.isOpen() ? &Rep : nullptr, this);
}
