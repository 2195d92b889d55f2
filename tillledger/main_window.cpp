/*
 * Lets an operator query till transactions and summarise them by terminal, by day, as early-lunch
 * statistics or as transfer records. Checked tree nodes, the dates and the two combo boxes are
 * turned into SQL; details go page by page into Rep, shown in DBGrid, and the terminal summary
 * goes into HZ, shown in DBGrid2, while the other summaries open windows of their own.
 * ShowingDetails picks the pair that filtering, printing and export work on. attachConnection()
 * must come before openWindow(), which fills the trees and the operator lookup. Long steps run
 * inside busy_, which handles events meanwhile, so commands test busy() first and a close waits
 * for the step to stop.
 */
#include "tillledger/main_window.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "common/grid_support.h"
#include "common/localise.h"
#include "common/reports/busy_run.h"
#include "common/reports/export.h"
#include "common/reports/form_parts.h"
#include "common/reports/print.h"
#include "common/reports/results_window.h"
#include "common/wait_dialog.h"
#include "domain/common/dbhelpers.h"
#include "domain/common/errors.h"
#include "domain/ledger/meal_slots.h"
#include "domain/ledger/report_steps.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/db/error.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "tillledger/till_queries.h"
#include "tillledger/till_summaries.h"
#include "tillledger/transfer_queries.h"
#include "tillledger/transfer_window.h"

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

// The status texts are functions and not constants, so they are looked up at each use and not
// while static objects are being initialised.
QString kCountPrefix()
{
    return common::StatusText(common::kRecordCountText);
}
QString kQuerying()
{
    return common::StatusText(common::kQueryingText);
}
QString kSummarising()
{
    return common::StatusText(common::kSummarisingText);
}
const QString kNoResults = QStringLiteral("未发现符合条件的数据！");
const QString kDetailReport = QStringLiteral("Rpt\\CY\\cyFJMX.frf");
const QString kSummaryReport = QStringLiteral("Rpt\\CY\\cyFJHZ.frf");
const QString kSummaryExportName = QStringLiteral("分机汇总");

// The box is created with the splitter as its parent, which is enough for QSplitter to add it as a
// pane. The order of the calls is therefore the order of the panes. The tree belongs to the box
// through Qt's parent ownership.
CheckTree* treeInBox(QWidget* parent, const char* name, const QString& title)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name) + QStringLiteral("Box"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* tree = new CheckTree(box);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setHeaderHidden(true);
    layout->addWidget(tree);
    return tree;
}

QString trimmedText(const db::Dataset& ds, int row, int field)
{
    return ds.valueAt(row, field).toString().trimmed();
}

// Organisations and locations are matched as the server compares codes:
// without regard to case and trailing blanks.
QString codeKey(const QString& code)
{
    // For example "a01 " and "A01" both give "A01". Use the key for comparisons only; the trees
    // and the SQL get the code as it was read.
    return code.trimmed().toUpper();
}

} // namespace

// Builds the widgets, columns and connections without touching the database; reading starts in
// openWindow(). The objects made with new have a Qt parent that deletes them.
Tfrm_TillLedger::Tfrm_TillLedger(QWidget* owner) : QDialog(owner), busy_(std::make_unique<common::BusyRun>(*this))
{
    setObjectName(QStringLiteral("frm_TillLedger"));
    setWindowTitle(QStringLiteral("收支明细查询"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1280, 760);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split);

    auto* trees = new QSplitter(Qt::Vertical, split);
    CCTree = treeInBox(trees, "CCTree", QStringLiteral(" 选择餐次 "));
    JGTree = treeInBox(trees, "JGTree", QStringLiteral(" 选择机构/位置"));
    GlkTree = treeInBox(trees, "GlkTree", QStringLiteral(" 选择操作员 "));
    // The indexes are the order in which the three trees were made above: meal periods,
    // organisations, operators.
    trees->setStretchFactor(0, 2);
    trees->setStretchFactor(1, 5);
    trees->setStretchFactor(2, 3);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);

    auto* toolPanel = new QWidget(right);
    auto* tools = new QHBoxLayout(toolPanel);
    tools->setContentsMargins(0, 0, 0, 0);
    btCel = AddToolButton(right, tools, "btCel", QStringLiteral("查询"));
    btEdit = AddToolButton(right, tools, "btEdit", QStringLiteral("汇总"));
    btRef = AddToolButton(right, tools, "btRef", QStringLiteral("刷新"));
    ToolButton1 = AddToolButton(right, tools, "ToolButton1", QStringLiteral("导出数据"));
    ToolButton7 = AddToolButton(right, tools, "ToolButton7", QStringLiteral("打印"));
    ToolButton8 = AddToolButton(right, tools, "ToolButton8", QStringLiteral("选择栏目"));
    btnGather = AddToolButton(right, tools, "btnGather", QStringLiteral("采集数据"));
    btnGather->hide();
    ToolButton4 = AddToolButton(right, tools, "ToolButton4", QStringLiteral("退出"));
    tools->addStretch(1);
    rightLayout->addWidget(toolPanel);

    auto* filterPanel = new QWidget(right);
    auto* filters = new QHBoxLayout(filterPanel);
    filters->setContentsMargins(0, 0, 0, 0);
    AddLabel(right, filters, "Label1", QStringLiteral("交易日期："));
    bDate = AddDatePicker(right, filters, "bDate");
    AddLabel(right, filters, "Label2", QStringLiteral("-"));
    eDate = AddDatePicker(right, filters, "eDate");
    filters->addSpacing(16);
    AddLabel(right, filters, "Label3", QStringLiteral("查询分类："));
    ComboBox1 = new QComboBox(right);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The index of an item is the category number that goes into the SQL condition, so the items
    // must keep the order of CategoryNames().
    ComboBox1->addItems(CategoryNames());
    ComboBox1->setMaxVisibleItems(CategoryNames().size());
    ComboBox1->setCurrentIndex(0);
    filters->addWidget(ComboBox1);
    filters->addSpacing(16);
    AddLabel(right, filters, "Label4", QStringLiteral("汇总方式："));
    ComboHZ = new QComboBox(right);
    ComboHZ->setObjectName(QStringLiteral("ComboHZ"));
    // summarise() compares the index of these items with kSummaryByTerminal, kSummaryByDate,
    // kEarlyLunches and kTransferRecords, so their order must agree with those constants. An index
    // of -1 means that no summary is chosen.
    ComboHZ->addItems({QStringLiteral("按机号和餐次汇总"), QStringLiteral("按日期综合汇总表"), QStringLiteral("午餐提前消费统计"),
                       QStringLiteral("圈存记录查询统计")});
    ComboHZ->setCurrentIndex(-1);
    filters->addWidget(ComboHZ);
    filters->addStretch(1);
    rightLayout->addWidget(filterPanel);

    DBGrid = new ui::DataGrid(right);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid2 = new ui::DataGrid(right);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    rightLayout->addWidget(DBGrid, 1);
    rightLayout->addWidget(DBGrid2, 1);
    StatusBar2 = MakeStatusPanel(right, "StatusBar2", kCountPrefix() + QLatin1Char('0'));
    rightLayout->addWidget(StatusBar2);

    // Both panes are already children of the splitter. Adding them again moves each to the end,
    // which leaves the trees first and the grids second, as the stretch factors and sizes below
    // expect.
    split->addWidget(trees);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({250, 1030});

    buildDetailColumns();
    buildSummaryColumns();
    Rep.setObjectName(QStringLiteral("Rep"));
    Glk.setObjectName(QStringLiteral("Glk"));
    HZ.setObjectName(QStringLiteral("HZ"));
    // These pairs are fixed. visibleGrid() and visibleDataset() rely on them, so a change here
    // needs the same change there.
    DBGrid->setDataset(&Rep);
    DBGrid2->setDataset(&HZ);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("按名称查询"));
    N2 = PopupMenu1->addAction(QStringLiteral("全部显示"));
    PopupMenu1->addSeparator();
    N3 = PopupMenu1->addAction(QStringLiteral("设计报表"));
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    connect(PopupMenu1, &QMenu::aboutToShow, this, &Tfrm_TillLedger::updatePopupCaption);
    connect(N1, &QAction::triggered, this, &Tfrm_TillLedger::filterByColumn);
    connect(N2, &QAction::triggered, this, &Tfrm_TillLedger::ClearFilters);
    connect(N3, &QAction::triggered, this, &Tfrm_TillLedger::designReport);
    // Both grids share one menu, whose actions work on the visible grid. It stays closed during a
    // busy run, because events are handled between pages and a filter could otherwise change Rep
    // while it is being read. The position of the signal is in viewport coordinates, hence the
    // mapping through viewport().
    for (ui::DataGrid* grid : {DBGrid, DBGrid2}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
            if (!busy_->busy())
                PopupMenu1->exec(grid->viewport()->mapToGlobal(at));
        });
    }
    // busy_ is given the places where commands and choices start: the tool buttons, the filters,
    // the trees and the grid headers. The popup menu is not among them and tests busy() itself.
    busy_->setCommands({toolPanel, filterPanel, trees, DBGrid->horizontalHeader(), DBGrid2->horizontalHeader()});
    busy_->setStatusLine(StatusBar2);

    connect(btCel, &QPushButton::clicked, this, &Tfrm_TillLedger::query);
    connect(btRef, &QPushButton::clicked, this, &Tfrm_TillLedger::refresh);
    connect(btEdit, &QPushButton::clicked, this, &Tfrm_TillLedger::summarise);
    connect(ToolButton1, &QPushButton::clicked, this, &Tfrm_TillLedger::exportData);
    connect(ToolButton7, &QPushButton::clicked, this, &Tfrm_TillLedger::printReport);
    connect(ToolButton8, &QPushButton::clicked, this, &Tfrm_TillLedger::chooseColumns);
    connect(ToolButton4, &QPushButton::clicked, this, &QDialog::close);

    // This comes last, since it sets grids, buttons and combo boxes that must exist by then.
    SetDetailMode(true);
}

// Defined here, where BusyRun is a complete type, as deleting it through the unique_ptr requires.
Tfrm_TillLedger::~Tfrm_TillLedger() = default;

bool Tfrm_TillLedger::isBusy() const
{
    return busy_->busy();
}

// Nothing here deletes the connection, so it must outlive its use by the window. Without one,
// openWindow(), refresh(), summarise() and chooseColumns() return without doing anything, and
// query() only empties the grid.
void Tfrm_TillLedger::attachConnection(db::Connection* connection)
{
    ADOCon = connection;
    busy_->setConnection(connection);
    Rep.setConnection(connection);
    Glk.setConnection(connection);
    HZ.setConnection(connection);
}

// Titles are sort buttons unless noTitleButton() is called. The Operator column is not read from
// the row by its own name: the row's czy is looked up in Glk under kh and the name found there is
// shown, so Glk has to be open before names can appear.
void Tfrm_TillLedger::buildDetailColumns()
{
    const auto sortable = [](const char* field, const QString& title, int width) {
        return GridColumn(QString::fromLatin1(field), title, width);
    };
    QVector<GridColumn> columns{
        GridColumn(QStringLiteral("JGName"), QStringLiteral("所属机构"), 90)
            .withFooter(Footer::fixed(QStringLiteral("合计"), Qt::red, Qt::AlignCenter))
            .noTitleButton(),
        GridColumn(QStringLiteral("QYName"), QStringLiteral("设备位置"), 80).noTitleButton(),
        sortable("CCName", QStringLiteral("餐次"), 50),
        sortable("jh", QStringLiteral("机号"), 50),
        sortable("gh", QStringLiteral("人员编号"), 65),
        sortable("Name", QStringLiteral("姓名"), 55),
        sortable("kh", QStringLiteral("卡号"), 55),
        sortable("bm_name", QStringLiteral("部门"), 80),
        sortable("rq", QStringLiteral("交易日期"), 115).withFormat(QStringLiteral("yyyy-MM-dd HH:mm")),
        sortable("jylx", QStringLiteral("交易类型"), 70),
        common::MoneyColumn(QStringLiteral("je"), QStringLiteral("交易金额"), 70, true),
        common::MoneyColumn(QStringLiteral("ye"), QStringLiteral("余额"), 70, false),
        common::MoneyColumn(QStringLiteral("ssje"), QStringLiteral("实收金额"), 70, true),
        common::MoneyColumn(QStringLiteral("zsje"), QStringLiteral("赠送金额"), 70, true),
        common::MoneyColumn(QStringLiteral("stje"), QStringLiteral("实退金额"), 70, true),
        common::MoneyColumn(QStringLiteral("zjje"), QStringLiteral("扣折旧费"), 70, true),
        common::MoneyColumn(QStringLiteral("yj"), QStringLiteral("押金"), 70, true),
        common::MoneyColumn(QStringLiteral("sxf"), QStringLiteral("手续费"), 70, true),
        GridColumn(QStringLiteral("Operator"), QStringLiteral("操作员"), 60)
            .lookupIn(QStringLiteral("czy"), Glk, QStringLiteral("kh"), QStringLiteral("name"))
            .noTitleButton(),
        sortable("lsh", QStringLiteral("流水号"), 50),
        sortable("bc", QStringLiteral("餐次名称"), 70).withNames(common::MealSlotValueNames()),
        sortable("bak", QStringLiteral("备注"), 110),
    };
    DBGrid->setColumns(std::move(columns));
    DBGrid->setFooterVisible(true);
    // The remark of a meal order is its meal's day and meal; zero values
    // of every column show as empty cells.
    DBGrid->setCellHook([this, zero = ui::zeroCellsEmpty()](ui::CellStyle& cell) {
        // The three field positions are -1 until the first page of a query is in, and again after
        // Rep is closed. Until then the raw remark is left alone. They are kept in members because
        // the hook runs for single cells and should not search fields by name each time.
        if (cell.gridColumn && cell.gridColumn->field == QLatin1String("bak") && typeField_ >= 0) {
            cell.text = domain::MealOrderRemark(static_cast<int>(Rep.valueAt(cell.row, typeField_).toInt()),
                                                static_cast<int>(Rep.valueAt(cell.row, bcField_).toInt()),
                                                Rep.valueAt(cell.row, rqField_).toDateTime());
            // The value is replaced together with the text, so that both say the same when the
            // zero rule looks at the cell next.
            cell.value = db::Value(cell.text);
        }
        zero(cell);
    });
}

void Tfrm_TillLedger::buildSummaryColumns()
{
    // The footers add up the rows shown, filtered or not; the summary's own
    // total row is not added again.
    const auto amount = [](const char* field, const QString& title) {
        GridColumn c = common::MoneyColumn(QString::fromLatin1(field), title, 75, true);
        // With rows of 10 and 20 and a total row of 30, the footer shows 30 and not 60. The total
        // row is known by its label in jg_bm.
        c.footer.skippingRowsWith(QStringLiteral("jg_bm"), kSummaryTotalLabel);
        return c;
    };
    const auto count = [](const char* field, const QString& title) {
        return GridColumn(QString::fromLatin1(field), title, 65).withAlignment(Qt::AlignCenter);
    };
    DBGrid2->setColumns({
        GridColumn(QStringLiteral("jg_bm"), QStringLiteral("机构"), 110)
            .withFooter(Footer::fixed(QStringLiteral("总计"), Qt::red)),
        GridColumn(QStringLiteral("wz_gh"), QStringLiteral("位置"), 90),
        GridColumn(QStringLiteral("jh_kh"), QStringLiteral("机号"), 60),
        amount("zcje", QStringLiteral("早餐金额")),
        count("zccs", QStringLiteral("早餐次数")),
        amount("wcje", QStringLiteral("午餐金额")),
        count("wccs", QStringLiteral("午餐次数")),
        amount("wanJE", QStringLiteral("晚餐金额")),
        count("wanCS", QStringLiteral("晚餐次数")),
        amount("yxje", QStringLiteral("夜宵金额")),
        count("yxcs", QStringLiteral("夜宵次数")),
        amount("hzje", QStringLiteral("小计(金额)")),
        count("hzcs", QStringLiteral("小计(次数)")),
    });
    DBGrid2->setFooterVisible(true);
}

void Tfrm_TillLedger::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The opening steps run once the window is on the screen, so that it
    // paints their progress; a window closed before then skips them.
    if (!opened_ && !event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (!opened_ && isVisible())
                openWindow();
        });
}

QString Tfrm_TillLedger::operatorNumber() const
{
    return domain::Module().operatorValues.OperatorNumber;
}

// Runs the opening steps in a fixed order: bookkeeping and column changes, the operator lookup,
// the dates, the saved grid layout, the trees, and then consolidation with type correction. A
// database error in one step skips the rest and is reported. opened_ is set before the steps, so a
// failed opening is not repeated at the next show.
void Tfrm_TillLedger::openWindow()
{
    if (!ADOCon || busy_->busy())
        return;
    opened_ = true;
    // The status line shows the steps' progress, then the empty grid's count.
    const auto count = qScopeGuard([this] { showCount(Rep); });
    try {
        busy_->run([&] {
            busy_->showProgress(common::StatusText(common::kConsolidatingText));
            domain::LogReplayBookkeeping(*ADOCon, domain::ConfigPath());
            for (const QString& sql : kWidenSummaryColumns)
                ADOCon->execute(sql);
            Glk.open(*ADOCon, kOperatorLookup);

            ShowingDetails = true;
            const QDate today = Clock::current().now().date();
            // The range starts as the whole current month: on 15 February 2024 it runs from the
            // 1st to the 29th.
            bDate->setDate(QDate(today.year(), today.month(), 1));
            eDate->setDate(domain::MonthEnd(today.year(), today.month()));

            // The layout now comes from the operator's saved table, so there is nothing to write
            // back. done() saves the layout only while this flag is set.
            LayoutChanged = false;
            common::DataGridLayout layout(*DBGrid);
            domain::ApplyGridLayout(*ADOCon, layout, LayoutTable(operatorNumber()));

            fillOperatorTree();
            fillMealPeriodTree();
            fillOrganisationTree();
            // Pending events are handled here so that the filled trees can be painted before the
            // consolidation starts.
            busy_->pump();

            domain::ConsolidateOrThrow(*ADOCon, busy_->consolidationProgress());
            domain::TypeCorrectionPass(*ADOCon);
        });
    } catch (const DbError& e) {
        reportError(e.message());
    }
}

// ---- trees ------------------------------------------------------------------------

void Tfrm_TillLedger::fillOperatorTree()
{
    const auto rows = ADOCon->query(kOperatorRows);
    const int kh = rows->requireField(QStringLiteral("KH"));
    const int name = rows->requireField(QStringLiteral("Name"));
    CheckTree::Batch batch(*GlkTree);
    QTreeWidgetItem* root = batch.addNode(nullptr, common::Tm(kOperatorRoot));
    for (int r = 0; r < rows->recordCount(); ++r) {
        const QString code = trimmedText(*rows, r, kh);
        batch.addNode(root, OperatorText(code, trimmedText(*rows, r, name)))->setData(0, CodeRole, code);
    }
    batch.commit();
}

// Works as fillOperatorTree() does, with xh as the stored code; the times are used for the text
// alone.
void Tfrm_TillLedger::fillMealPeriodTree()
{
    const auto rows = ADOCon->query(kMealPeriodRows);
    const int xh = rows->requireField(QStringLiteral("xh"));
    const int name = rows->requireField(QStringLiteral("CCName"));
    const int begin = rows->requireField(QStringLiteral("BeginTime"));
    const int end = rows->requireField(QStringLiteral("EndTime"));
    CheckTree::Batch batch(*CCTree);
    QTreeWidgetItem* root = batch.addNode(nullptr, common::Tm(kMealPeriodRoot));
    for (int r = 0; r < rows->recordCount(); ++r) {
        const QString code = trimmedText(*rows, r, xh);
        const QString text =
            MealPeriodText(code, trimmedText(*rows, r, name), trimmedText(*rows, r, begin), trimmedText(*rows, r, end));
        batch.addNode(root, text)->setData(0, CodeRole, code);
    }
    batch.commit();
}

// Builds the tree in memory as organisation, location and terminal, then copies it into the
// widget. There is one query for each organisation kept and one for each location kept, so the
// cost grows with their number.
void Tfrm_TillLedger::fillOrganisationTree()
{
    // Every statement runs before the tree is touched, so a failure leaves
    // the tree as it was.
    QSet<QString> organisationsWithTerminals;
    QSet<QString> locationsWithTerminals;
    {
        const auto joined = ADOCon->query(kOrganisationTerminals);
        const int jgbh = joined->requireField(QStringLiteral("Jgbh"));
        const int qyno = joined->requireField(QStringLiteral("QYNO"));
        for (int r = 0; r < joined->recordCount(); ++r) {
            // The two sets come from one joined query and let the loops below skip organisations
            // and locations without a terminal, which also saves the queries for them. Keys are
            // compared in the form codeKey() gives.
            organisationsWithTerminals.insert(codeKey(trimmedText(*joined, r, jgbh)));
            locationsWithTerminals.insert(codeKey(trimmedText(*joined, r, qyno)));
        }
    }
    struct Node {
        QString text;
        QString code; // terminals only
        QVector<Node> children;
    };
    QVector<Node> organisations;
    const auto orgRows = ADOCon->query(kOrganisationRows);
    const int jgbh = orgRows->requireField(QStringLiteral("jgbh"));
    const int jgname = orgRows->requireField(QStringLiteral("jgname"));
    for (int o = 0; o < orgRows->recordCount(); ++o) {
        const QString org = trimmedText(*orgRows, o, jgbh);
        if (!organisationsWithTerminals.contains(codeKey(org)))
            continue;
        Node orgNode{OrganisationText(org, trimmedText(*orgRows, o, jgname)), QString(), {}};
        const auto locRows = ADOCon->query(LocationRows(org));
        const int qyno = locRows->requireField(QStringLiteral("QYNO"));
        const int qyname = locRows->requireField(QStringLiteral("QYName"));
        for (int l = 0; l < locRows->recordCount(); ++l) {
            const QString loc = trimmedText(*locRows, l, qyno);
            if (!locationsWithTerminals.contains(codeKey(loc)))
                continue;
            Node locNode{LocationText(loc, trimmedText(*locRows, l, qyname)), QString(), {}};
            const auto devRows = ADOCon->query(TerminalRows(loc));
            const int jh = devRows->requireField(QStringLiteral("jh"));
            const int deviceNo = devRows->requireField(QStringLiteral("DeviceNO"));
            const int devType = devRows->requireField(QStringLiteral("DevType"));
            for (int d = 0; d < devRows->recordCount(); ++d) {
                const QString type = trimmedText(*devRows, d, devType);
                // The code is made from the number and the device type. The same string is shown
                // in the text and stored for the SQL condition, so what the operator reads is what
                // is selected.
                const QString code = TerminalCode(trimmedText(*devRows, d, jh), type);
                locNode.children.push_back({TerminalText(code, type, trimmedText(*devRows, d, deviceNo)), code, {}});
            }
            orgNode.children.push_back(std::move(locNode));
        }
        organisations.push_back(std::move(orgNode));
    }

    CheckTree::Batch batch(*JGTree);
    QTreeWidgetItem* root = batch.addNode(nullptr, common::Tm(kOrganisationRoot));
    QList<QTreeWidgetItem*> organisationNodes;
    for (const Node& org : organisations) {
        QTreeWidgetItem* orgItem = batch.addNode(root, org.text);
        organisationNodes << orgItem;
        for (const Node& loc : org.children) {
            QTreeWidgetItem* locItem = batch.addNode(orgItem, loc.text);
            // Only terminals carry a code. Checking an organisation or a location counts through
            // the terminals below it.
            for (const Node& terminal : loc.children)
                batch.addNode(locItem, terminal.text)->setData(0, CodeRole, terminal.code);
        }
    }
    batch.commit();
    // QTreeWidgetItem::setExpanded() has no effect on an item that is not yet in a tree, so this
    // has to follow the commit.
    for (QTreeWidgetItem* item : organisationNodes)
        item->setExpanded(true);
}

// Collects the nodes in the order of the walk, branches included, with a flag that says whether a
// code is stored. The decision what this means as SQL is left to the free function.
QString Tfrm_TillLedger::CheckedCodes(const CheckTree& tree) const
{
    QVector<TreeNodeCode> nodes;
    tree.forEachNode([&](QTreeWidgetItem* item) {
        const QVariant code = item->data(0, CodeRole);
        nodes.push_back({CheckTree::isChecked(item), code.isValid(), code.toString()});
        return true;
    });
    // The namespace is needed: without it the name would find this method, which takes a tree and
    // not a list.
    return tillledger::CheckedCodes(nodes);
}

// The arguments go in the order operators, meal periods, terminals, category. The category is -1
// in summary mode, because SetDetailMode(false) clears ComboBox1.
QString Tfrm_TillLedger::SelectionCondition() const
{
    return tillledger::SelectionCondition(CheckedCodes(*GlkTree), CheckedCodes(*CCTree), CheckedCodes(*JGTree),
                                          ComboBox1->currentIndex());
}

// ---- modes, filters ------------------------------------------------------------------

void Tfrm_TillLedger::SetDetailMode(bool details)
{
    ShowingDetails = details;
    DBGrid->setVisible(details);
    DBGrid2->setVisible(!details);
    ToolButton8->setEnabled(details);
    btRef->setEnabled(details);
    if (details)
        ComboHZ->setCurrentIndex(-1);
    else
        ComboBox1->setCurrentIndex(-1);
}

ui::DataGrid* Tfrm_TillLedger::visibleGrid() const
{
    return ShowingDetails ? DBGrid : DBGrid2;
}

db::Dataset& Tfrm_TillLedger::visibleDataset()
{
    return ShowingDetails ? Rep : HZ;
}

void Tfrm_TillLedger::showCount(const db::Dataset& ds)
{
    StatusBar2->setText(kCountPrefix() + QString::number(ds.recordCount()));
}

// Clears both datasets and not only the visible one, since query() and summarise() call this
// before the mode may change and a filter left on the hidden grid would still apply when it
// returns. The count is renewed only when a result is open.
void Tfrm_TillLedger::ClearFilters()
{
    try {
        Rep.setFilter(QString());
        HZ.setFilter(QString());
    } catch (const DbError& e) {
        reportError(e.message());
    }
    if (visibleDataset().isOpen())
        showCount(visibleDataset());
}

// The caption is made anew each time the menu opens, as the current column may have changed.
// Without a current column the brackets are empty.
void Tfrm_TillLedger::updatePopupCaption()
{
    const ui::DataGrid* grid = visibleGrid();
    const int column = grid->currentColumnIndex();
    const QString title = column >= 0 ? grid->gridColumn(column).title : QString();
    N1->setText(common::Tx("frm_TillLedger", "FieldQuery", "按[%1]查询").arg(title));
}

void Tfrm_TillLedger::filterByColumn()
{
    db::Dataset& ds = visibleDataset();
    try {
        if (!common::FilterByCurrentColumn(*visibleGrid(), ds))
            return;
    } catch (const DbError& e) {
        reportError(e.message());
    }
    // This is also reached after a database error, so the count agrees with the rows in the
    // dataset whether the filter was set or not.
    showCount(ds);
}

// ---- query and refresh ---------------------------------------------------------------

void Tfrm_TillLedger::query()
{
    if (!busy_->busy())
        readDetails();
}

// Empties the grid first and then reads, so a failed or stopped query never leaves rows of an
// earlier one. It may run inside another busy run, as it does for refresh().
void Tfrm_TillLedger::readDetails()
{
    ClearFilters();
    SetDetailMode(true);
    Rep.close();
    // The positions belong to the result just closed; the cell hook must not use them on the next
    // one.
    typeField_ = bcField_ = rqField_ = -1;
    if (!ADOCon)
        return;
    // The statement is built before the run starts, so changes made to the controls while events
    // are handled cannot affect a query in progress.
    const QString sql = DetailStatement(bDate->date(), eDate->date(), ComboBox1->currentIndex(), SelectionCondition());
    // The grid shows the first rows at once and the rest as they are read;
    // pending events are handled between pages.
    try {
        busy_->run([&] {
            busy_->showProgress(kQuerying());
            try {
                Rep.openInPages(*ADOCon, sql, {}, common::kFetchPageRows, [&](int rows) {
                    StatusBar2->setText(kCountPrefix() + QString::number(rows));
                    // This is the first page. The field positions are looked up once here, and
                    // pumpNow() brings the first rows to the screen without delay; later pages use
                    // pump().
                    if (typeField_ < 0) {
                        typeField_ = Rep.requireField(QStringLiteral("type"));
                        bcField_ = Rep.requireField(QStringLiteral("bc"));
                        rqField_ = Rep.requireField(QStringLiteral("rq"));
                        busy_->pumpNow();
                    } else {
                        busy_->pump();
                    }
                    // Returning false ends the reading after this page, which is how a close stops
                    // a long query. The rows read so far stay in Rep.
                    return !busy_->stopRequested();
                });
            } catch (const db::StatementStopped&) {
                // Stopped inside the statement for a close: the rows read stay.
                if (!busy_->stopRequested())
                    throw;
            }
        });
    } catch (const DbError& e) {
        // A result that broke off is thrown away, as a partial list could be taken for a complete
        // one. The count is set before the message, so the status line is right while the message
        // is open.
        Rep.close();
        typeField_ = bcField_ = rqField_ = -1;
        showCount(Rep);
        reportError(e.message());
        return;
    }
    showCount(Rep);
}

// Consolidates again and then repeats the detail query with the present choices. The outer run
// covers both steps, so no command can start between them.
void Tfrm_TillLedger::refresh()
{
    if (!ADOCon || busy_->busy())
        return;
    busy_->run([this] {
        Rep.close();
        typeField_ = bcField_ = rqField_ = -1;
        try {
            busy_->showProgress(common::StatusText(common::kConsolidatingText));
            domain::ConsolidateOrThrow(*ADOCon, busy_->consolidationProgress());
        } catch (const DbError& e) {
            // The error is caught inside the run, so the details are still read from what has been
            // consolidated so far.
            reportError(e.message());
        }
        readDetails();
    });
}

// ---- summaries ---------------------------------------------------------------------------

void Tfrm_TillLedger::summarise()
{
    if (!ADOCon || busy_->busy())
        return;
    ClearFilters();
    // The choice is read once and passed on, because switching the mode may change the combo
    // boxes.
    const int index = ComboHZ->currentIndex();
    if (index < 0) {
        Prompter::current().information(ui::kSystemTitle, kNoSummaryChosen);
        return;
    }
    try {
        // Fixed meal prices are applied before each kind of summary, the transfer records
        // included; if this fails, no summary is started.
        ApplyFixedMealPrices(*ADOCon);
        if (index == kTransferRecords)
            showTransferRecords();
        else if (index == kSummaryByTerminal)
            summaryByTerminal();
        else
            showSummaryResults(index);
    } catch (const DbError& e) {
        // The status line may still show the progress text of the step that failed, so the count
        // is put back before the message.
        showCount(visibleDataset());
        reportError(e.message());
    } catch (const domain::SilentAbort&) {
        // No database kind configured: the summary ends without a message.
    }
}

// Handles the summaries that open a results window. The callback builds the figures in the
// database and then opens them in that window's dataset, not in HZ. This window keeps its grid and
// mode.
void Tfrm_TillLedger::showSummaryResults(int index)
{
    // The progress was shown in this window's status line, so its own count must return on each
    // way out, exceptions included.
    const auto restore = qScopeGuard([this] { showCount(visibleDataset()); });
    QString refusal;
    const common::ResultsOutcome outcome = common::ShowResults(
        this, *ADOCon, ComboHZ->currentText(), bDate->date(), eDate->date(), index == kEarlyLunches,
        [&](common::TfrmRepEX& results) {
            busy_->run([&] {
                busy_->showProgress(kSummarising());
                const bool byDate = index == kSummaryByDate;
                // Only the summary by date reports single days; its status line then reads like
                // the summarising text followed by 2024-03-05.
                const auto dayDone = [this](const QDate& day) {
                    busy_->showProgress(kSummarising() + QLatin1Char(' ') + day.toString(QStringLiteral("yyyy-MM-dd")));
                };
                refusal = byDate ? BuildSummaryByDate(*ADOCon, bDate->date(), eDate->date(), dayDone)
                                 : BuildEarlyLunchStatistics(*ADOCon, bDate->date(), eDate->date());
                // A window closed meanwhile shows no results.
                if (refusal.isEmpty() && !busy_->stopRequested())
                    results.Rep.open(*ADOCon, byDate ? kByDayShown : kEarlyLunchesShown);
            });
        });
    // The refusal is tested first. A refused build leaves the results dataset unopened, and the
    // message that nothing was found would hide the real reason.
    if (!refusal.isEmpty())
        Prompter::current().information(ui::kSystemTitle, refusal);
    else if (outcome == common::ResultsOutcome::Empty)
        Prompter::current().information(ui::kSystemTitle, kNoResults);
}

void Tfrm_TillLedger::showTransferRecords()
{
    // The update below works on the transfer records, so the table has to be there first. Without
    // it the operator gets a message and no window opens.
    if (!domain::TableExists(*ADOCon, kTransferTable)) {
        Prompter::current().information(ui::kSystemTitle, kNoTransferData);
        return;
    }
    ADOCon->execute(kRefreshTransferStaffNumbers);
    std::unique_ptr<TfrmCZDJ> transfers;
    {
        // The wait cursor while the window is made; it is gone once the
        // window shows (its own steps show it while they run).
        ui::WaitCursor wait;
        transfers = std::make_unique<TfrmCZDJ>(this);
        transfers->setConnection(ADOCon);
    }
    // This returns when the transfer window is closed; the unique_ptr deletes the window
    // afterwards.
    ui::ModalRunner::current().run(*transfers);
}

// Checks first that no terminal is unregistered. If one is, its number is named and the method
// returns before the mode changes, so the grid shown so far stays as it was.
void Tfrm_TillLedger::summaryByTerminal()
{
    const QStringList numbers = UnregisteredTerminals(*ADOCon);
    if (!numbers.isEmpty()) {
        Prompter::current().error(ui::kSystemTitle, UnregisteredTerminalsMessage(numbers));
        return;
    }
    // This also sets ComboBox1 to -1, and it comes before SelectionCondition() is called below.
    // The summary is therefore limited by the trees and the dates, but not by the category chosen
    // for the details.
    SetDetailMode(false);
    busy_->run([&] {
        busy_->showProgress(kSummarising());
        // The figures are read before HZ is closed, so a failing statement leaves the earlier
        // summary in place.
        const auto result =
            ADOCon->query(TerminalSummaryStatement(TerminalSummaryCondition(SelectionCondition(), bDate->date(), eDate->date())));
        HZ.close();
        // HZ is opened with a statement that gives it its columns, and FillTerminalSummary() then
        // writes the rows into it from the query result. Batch mode is set before the opening, and
        // first() puts the cursor back on the first row after the filling.
        HZ.setBatchMode(true);
        HZ.open(*ADOCon, kSummaryShape);
        FillTerminalSummary(*result, HZ);
        HZ.first();
    });
    // HZ also holds the summary's own total row, so the number comes from TerminalSummaryCount()
    // and not from the plain record count. It replaces the progress text.
    StatusBar2->setText(kCountPrefix() + QString::number(TerminalSummaryCount(HZ)));
}

// ---- export, print, design, columns --------------------------------------------------------

void Tfrm_TillLedger::exportData()
{
    // Details are exported under the window title, so a changed title changes the name given to
    // the export as well.
    common::ExportGridWithMessages(*visibleGrid(), ShowingDetails ? windowTitle() : kSummaryExportName);
}

QString Tfrm_TillLedger::reportFile() const
{
    return ShowingDetails ? kDetailReport : kSummaryReport;
}

void Tfrm_TillLedger::printReport()
{
    db::Dataset& ds = visibleDataset();
    if (!ds.isOpen())
        return;
    common::PrintReport(this, reportFile(), ds, bDate->date(), eDate->date());
}

void Tfrm_TillLedger::designReport()
{
    db::Dataset& ds = visibleDataset();
    // A report can be designed without data: an unopened dataset is passed as null. printReport(),
    // in contrast, does nothing until there is a result.
    common::DesignReport(this, reportFile(), ds.isOpen() ? &ds : nullptr);
}

void Tfrm_TillLedger::chooseColumns()
{
    if (!ADOCon)
        return;
    // The flag stays set after a confirmed choice, and done() then writes the grid's layout to the
    // operator's table on closing.
    LayoutChanged = true;
    try {
        if (common::ChooseColumns(*ADOCon, LayoutRows(operatorNumber()))) {
            // The choice was made on the stored layout rows, so the grid has to load them again
            // before the change can be seen.
            common::DataGridLayout layout(*DBGrid);
            domain::ApplyGridLayout(*ADOCon, layout, LayoutTable(operatorNumber()));
        } else {
            LayoutChanged = false;
        }
    } catch (const DbError& e) {
        reportError(e.message());
    }
}

// ---- closing ------------------------------------------------------------------------------

void Tfrm_TillLedger::done(int result)
{
    // A query in progress stops at its next page; the window closes after.
    if (busy_->deferClose())
        return;
    // An error message shown below handles events and could bring a second close. The flag keeps
    // the layout from being saved twice.
    if (!closing_) {
        closing_ = true;
        if (LayoutChanged && ADOCon) {
            try {
                const common::DataGridLayout layout(*DBGrid);
                domain::SaveGridLayout(*ADOCon, layout, LayoutTable(operatorNumber()));
            } catch (const DbError& e) {
                // A failure to save is reported but does not keep the window open.
                reportError(e.message());
            }
        }
        if (common::ExistingWaitDialog())
            common::FreeWaitDialog();
    }
    QDialog::done(result);
}

void Tfrm_TillLedger::reportError(const QString& message)
{
    // A step stopped for a close has nothing to report: the window closes.
    if (busy_->busy() && busy_->stopRequested())
        return;
    Prompter::current().error(ui::kSystemTitle, message);
}
