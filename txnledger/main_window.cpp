#include "txnledger/main_window.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/config.h"
#include "domain/dbhelpers.h"
#include "common/dialogs.h"
#include "common/grid_support.h"
#include "platform/db/error.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/meal_order_window.h"
#include "txnledger/txn_queries.h"

using namespace canteen;
using namespace canteen::txnledger;
using ui::Footer;
using ui::GridColumn;

namespace {

// The proposed export names of view modes 1 to 4 (mode 0: the caption).
const QStringList& exportNames()
{
    static const QStringList names = {QString(), QStringLiteral("分人员汇总"), QStringLiteral("分部门汇总"),
                                      QStringLiteral("个人消费汇总"), QStringLiteral("报餐异常")};
    return names;
}

ui::DataGrid* hiddenGrid(QWidget* parent, const char* name)
{
    auto* g = new ui::DataGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->hide();
    return g;
}

} // namespace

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

    for (const Category& c : Categories())
        ComboBox1->addItem(c.item);
    ComboBox1->setMaxVisibleItems(11);
    ComboBox2->setMaxVisibleItems(5);

    buildDetailGrid();
    DBGrid2 = hiddenGrid(this, "DBGrid2");
    DBGrid3 = hiddenGrid(this, "DBGrid3");
    DBGrid4 = hiddenGrid(this, "DBGrid4");
    DBGrid5 = hiddenGrid(this, "DBGrid5");
    DBGrid2->setDataset(&HZ);
    DBGrid3->setDataset(&BMHZ);
    DBGrid4->setDataset(&RSHZ);
    DBGrid5->setDataset(&RSBC);
    for (ui::DataGrid* g : {DBGrid2, DBGrid3, DBGrid4, DBGrid5})
        resultLayout()->addWidget(g);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("按名称查询"), this, [this] { doFieldQuery(); });
    N2 = PopupMenu1->addAction(QStringLiteral("全部显示"), this, [this] { ClearFilters(); });
    PopupMenu1->addSeparator();
    // The corrections and the report designer come with their own windows.
    PopupMenu1->addAction(QStringLiteral("扣错退款"))->setEnabled(false);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("报餐类型纠错"))->setEnabled(false);
    PopupMenu1->addAction(QStringLiteral("充值纠错改退款"))->setEnabled(false);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("设计报表"))->setEnabled(false);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        ui::DataGrid* g = visibleGrid();
        const int column = g->currentColumnIndex();
        const QString title = column >= 0 ? g->gridColumn(column).title : QString();
        N1->setText(QStringLiteral("按[") + title + QStringLiteral("]查询"));
    });

    connect(btCel, &QToolButton::clicked, this, [this] {
        if (ready())
            doQuery();
    });
    connect(ToolButton8, &QToolButton::clicked, this, [this] {
        if (ready())
            doChooseColumns();
    });
    // The meal-order summary window and the anomaly list.
    SetAnomalyColumns(*DBGrid5);
    connect(btnBCHZ, &QToolButton::clicked, this, [this] {
        if (ready())
            doMealOrderSummary();
    });
    resize(1024, 700);
}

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

void Tfrm_TxnLedger::attachConnection(db::Connection* connection)
{
    TfrmRep::attachConnection(connection);
    for (db::Dataset* ds : {&HZ, &BMHZ, &RSHZ, &RSBC, &Glk})
        ds->setConnection(connection);
}

QString Tfrm_TxnLedger::layoutTable() const
{
    return sql::LayoutTable(domain::Module().operatorValues.OperatorNumber);
}

bool Tfrm_TxnLedger::doShow()
{
    bool ok = TfrmRep::doShow();
    btnBCHZ->setVisible(true);   // this window has the meal-order summary
    btnBCHZFG->setVisible(true);
    if (ok) {
        try {
            ui::WaitCursor cursor;
            if (ADOCon->query(QString::fromUtf8(sql::kMealOrderTerminals))->isEmpty())
                ComboBox1->removeItem(kAnomalyCategory);
            runSchemaSteps();
            Glk.open(*ADOCon, QString::fromUtf8(sql::kOperatorList));
            DBGrid->refresh();   // the operator names are looked up in Glk
            LayoutChanged = false;
            common::DataGridLayout layout(*DBGrid);
            domain::ApplyGridLayout(*ADOCon, layout, layoutTable());
        } catch (const std::exception& e) {
            reportError(e);
            ok = false;
        }
    }
    SetViewMode(0);
    return ok;
}

void Tfrm_TxnLedger::runSchemaSteps()
{
    ADOCon->execute(QString::fromUtf8(sql::kSummaryAmount1));
    ADOCon->execute(QString::fromUtf8(sql::kSummaryAmount3));
    if (ADOCon->query(QString::fromUtf8(sql::kHasSetMealColumn))->isEmpty())
        ADOCon->execute(QString::fromUtf8(sql::kAddSetMealColumn));
    try {
        for (const char* widening : sql::kWidenings)
            ADOCon->execute(QString::fromUtf8(widening));
    } catch (const db::DbError&) {
        // An older summary table keeps its width; the summaries still run.
    }
}

ui::DataGrid* Tfrm_TxnLedger::gridOf(int mode) const
{
    switch (mode) {
    case 1: return DBGrid2;
    case 2: return DBGrid3;
    case 3: return DBGrid4;
    case 4: return DBGrid5;
    default: return DBGrid;
    }
}

db::Dataset* Tfrm_TxnLedger::datasetOf(int mode) { return gridOf(mode)->dataset(); }

void Tfrm_TxnLedger::SetViewMode(int mode)
{
    for (db::Dataset* ds : {&Rep, &HZ, &BMHZ, &RSBC})
        ds->close();
    for (int m = 0; m <= 4; ++m)
        gridOf(m)->hide();
    ToolButton8->setEnabled(false);
    btRef->setEnabled(false);
    ViewMode = mode;
    gridOf(mode)->show();
    if (mode == 0) {
        ToolButton8->setEnabled(true);
        btRef->setEnabled(true);
        ComboBox2->setCurrentIndex(-1);
    } else if (mode == 1) {
        ComboBox1->setCurrentIndex(kAllCategory);
    }
}

void Tfrm_TxnLedger::doQuery()
{
    if (!ADOCon)
        return;
    ClearFilters();
    SetViewMode(0);
    Rep.close();
    edtFind->setFocus();
    const domain::PersonFilter person = buildPersonFilter();
    const int category = ComboBox1->currentIndex();
    if (category == kAnomalyCategory) {
        SetViewMode(4);
        try {
            busyStep(QString::fromUtf8(common::kQueryingText),
                     [&] { RunAnomalyList(*ADOCon, RSBC, person.filter, startDate(), endDate()); });
        } catch (const std::exception& e) {
            RSBC.close();
            showRecordCount(0);
            reportError(e);
            return;
        }
        showRecordCount(RSBC.recordCount());
        return;
    }
    if (category < 0)
        return;
    const QString statement = DetailStatement(category, person.filter, startDate(), endDate());
    try {
        busyStep(QString::fromUtf8(common::kQueryingText), [&] { openInPages(Rep, statement); });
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
        ShowMealOrderSummary(this, *ADOCon, buildPersonFilter().filter, startDate(), endDate(),
                             [this](const std::function<void()>& step) {
                                 busyStep(QString::fromUtf8(common::kQueryingText), step);
                             });
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void Tfrm_TxnLedger::doRefresh()
{
    if (ViewMode != 0 || !Rep.isOpen())
        return;
    TfrmRep::doRefresh();
}

void Tfrm_TxnLedger::doExport()
{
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
    showRecordCount(ds->recordCount());
}

void Tfrm_TxnLedger::ClearFilters()
{
    for (db::Dataset* ds : {&Rep, &HZ, &BMHZ, &RSHZ, &RSBC})
        ds->setFilter(QString());
    if (db::Dataset* ds = datasetOf(ViewMode); ds && ds->isOpen())
        showRecordCount(ds->recordCount());
}

void Tfrm_TxnLedger::contextMenuEvent(QContextMenuEvent* event)
{
    if (ready())
        PopupMenu1->exec(event->globalPos());
}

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
