/*
 * Runs the transaction window: one detail list, three summaries and an anomaly list, each in a
 * grid of its own, of which one is in view. The view mode ties grid, dataset, print template and
 * export name together by number, and SetViewMode switches between them. Queries and summaries
 * take their persons, dates and category from the controls at the moment they start, work inside
 * busyStep and finish by showing a record count or reporting the error. The daily and department
 * meal summaries and the meal-order summary open windows of their own and leave the mode alone. A
 * connection has to be attached and doShow run first, since doShow prepares the schema and the
 * operator list that later steps use.
 */
#include "txnledger/main_window.h"

#include "common/localise.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "common/grid_support.h"
#include "common/reports/print.h"
#include "common/reports/results_window.h"
#include "domain/common/dbhelpers.h"
#include "domain/ledger/consolidation.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/db/error.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "txnledger/corrections.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/meal_order_window.h"
#include "txnledger/refund_dialog.h"
#include "txnledger/txn_queries.h"
#include "txnledger/txn_summaries.h"

using namespace canteen;
using namespace canteen::txnledger;
using ui::Footer;
using ui::GridColumn;

namespace {

// A function and not a constant, so the text is fetched anew at each use.
QString kSummarising()
{
    return common::StatusText(common::kSummarisingText);
}
// The marker file in the host's folder that closes the person balance
// summary with consumption per terminal usage.
const QString kUsageMarker = QStringLiteral("tk2.frf");

// The detail of leavers prints through a template of its own when the site has one.
const QString kLeaversReport = QStringLiteral("Rpt\\CY\\cyRSTKMX.frf");
// printChoice compares this with the item text in Categories(), not with the text shown in the
// box, so both must stay identical whatever language is displayed.
const QString kLeavers = QStringLiteral("离职销户");

// The proposed export names of view modes 1 to 4 (mode 0: the caption).
const QStringList& exportNames()
{
    // The empty first entry keeps the list index equal to the view mode: mode 2 gives the
    // department name without any offset.
    static const QStringList names = {QString(), QStringLiteral("分人员汇总"), QStringLiteral("分部门汇总"),
                                      QStringLiteral("个人消费汇总"), QStringLiteral("报餐异常")};
    // Rebuilt on each call so that the names pass through Tm again. The returned reference points
    // at this one list, which the next call clears; a caller that keeps a name has to copy it, as
    // doExport does through value().
    static QStringList shown;
    shown.clear();
    for (const QString& n : names)
        shown << common::Tm(n);
    return shown;
}

// The grid belongs to its parent, which deletes it. It starts hidden because SetViewMode decides
// which grid is seen.
ui::DataGrid* hiddenGrid(QWidget* parent, const char* name)
{
    auto* g = new ui::DataGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->hide();
    return g;
}

} // namespace

// Sets up the controls, grids and menu without touching the database; the datasets get their
// connection later in attachConnection, and the queries start with doShow.
Tfrm_TxnLedger::Tfrm_TxnLedger(QWidget* owner) : TfrmRep(owner)
{
    setObjectName(QStringLiteral("frm_TxnLedger"));
    setWindowTitle(QStringLiteral("消费明细"));
    Label1->setText(QStringLiteral("交易日期："));
    Label4->setText(QStringLiteral("汇总方式："));
    btnGather->hide();

    // The progress bar of the summaries runs along the bottom of the range panel.
    p = new QProgressBar(rangePanel());
    p->setObjectName(QStringLiteral("p"));
    p->setTextVisible(false);
    p->setMaximumHeight(4);
    p->setValue(0);
    p->hide();
    if (auto* panel = qobject_cast<QBoxLayout*>(rangePanel()->layout()))
        panel->addWidget(p);

    // The categories in the language of the module; the statements go by their index.
    for (int i = 0; i < Categories().size(); ++i)
        ComboBox1->addItem(common::Tx("frm_TxnLedger", QByteArray("Category" + QByteArray::number(i)).constData(),
                                      Categories().at(i).item.toUtf8().constData()));
    ComboBox1->setMaxVisibleItems(11);
    ComboBox2->addItems(SummaryKinds());
    ComboBox2->setMaxVisibleItems(5);

    buildDetailGrid();
    DBGrid2 = hiddenGrid(this, "DBGrid2");
    DBGrid3 = hiddenGrid(this, "DBGrid3");
    DBGrid4 = hiddenGrid(this, "DBGrid4");
    DBGrid5 = hiddenGrid(this, "DBGrid5");
    // These pairs are what datasetOf relies on: it asks the grid for its dataset, so mode 1 leads
    // to HZ, 2 to BMHZ, 3 to RSHZ and 4 to RSBC.
    DBGrid2->setDataset(&HZ);
    DBGrid3->setDataset(&BMHZ);
    DBGrid4->setDataset(&RSHZ);
    DBGrid5->setDataset(&RSBC);
    // The grids share one layout, and with four of the five hidden the visible one takes the whole
    // result area.
    for (ui::DataGrid* g : {DBGrid2, DBGrid3, DBGrid4, DBGrid5})
        resultLayout()->addWidget(g);
    buildSummaryGrids();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("按名称查询"), this, [this] { doFieldQuery(); });
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(QStringLiteral("全部显示"), this, [this] { ClearFilters(); });
    N2->setObjectName(QStringLiteral("N2"));
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("扣错退款"), this, [this] { doRefundCorrection(); })
        ->setObjectName(QStringLiteral("N3"));
    PopupMenu1->addSeparator();
    // The meal-order type correction has no action.
    QAction* typeCorrection = PopupMenu1->addAction(QStringLiteral("报餐类型纠错"));
    typeCorrection->setObjectName(QStringLiteral("N4"));
    // Disabled, as nothing is connected to it.
    typeCorrection->setEnabled(false);
    PopupMenu1->addAction(QStringLiteral("充值纠错改退款"), this, [this] { doRechargeCorrection(); })
        ->setObjectName(QStringLiteral("N5"));
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("设计报表"), this, [this] { doDesign(); })->setObjectName(QStringLiteral("N6"));
    // The caption is rewritten just before the menu opens, so it names the column doFieldQuery is
    // about to filter on. With no current column the brackets stay empty.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        ui::DataGrid* g = visibleGrid();
        const int column = g->currentColumnIndex();
        const QString title = column >= 0 ? g->gridColumn(column).title : QString();
        N1->setText(common::Tx("frm_TxnLedger", "FieldQuery", "按[%1]查询").arg(title));
    });

    // The buttons ask ready() before they start an operation. The operations themselves do not, so
    // a caller such as the headless reports reaches them directly.
    connect(btCel, &QToolButton::clicked, this, [this] {
        if (ready())
            doQuery();
    });
    connect(ToolButton7, &QToolButton::clicked, this, [this] {
        if (ready())
            doPrint();
    });
    connect(ToolButton8, &QToolButton::clicked, this, [this] {
        if (ready())
            doChooseColumns();
    });
    connect(btEdit, &QToolButton::clicked, this, [this] {
        if (ready())
            doSummary();
    });
    // The meal-order summary window and the anomaly list.
    SetAnomalyColumns(*DBGrid5);
    connect(btnBCHZ, &QToolButton::clicked, this, [this] {
        if (ready())
            doMealOrderSummary();
    });
    resize(1024, 700);
}

// Lays out the detail list. The last argument of a money column says whether the footer sums it:
// the amounts are added up, while the balance is not, since balances after successive transactions
// do not add to anything meaningful. The operator column stores no name of its own; it matches czy
// against kh in Glk and shows the name found there, so Glk has to be open for names to appear.
void Tfrm_TxnLedger::buildDetailGrid()
{
    DBGrid->setColumns({
        GridColumn(QStringLiteral("bm_name"), QStringLiteral("部门"), 90)
            .withFooter(Footer::fixed(QStringLiteral("合计"), Qt::red, Qt::AlignCenter)),
        GridColumn(QStringLiteral("Name"), QStringLiteral("姓名"), 64),
        GridColumn(QStringLiteral("gh"), QStringLiteral("人员编号"), 64),
        GridColumn(QStringLiteral("kh"), QStringLiteral("卡号"), 56),
        GridColumn(QStringLiteral("klb"), QStringLiteral("卡类别"), 64),
        GridColumn(QStringLiteral("rq"), QStringLiteral("交易日期"), 118).withFormat(QStringLiteral("yyyy-MM-dd HH:mm")),
        GridColumn(QStringLiteral("type"), QStringLiteral("类型编号"), 50).hidden(),
        GridColumn(QStringLiteral("jylx"), QStringLiteral("类型"), 70),
        common::MoneyColumn(QStringLiteral("je"), QStringLiteral("交易金额"), 72, true),
        common::MoneyColumn(QStringLiteral("ye"), QStringLiteral("余额"), 72, false),
        common::MoneyColumn(QStringLiteral("ssje"), QStringLiteral("实收金额"), 72, true),
        common::MoneyColumn(QStringLiteral("zsje"), QStringLiteral("赠送金额"), 72, true),
        common::MoneyColumn(QStringLiteral("stje"), QStringLiteral("实退金额"), 72, true),
        common::MoneyColumn(QStringLiteral("zjje"), QStringLiteral("扣折旧费"), 72, true),
        common::MoneyColumn(QStringLiteral("yj"), QStringLiteral("押金"), 72, true),
        common::MoneyColumn(QStringLiteral("sxf"), QStringLiteral("手续费"), 72, true),
        GridColumn(QStringLiteral("Operator"), QStringLiteral("操作员"), 64)
            .lookupIn(QStringLiteral("czy"), Glk, QStringLiteral("kh"), QStringLiteral("name"))
            .noTitleButton(),
        GridColumn(QStringLiteral("jh"), QStringLiteral("机号"), 50),
        GridColumn(QStringLiteral("lsh"), QStringLiteral("流水号"), 50),
        GridColumn(QStringLiteral("bc"), QStringLiteral("餐次名称"), 70).withNames(common::MealSlotValueNames()).hidden(),
        GridColumn(QStringLiteral("bak"), QStringLiteral("备注"), 90),
    });
    // Zero cells are drawn empty, except the amount and the balance.
    DBGrid->setCellHook(ui::zeroCellsEmpty({QStringLiteral("ye"), QStringLiteral("je")}));
}

// Lays out the three summary grids. The person meal and person balance rows carry their own total
// row, so their columns have no footer sum: persons of 10 and 20 plus a total row of 30 would make
// a footer show 60. The department rows have no such row and get their totals from the footer.
void Tfrm_TxnLedger::buildSummaryGrids()
{
    // summed turns on the footer total; it is off by default because two of the three grids bring
    // a total row.
    const auto amount = [](const char* field, const char* title, bool summed = false) {
        return common::MoneyColumn(QString::fromLatin1(field), QString::fromUtf8(title), 80, summed);
    };
    const auto count = [](const char* field, const char* title) {
        return GridColumn(QString::fromLatin1(field), QString::fromUtf8(title), 66).withAlignment(Qt::AlignCenter);
    };
    const auto text = [](const char* field, const char* title, int width) {
        return GridColumn(QString::fromLatin1(field), QString::fromUtf8(title), width);
    };
    // Person meal summary: the rows end with their own total row.
    DBGrid2->setColumns({
        text("jg_bm", "部门", 120),
        text("wz_gh", "姓名", 80),
        text("jh_kh", "工号", 80),
        amount("zcje", "早餐金额"),
        count("zccs", "早餐次数"),
        amount("wcje", "午餐金额"),
        count("wccs", "午餐次数"),
        amount("wanJE", "晚餐金额"),
        count("wanCS", "晚餐次数"),
        amount("yxje", "夜宵金额"),
        count("yxcs", "夜宵次数"),
        amount("hzje", "小计(金额)"),
        count("hzcs", "小计(次数)"),
    });
    // Department summary: one footer row of sums.
    DBGrid3->setColumns({
        text("bm_bh", "部门编号", 90).withFooter(Footer::fixed(QStringLiteral("合计"), Qt::red, Qt::AlignCenter)),
        text("bm_Name", "部门名称", 140),
        text("jylx", "交易类型", 90),
        amount("je", "交易金额", true),
        count("cs", "次数").withFooter(Footer::sum()),
        amount("ssje", "实收金额", true),
        amount("stje", "实退金额", true),
        amount("zsje", "赠送金额", true),
        amount("zjje", "折旧金额", true),
    });
    // Person balance summary: the card rows, the closing rows, the total row.
    DBGrid4->setColumns({
        text("bm", "部门", 130),
        text("gh", "工号", 80),
        text("name", "姓名", 80),
        text("kh", "卡号", 70),
        text("lsh1", "lsh1", 50).hidden(),
        text("lsh2", "lsh2", 50).hidden(),
        amount("ye1", "上期余额"),
        amount("InJe", "充值金额"),
        amount("OutJe", "消费金额"),
        amount("ye2", "本期余额"),
        text("bak", "备注", 100),
    });
}

// The base attaches first, then the datasets this class adds. A new dataset member has to join
// this list to get its connection.
void Tfrm_TxnLedger::attachConnection(db::Connection* connection)
{
    TfrmRep::attachConnection(connection);
    for (db::Dataset* ds : {&HZ, &BMHZ, &RSHZ, &RSBC, &Glk})
        ds->setConnection(connection);
}

// The table name depends on the operator number at the time of the call, so operators keep
// separate column layouts.
QString Tfrm_TxnLedger::layoutTable() const
{
    return sql::LayoutTable(domain::Module().operatorValues.OperatorNumber);
}

// Opens the window in a fixed order: base steps, category list, schema, pending refunds, operator
// list, saved layout. An exception in these later steps is reported and turns the result to false,
// which a headless report answers with a refusal.
bool Tfrm_TxnLedger::doShow()
{
    bool ok = TfrmRep::doShow();
    // Set whatever the base returned, so the buttons show even after a failed opening.
    btnBCHZ->setVisible(true); // this window has the meal-order summary
    btnBCHZFG->setVisible(true);
    if (ok) {
        try {
            ui::WaitCursor cursor;
            // With no meal-order terminals there can be no anomalies to list, so the category is
            // taken out of the box before anybody can choose it.
            if (ADOCon->query(QString::fromUtf8(sql::kMealOrderTerminals))->isEmpty())
                ComboBox1->removeItem(kAnomalyCategory);
            // The schema steps run before the refunds are settled, so EnsureRefundLinks has done
            // its work by the time SettlePendingRefunds starts.
            runSchemaSteps();
            settleRefunds();
            Glk.open(*ADOCon, QString::fromUtf8(sql::kOperatorList));
            DBGrid->refresh(); // the operator names are looked up in Glk
            // Cleared before the saved layout is applied: a session that does not touch the
            // columns then writes nothing back in closingSteps.
            LayoutChanged = false;
            common::DataGridLayout layout(*DBGrid);
            domain::ApplyGridLayout(*ADOCon, layout, layoutTable());
        } catch (const std::exception& e) {
            reportError(e);
            ok = false;
        }
    }
    // Runs after a failure too, so the window comes up in the detail mode with one visible grid.
    // It also clears the summary choice, hence a caller must pick a summary after doShow.
    SetViewMode(0);
    return ok;
}

// Refunds at the card issuer left unfinished (the program ended, or the
// database failed, after the card write) are settled by the card on the
// issuer; the operator hears of each, and of those still waiting.
void Tfrm_TxnLedger::settleRefunds()
{
    QStringList settled;
    try {
        // A database error is caught here and not in doShow, so that it does not fail the whole
        // opening. Other exceptions still travel up to doShow.
        settled = SettlePendingRefunds(*ADOCon);
    } catch (const db::DbError& e) {
        // The window opens all the same; the refunds stay pending.
        reportError(e);
        return;
    }
    if (settled.isEmpty())
        return;
    // doShow holds a wait cursor at this point; the arrow is laid over it while the message waits
    // for the operator, and goes when this object leaves scope.
    ui::WaitCursor normal(Qt::ArrowCursor);
    ui::Prompter::current().information(ui::kSystemTitle, settled.join(QLatin1Char('\n')));
}

// Runs at every opening, so its steps have to bear repetition: the set-meal column, for example,
// is added when the check finds none. An error in the steps before the widenings leaves this
// method and fails the opening.
void Tfrm_TxnLedger::runSchemaSteps()
{
    EnsureRefundLinks(*ADOCon);
    ADOCon->execute(QString::fromUtf8(sql::kSummaryAmount1));
    ADOCon->execute(QString::fromUtf8(sql::kSummaryAmount3));
    if (ADOCon->query(QString::fromUtf8(sql::kHasSetMealColumn))->isEmpty())
        ADOCon->execute(QString::fromUtf8(sql::kAddSetMealColumn));
    // The first widening that fails ends the loop, and those after it are not tried.
    try {
        for (const char* widening : sql::kWidenings)
            ADOCon->execute(QString::fromUtf8(widening));
    } catch (const db::DbError&) {
        // An older summary table keeps its width; the summaries still run.
    }
}

ui::DataGrid* Tfrm_TxnLedger::gridOf(int mode) const
{
    // An unknown mode falls back to the detail grid, so callers get a grid for any number.
    switch (mode) {
    case 1: return DBGrid2;
    case 2: return DBGrid3;
    case 3: return DBGrid4;
    case 4: return DBGrid5;
    default: return DBGrid;
    }
}

db::Dataset* Tfrm_TxnLedger::datasetOf(int mode)
{
    // Can be null: personBalanceSummary detaches DBGrid4 while it builds its rows. Callers
    // therefore test the pointer before they use it.
    return gridOf(mode)->dataset();
}

// Puts one grid in view and empties the datasets it closes, so a mode starts without rows from an
// earlier run. It must come before a dataset is opened; called afterwards it would close the new
// result again.
void Tfrm_TxnLedger::SetViewMode(int mode)
{
    for (db::Dataset* ds : {&Rep, &HZ, &BMHZ, &RSBC})
        ds->close();
    // Hiding all five first spares the code from knowing which one was in view.
    for (int m = 0; m <= 4; ++m)
        gridOf(m)->hide();
    // Column chooser and refresh work on the detail list, so they are enabled again for mode 0
    // alone.
    ToolButton8->setEnabled(false);
    btRef->setEnabled(false);
    ViewMode = mode;
    gridOf(mode)->show();
    if (mode == 0) {
        ToolButton8->setEnabled(true);
        btRef->setEnabled(true);
        // The details belong to no summary, so the box is emptied. Whoever needs the chosen
        // summary has to read it before switching to mode 0.
        ComboBox2->setCurrentIndex(-1);
    } else if (mode == 1) {
        // The person meal summary takes no category, so the box is set to all categories to match
        // the rows shown.
        ComboBox1->setCurrentIndex(kAllCategory);
    }
}

// Starts from an unfiltered, empty detail list, then loads the chosen category. The anomaly
// category takes another route: it switches to mode 4 and fills RSBC, while the others build one
// statement and open it in Rep.
void Tfrm_TxnLedger::doQuery()
{
    if (!ADOCon)
        return;
    ClearFilters();
    SetViewMode(0);
    Rep.close();
    edtFind->setFocus();
    const domain::PersonFilter person = buildPersonFilter();
    // SetViewMode(0) leaves this box alone, so the operator's choice is still there to be read.
    const int category = ComboBox1->currentIndex();
    if (category == kAnomalyCategory) {
        SetViewMode(4);
        try {
            busyStep(common::StatusText(common::kQueryingText),
                     [&] { RunAnomalyList(*ADOCon, RSBC, person.filter, startDate(), endDate()); });
        } catch (const std::exception& e) {
            // Closing after a failure keeps half-loaded rows out of view and lets the count of 0
            // agree with the grid.
            RSBC.close();
            showRecordCount(0);
            reportError(e);
            return;
        }
        showRecordCount(RSBC.recordCount());
        return;
    }
    // -1 means nothing is selected; the window then stays in the detail mode with an empty list.
    if (category < 0)
        return;
    const QString statement =
        DetailStatement(category, person.filter, startDate(), endDate(), domain::SendsEmbeddedStatements(*ADOCon));
    try {
        busyStep(common::StatusText(common::kQueryingText), [&] { openInPages(Rep, statement); });
    } catch (const std::exception& e) {
        // The grid stays empty and the user learns why.
        Rep.close();
        showRecordCount(0);
        reportError(e);
        return;
    }
    showRecordCount(Rep.recordCount());
}

void Tfrm_TxnLedger::doMealOrderSummary()
{
    if (!ADOCon)
        return;
    try {
        // The last argument lends the summary window this window's busyStep, so its queries run
        // under the same status text as those here.
        ShowMealOrderSummary(
            this, *ADOCon, buildPersonFilter().filter, startDate(), endDate(),
            [this](const std::function<void()>& step) { busyStep(common::StatusText(common::kQueryingText), step); });
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void Tfrm_TxnLedger::doRefresh()
{
    // A closed detail list has no query to repeat, and the other modes have no refresh.
    if (ViewMode != 0 || !Rep.isOpen())
        return;
    TfrmRep::doRefresh();
}

void Tfrm_TxnLedger::doExport()
{
    // Mode 0 proposes the window caption, the others their own name, such as 报餐异常 for mode 4.
    const QString base = ViewMode == 0 ? windowTitle() : exportNames().value(ViewMode);
    try {
        common::ExportGridToExcel(*visibleGrid(), base);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void Tfrm_TxnLedger::doChooseColumns()
{
    if (ViewMode != 0 || !ADOCon)
        return;
    // Raised before the dialog opens. An accepted choice leaves it true, and closingSteps then
    // saves the grid's layout; a cancelled dialog or an error sets it back to false.
    LayoutChanged = true;
    try {
        const QString table = layoutTable();
        if (common::ChooseColumns(*ADOCon, sql::LayoutRows(domain::Module().operatorValues.OperatorNumber))) {
            common::DataGridLayout layout(*DBGrid);
            domain::ApplyGridLayout(*ADOCon, layout, table);
        } else {
            LayoutChanged = false;
        }
    } catch (const std::exception& e) {
        LayoutChanged = false;
        reportError(e);
    }
}

void Tfrm_TxnLedger::doFieldQuery()
{
    ui::DataGrid* grid = visibleGrid();
    db::Dataset* ds = grid->dataset();
    try {
        if (!ds || !common::FilterByCurrentColumn(*grid, *ds))
            return;
    } catch (const std::exception& e) {
        reportError(e);
    }
    // Also reached after a reported error, so the count matches what the grid then shows. ds
    // cannot be null here, since a null one has already returned above.
    showRecordCount(ds->recordCount());
}

void Tfrm_TxnLedger::ClearFilters()
{
    for (db::Dataset* ds : {&Rep, &HZ, &BMHZ, &RSHZ, &RSBC})
        ds->setFilter(QString());
    // The count changes when a filter goes, but a closed dataset has none to show.
    if (db::Dataset* ds = datasetOf(ViewMode); ds && ds->isOpen())
        showRecordCount(ds->recordCount());
}

// ---- summaries ---------------------------------------------------------------------------

void Tfrm_TxnLedger::doSummary()
{
    if (!ADOCon)
        return;
    ClearFilters();
    // Read before any switch of mode, and -1 when no summary is chosen.
    const int kind = ComboBox2->currentIndex();
    if (kind < 0) {
        ui::Prompter::current().information(ui::kSystemTitle, kNoSummaryChosen);
        return;
    }
    if (kind == kPersonMealSummary)
        ComboBox1->setCurrentIndex(kAllCategory);
    try {
        // The first three kinds fill grids of this window; the default branch takes the daily and
        // department meal summaries to the results window.
        switch (kind) {
        case kPersonMealSummary: personMealSummary(); break;
        case kDepartmentSummary: departmentSummary(); break;
        case kPersonBalanceSummary: personBalanceSummary(); break;
        default: showSummaryResults(kind); break;
        }
    } catch (const std::exception& e) {
        // A summary can fail before or after its dataset was opened, so the count is taken from
        // the grid in view, or 0 when that is closed.
        const db::Dataset* ds = datasetOf(ViewMode);
        showRecordCount(ds && ds->isOpen() ? ds->recordCount() : 0);
        reportError(e);
    }
}

void Tfrm_TxnLedger::personMealSummary()
{
    SetViewMode(1);
    const QDate start = startDate();
    const QDate end = endDate();
    // Persons deleted from empinfo land in the total row: the user decides.
    QStringList orphans;
    // The check for orphans runs before the costly summary. If the user answers no, the window
    // stays in mode 1 with an empty grid and a count of 0.
    busyStep(kSummarising(), [&] {
        const auto rows = ADOCon->query(OrphanPersons(start, end));
        for (int r = 0; r < rows->recordCount(); ++r)
            orphans << rows->valueAt(r, 0).toString();
    });
    if (!orphans.isEmpty() && !ui::Prompter::current().yes(ui::kSystemTitle, OrphanQuestion(orphans))) {
        showRecordCount(0);
        return;
    }
    const QString statement = PersonMealStatement(buildPersonFilter().filter, start, end);
    busyStep(kSummarising(), [&] {
        const auto result = ADOCon->query(statement);
        // The statement's rows are not shown as they come: HZ is opened on kPersonMealShape in
        // batch mode and FillPersonMealSummary writes them in from the result. first() brings the
        // cursor back to the top afterwards.
        HZ.close();
        HZ.setBatchMode(true);
        HZ.open(*ADOCon, kPersonMealShape);
        FillPersonMealSummary(*result, HZ);
        HZ.first();
    });
    // The closing total row is no person: 12 persons and their total make 13 records, and 12 is
    // shown.
    showRecordCount(CountWithoutTotal(HZ));
}

void Tfrm_TxnLedger::departmentSummary()
{
    SetViewMode(2);
    // The category still counts here: SetViewMode(2) does not touch ComboBox1, so the summary
    // covers the category the operator chose.
    const QString statement = DepartmentStatement(ComboBox1->currentIndex(), buildPersonFilter().filter, startDate(), endDate());
    busyStep(kSummarising(), [&] { BMHZ.open(*ADOCon, statement); });
    showRecordCount(BMHZ.recordCount());
}

void Tfrm_TxnLedger::personBalanceSummary()
{
    // Stands outside busyStep and before the switch of mode, so if it throws, the previous grid
    // stays in view.
    PrepareDepositColumn(*ADOCon);
    SetViewMode(3);
    // SetViewMode does not close RSHZ, so it is closed here before the refill.
    RSHZ.close();
    const QString personFilter = buildPersonFilter().filter;
    const bool perUsage = QFile::exists(domain::HostFolder() + kUsageMarker);
    // The grid is detached while the rows are built; the bar runs over the cards.
    DBGrid4->setDataset(nullptr);
    // Runs on every way out, an exception included. It has finished before the catch in doSummary
    // asks datasetOf for the count, so the grid has its dataset back by then.
    const auto restore = qScopeGuard([this] {
        DBGrid4->setDataset(&RSHZ);
        p->setValue(0);
        p->hide();
    });
    busyStep(kSummarising(), [&] {
        const QVector<BalanceRow> rows =
            BuildPersonBalance(*ADOCon, personFilter, startDate(), endDate(), perUsage, [this](int done, int cards) {
                // The number of cards becomes known with the first call, so the bar gets its range
                // and appears there. With 250 cards the range is 0 to 250 and the status text ends
                // in 1/250.
                if (done == 1) {
                    p->setRange(0, cards);
                    p->show();
                }
                p->setValue(done);
                showProgress(kSummarising() + QStringLiteral(" %1/%2").arg(done).arg(cards));
            });
        RSHZ.setBatchMode(true);
        RSHZ.open(*ADOCon, kBalanceShape);
        FillPersonBalance(rows, RSHZ);
        RSHZ.first();
    });
    showRecordCount(CountWithoutTotal(RSHZ));
}

// Lets ShowResults open the results window and fills that window's dataset in the callback. A
// build that refuses returns its reason as text; the dataset then stays closed and the reason is
// shown after ShowResults has returned.
void Tfrm_TxnLedger::showSummaryResults(int kind)
{
    const QDate start = startDate();
    const QDate end = endDate();
    const bool daily = kind == kDailyMealSummary;
    // The daily summary covers everybody; the tree does not apply.
    const QString personFilter = daily ? QString() : buildPersonFilter().filter;
    QString refusal;
    const common::ResultsOutcome outcome =
        common::ShowResults(this, *ADOCon, ComboBox2->currentText(), start, end, false, [&](common::TfrmRepEX& results) {
            busyStep(kSummarising(), [&] {
                if (daily)
                    refusal = BuildDailyMealSummary(*ADOCon, start, end, [this](const QDate& day) {
                        showProgress(kSummarising() + QLatin1Char(' ') + DayText(day));
                        // The answer goes back to the builder after each reported day; false tells
                        // it that the window has been asked to close.
                        return !stopRequested();
                    });
                else
                    refusal = BuildDepartmentMealSummary(*ADOCon, personFilter, start, end);
                // A window asked to close meanwhile shows no results.
                if (refusal.isEmpty() && !stopRequested())
                    results.Rep.open(*ADOCon, daily ? kDailyShown : kDepartmentMealShown);
            });
        });
    // The refusal is tested first because it too leaves the results without rows; the user gets
    // the reason and not the general message about no results.
    if (!refusal.isEmpty())
        ui::Prompter::current().information(ui::kSystemTitle, refusal);
    else if (outcome == common::ResultsOutcome::Empty)
        ui::Prompter::current().information(ui::kSystemTitle, kNoResults);
}

// ---- corrections -------------------------------------------------------------------------

void Tfrm_TxnLedger::doRefundCorrection()
{
    // The row is taken from Rep, the detail dataset, and not from the grid in view; without a
    // current transaction nothing happens.
    const std::optional<CorrectedTransaction> txn = CurrentTransaction(Rep);
    if (ADOCon && txn)
        OpenRefundCorrection(this, *ADOCon, *txn);
}

void Tfrm_TxnLedger::doRechargeCorrection()
{
    const std::optional<CorrectedTransaction> txn = CurrentTransaction(Rep);
    if (!ADOCon || !txn)
        return;
    // The rules are checked against the current time before anything is written, so a refused
    // correction leaves the database as it was.
    const QString refusal = RechargeCorrectionRefusal(*txn, Clock::current().now());
    if (!refusal.isEmpty()) {
        ui::Prompter::current().information(ui::kSystemTitle, refusal);
        return;
    }
    // Kept so the list can be reloaded with the query that produced it. Building it anew from the
    // controls could show other rows if the operator has changed them since.
    const QString statement = Rep.sql();
    try {
        CorrectRechargeToRefund(*ADOCon, *txn);
        busyStep(common::StatusText(common::kQueryingText), [&] { openInPages(Rep, statement); });
    } catch (const std::exception& e) {
        showRecordCount(Rep.recordCount());
        reportError(e);
        return;
    }
    showRecordCount(Rep.recordCount());
    // Reached when both the correction and the reload have succeeded; an error in either returns
    // above.
    ui::Prompter::current().information(ui::kSystemTitle, correction_text::kRechargeCorrected);
}

void Tfrm_TxnLedger::contextMenuEvent(QContextMenuEvent* event)
{
    if (ready())
        PopupMenu1->exec(event->globalPos());
}

// Saves the layout if the columns were changed, then drops the anomaly work table in either case.
// An error is reported and not thrown, so it does not stop the closing.
void Tfrm_TxnLedger::closingSteps()
{
    if (!ADOCon)
        return;
    try {
        if (LayoutChanged) {
            common::DataGridLayout layout(*DBGrid);
            domain::SaveGridLayout(*ADOCon, layout, layoutTable());
        }
        ADOCon->execute(QString::fromUtf8(sql::kDropAnomalyTable));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

// ---- printing and report design ------------------------------------------------------------

QString Tfrm_TxnLedger::reportTemplate(int mode)
{
    // Ordered by view mode like gridOf: mode 2 gives cyBMHZ.frf. value() returns an empty string
    // for a mode outside the list.
    static const QStringList templates = {QStringLiteral("Rpt\\CY\\cyRSMX.frf"), QStringLiteral("Rpt\\CY\\cyRSHZ.frf"),
                                          QStringLiteral("Rpt\\CY\\cyBMHZ.frf"), QStringLiteral("Rpt\\CY\\cyRSHZ_FQ.frf"),
                                          QStringLiteral("Rpt\\CY\\cyRSBC.frf")};
    return templates.value(mode);
}

Tfrm_TxnLedger::PrintChoice Tfrm_TxnLedger::printChoice()
{
    const int category = ComboBox1->currentIndex();
    // The test for category >= 0 has to precede at(), which must not be given the -1 of an empty
    // selection.
    if (ViewMode == 0 && category >= 0 && Categories().at(category).item == kLeavers) {
        // When the site has no such template, the code below falls back to the one for mode 0,
        // cyRSMX.frf.
        const QString leavers = common::FindReportTemplate(kLeaversReport);
        if (!leavers.isEmpty())
            return {kLeaversReport, leavers, &Rep};
    }
    const QString relative = reportTemplate(ViewMode);
    return {relative, common::FindReportTemplate(relative), datasetOf(ViewMode)};
}

void Tfrm_TxnLedger::doPrint()
{
    const PrintChoice choice = printChoice();
    // Tested before the template, so printing without a query does nothing at all and does not
    // complain about a missing file.
    if (!choice.dataset || !choice.dataset->isOpen())
        return;
    if (choice.path.isEmpty()) {
        ui::Prompter::current().error(ui::kSystemTitle, common::kNoReportFile);
        return;
    }
    common::PreviewReport(this, choice.path, *choice.dataset, startDate(), endDate());
}

void Tfrm_TxnLedger::doDesign()
{
    db::Dataset* ds = datasetOf(ViewMode);
    // The designer gets the template of the view mode, and null for the data when nothing is open,
    // so a template can be edited before any query.
    common::DesignReport(this, reportTemplate(ViewMode), ds && ds->isOpen() ? ds : nullptr);
}
