/*
 * Shows meal-order counts in a dialog with four grids and a chart, each grid on its own dataset.
 * The caller sets the connection and conditions, then opens the canteen tab, and only then runs
 * the dialog. After that, switching tabs or toggling the department box queries the tab again, so
 * rows are read when a tab is entered. The chart is drawn from the canteen rows and kept for
 * printing. Later query errors are reported here, while those of the first query go to the caller.
 */
#include "txnledger/meal_order_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/grid_support.h"
#include "common/localise.h"
#include "common/reports/chart_texts.h"
#include "common/reports/form_parts.h"
#include "common/reports/print.h"
#include "platform/db/error.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "txnledger/meal_order_queries.h"

using namespace canteen;
using namespace canteen::txnledger;
using ui::Footer;
using ui::GridColumn;

namespace {

constexpr char kCaption[] = "报餐汇总";
constexpr char kByDateTitle[] = "按日期汇总";
constexpr char kByDepartmentTitle[] = "按部门汇总";
// One past the last queried tab: runTab does nothing for it, and gridOf answers with the canteen
// grid.
constexpr int kChartTab = kByCanteen + 1;

GridColumn countColumn(const QString& field, const QString& title, int width, bool summed)
{
    GridColumn c(field, title, width);
    c.withAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (summed)
        c.withFooter(Footer::sum(QStringLiteral("0")));
    return c;
}

GridColumn mealColumn()
{
    return GridColumn(QStringLiteral("cc"), QStringLiteral("餐次"), 70)
        .withNames(MealValueNames())
        .withAlignment(Qt::AlignCenter);
}

GridColumn dayColumn(bool totalText)
{
    GridColumn c(QStringLiteral("rq"), QStringLiteral("报餐日期"), 100);
    c.withAlignment(Qt::AlignCenter);
    // Only grids that begin with the day column put the label here; the terminal grid has it under
    // stmc.
    if (totalText)
        c.withFooter(Footer::fixed(QStringLiteral("合计")));
    return c;
}

ui::DataGrid* summaryGrid(QWidget* parent, const char* name, db::Dataset& ds, QVector<GridColumn> columns)
{
    auto* g = new ui::DataGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setColumns(std::move(columns));
    g->setDataset(&ds);
    g->setFitColumnsToWidth(true);
    return g;
}

void reportError(const std::exception& error)
{
    // A DbError carries its text in message(); for other exceptions what() is read as UTF-8.
    if (const auto* db = dynamic_cast<const db::DbError*>(&error))
        ui::Prompter::current().error(QStringLiteral("错误"), db->message());
    else
        ui::Prompter::current().error(QStringLiteral("错误"), QString::fromUtf8(error.what()));
}

} // namespace

namespace canteen::txnledger {

ui::ValueNames MealValueNames()
{
    // The keys are the remainders (bc-1) % 4 that the statements return as cc.
    return {{db::Value(0), common::Tm(QStringLiteral("早餐"))},
            {db::Value(1), common::Tm(QStringLiteral("午餐"))},
            {db::Value(2), common::Tm(QStringLiteral("晚餐"))},
            {db::Value(3), common::Tm(QStringLiteral("夜宵"))}};
}

void SetAnomalyColumns(ui::DataGrid& grid)
{
    // The fields are those of #cybc: yccs shows the size of the difference, the hidden zcs keeps
    // its sign.
    grid.setColumns({
        GridColumn(QStringLiteral("bm_name"), QStringLiteral("部门"), 140).withFooter(Footer::fixed(QStringLiteral("合计"))),
        GridColumn(QStringLiteral("gh"), QStringLiteral("工号"), 80),
        GridColumn(QStringLiteral("name"), QStringLiteral("姓名"), 80),
        GridColumn(QStringLiteral("rq"), QStringLiteral("日期"), 100).withAlignment(Qt::AlignCenter),
        GridColumn(QStringLiteral("cc"), QStringLiteral("餐次"), 70).withNames(MealValueNames()).withAlignment(Qt::AlignCenter),
        countColumn(QStringLiteral("yccs"), QStringLiteral("异常次数"), 80, true),
        GridColumn(QStringLiteral("ycyy"), QStringLiteral("异常原因"), 90),
        GridColumn(QStringLiteral("zcs"), QStringLiteral("zcs"), 60).hidden(),
    });
}

void ShowMealOrderSummary(QWidget* owner, db::Connection& connection, const QString& personFilter, const QDate& start,
                          const QDate& end, const std::function<void(const std::function<void()>&)>& underWait)
{
    TfrmBccx window(owner);
    window.setConnection(&connection);
    window.setConditions(personFilter, start, end);
    // The first query runs before the dialog is shown. openOnCanteenTab catches nothing, so a
    // failure passes into underWait instead of the window's own message.
    underWait([&] { window.openOnCanteenTab(); });
    ui::ModalRunner::current().run(window);
}

} // namespace canteen::txnledger

TfrmBccx::TfrmBccx(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmBccx"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    bcJH.setObjectName(QStringLiteral("bcJH"));
    HZ.setObjectName(QStringLiteral("HZ"));
    bccx.setObjectName(QStringLiteral("bccx"));
    bcST.setObjectName(QStringLiteral("bcST"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    RzPageBc = new QTabWidget(this);
    RzPageBc->setObjectName(QStringLiteral("RzPageBc"));
    layout->addWidget(RzPageBc, 1);

    DBGridEh3 = summaryGrid(
        RzPageBc, "DBGridEh3", bcJH,
        {GridColumn(QStringLiteral("stmc"), QStringLiteral("机构名称"), 160).withFooter(Footer::fixed(QStringLiteral("合计"))),
         dayColumn(false), GridColumn(QStringLiteral("jh"), QStringLiteral("报餐机号"), 90), mealColumn(),
         countColumn(QStringLiteral("sjcs"), QStringLiteral("报餐次数"), 90, true)});
    QVector<GridColumn> person{
        GridColumn(QStringLiteral("jg_bm"), QStringLiteral("部门"), 200),
        GridColumn(QStringLiteral("wz_gh"), QStringLiteral("工号"), 80),
        GridColumn(QStringLiteral("name"), QStringLiteral("姓名"), 80),
        GridColumn(QStringLiteral("jh_kh"), QStringLiteral("卡号"), 70).hidden(),
        countColumn(QStringLiteral("zccs"), QStringLiteral("早餐(次)"), 70, false),
        countColumn(QStringLiteral("wccs"), QStringLiteral("午餐(次)"), 70, false),
        countColumn(QStringLiteral("wanCS"), QStringLiteral("晚餐(次)"), 70, false),
        countColumn(QStringLiteral("yxcs"), QStringLiteral("夜宵(次)"), 70, false),
        countColumn(QStringLiteral("hzcs"), QStringLiteral("小计(次)"), 80, false),
    };
    // The amount fields of the work table stay empty; their columns are hidden.
    for (const char* amount : {"zcje", "wcje", "wanJE", "yxje", "hzje"})
        person << GridColumn(QString::fromLatin1(amount), QString::fromLatin1(amount), 70).hidden();
    DBGridEh2 = summaryGrid(RzPageBc, "DBGridEh2", HZ, std::move(person));
    // The last row of this tab is already the total. A summing footer would count it again:
    // persons with 8 and 5 plus the total 13 would give 26. That is also why the count columns
    // above are not summed.
    DBGridEh2->setFooterVisible(false);
    DBGridEh1 =
        summaryGrid(RzPageBc, "DBGridEh1", bccx,
                    {dayColumn(true), GridColumn(QStringLiteral("bmmc"), QStringLiteral("部门"), 200).hidden(), mealColumn(),
                     GridColumn(QStringLiteral("tc"), QStringLiteral("套餐"), 60).withAlignment(Qt::AlignCenter),
                     GridColumn(QStringLiteral("tcmc"), QStringLiteral("套餐名称"), 160),
                     countColumn(QStringLiteral("sjcs"), QStringLiteral("报餐次数"), 90, true)});
    DBGridEh4 = summaryGrid(RzPageBc, "DBGridEh4", bcST,
                            {dayColumn(true), GridColumn(QStringLiteral("stmc"), QStringLiteral("食堂名称"), 180), mealColumn(),
                             countColumn(QStringLiteral("sjcs"), QStringLiteral("报餐次数"), 90, true)});
    // The order of the addTab calls must follow MealOrderTab, with the chart last, because tab
    // indexes are used directly as enum values in runTab, gridOf and the title change.
    RzPageBc->addTab(DBGridEh3, QStringLiteral("按机号汇总"));
    RzPageBc->addTab(DBGridEh2, QStringLiteral("按人员汇总"));
    RzPageBc->addTab(DBGridEh1, QString::fromUtf8(kByDateTitle));
    RzPageBc->addTab(DBGridEh4, QStringLiteral("按食堂汇总"));
    tabChart = new QWidget(RzPageBc);
    tabChart->setObjectName(QStringLiteral("tabChart"));
    tabChart->setLayout(new QVBoxLayout);
    tabChart->layout()->setContentsMargins(0, 0, 0, 0);
    RzPageBc->addTab(tabChart, common::chartText(common::ChartText::Tab));

    auto* bottom = new QHBoxLayout;
    chkShowDept = new QCheckBox(QStringLiteral("显示部门"), this);
    chkShowDept->setObjectName(QStringLiteral("chkShowDept"));
    bottom->addWidget(chkShowDept);
    bottom->addStretch(1);
    btnPrint = common::AddToolButton(this, bottom, "btnPrint", QStringLiteral("打印"));
    btnExport = common::AddToolButton(this, bottom, "btnExport", QStringLiteral("导出EXCEL"));
    btnClose = common::AddToolButton(this, bottom, "btnClose", QStringLiteral("关闭"));
    layout->addLayout(bottom);

    // Chosen before the signal is connected, so building the window starts no query.
    RzPageBc->setCurrentIndex(kByCanteen);
    updateDepartmentBox();
    connect(RzPageBc, &QTabWidget::currentChanged, this, [this](int tab) {
        updateDepartmentBox();
        requery(tab);
    });
    connect(chkShowDept, &QCheckBox::toggled, this, &TfrmBccx::showDepartmentChanged);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmBccx::printCurrentTab);
    connect(btnExport, &QPushButton::clicked, this, &TfrmBccx::exportCurrentTab);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    resize(860, 560);
}

TfrmBccx::~TfrmBccx() = default;

void TfrmBccx::setConnection(db::Connection* connection)
{
    // Only the pointer is kept and each later query uses it, so the connection must outlive the
    // window's use.
    ADOCon = connection;
    for (db::Dataset* ds : {&bcJH, &HZ, &bccx, &bcST})
        ds->setConnection(connection);
}

void TfrmBccx::setConditions(const QString& personFilter, const QDate& start, const QDate& end)
{
    // An empty filter becomes "1=1" here, so the statements get a usable condition. Nothing is
    // queried yet; the dates are kept as dates because the bound is worked out from them.
    PersonCondition = MealPersonCondition(personFilter);
    DateCondition = MealDayCondition(start, end);
    StartDay = start;
    EndDay = end;
}

ui::DataGrid* TfrmBccx::gridOf(int tab) const
{
    switch (tab) {
    case kByTerminal: return DBGridEh3;
    case kByPerson: return DBGridEh2;
    case kByDate: return DBGridEh1;
    // Covers the canteen tab and the chart tab, so printing or exporting from the chart uses the
    // canteen rows.
    default: return DBGridEh4;
    }
}

void TfrmBccx::openOnCanteenTab()
{
    {
        // With signals live, a change of tab would run requery and the canteen query would be sent
        // twice. The constructor may also have left this tab current, in which case no signal
        // would come at all. So the signal is blocked, and the box update and the query are called
        // directly.
        const QSignalBlocker quiet(RzPageBc);
        RzPageBc->setCurrentIndex(kByCanteen);
    }
    updateDepartmentBox();
    runTab(kByCanteen);
}

void TfrmBccx::runTab(int tab)
{
    if (!ADOCon)
        return;
    switch (tab) {
    case kByTerminal: bcJH.open(*ADOCon, MealOrderTabStatement(*ADOCon, kByTerminal, StartDay, EndDay, PersonCondition)); break;
    case kByPerson: RunPersonSummary(*ADOCon, HZ, StartDay, EndDay, PersonCondition); break;
    case kByDate: {
        const bool byDepartment = chkShowDept->isChecked();
        bccx.open(*ADOCon, MealOrderTabStatement(*ADOCon, kByDate, StartDay, EndDay, PersonCondition, byDepartment));
        // Set after the query, so a failed one leaves the column as it was. Without departments
        // the statement returns bmmc empty.
        DBGridEh1->setColumnVisible(QStringLiteral("bmmc"), byDepartment);
        break;
    }
    case kByCanteen:
        bcST.open(*ADOCon, MealOrderTabStatement(*ADOCon, kByCanteen, StartDay, EndDay, PersonCondition));
        // Must follow the open, as the chart is computed from the rows of bcST.
        drawChart();
        break;
    default: break;
    }
}

void TfrmBccx::requery(int tab)
{
    ui::WaitCursor cursor;
    try {
        runTab(tab);
    } catch (const std::exception& e) {
        // Closing the dataset keeps rows of an earlier query from standing under the new choice.
        if (db::Dataset* ds = gridOf(tab)->dataset())
            ds->close();
        // The message waits for the user, so the wait cursor has to go first.
        cursor.release();
        reportError(e);
    }
}

void TfrmBccx::showDepartmentChanged(bool on)
{
    // printCurrentTab takes its title from this tab text, so printouts follow the choice too. The
    // box is visible only on the date tab, which makes that the tab to query again.
    RzPageBc->setTabText(kByDate, common::Tm(QString::fromUtf8(on ? kByDepartmentTitle : kByDateTitle)));
    requery(kByDate);
}

void TfrmBccx::updateDepartmentBox()
{
    chkShowDept->setVisible(RzPageBc->currentIndex() == kByDate);
}

void TfrmBccx::drawChart()
{
    // Kept in chart_ because printing renders it again later, whichever tab is then current.
    chart_ = common::MealOrderChartData(bcST);
    common::ShowChartIn(*tabChart, chart_);
}

void TfrmBccx::printCurrentTab()
{
    const int tab = RzPageBc->currentIndex();
    // The chart tab prints the canteen grid, so it takes that tab's name too.
    const QString title = windowTitle() + QStringLiteral(" - ") + RzPageBc->tabText(tab == kChartTab ? kByCanteen : tab);
    common::PrintGrid(this, *gridOf(tab), title, {common::RenderChart(chart_)}, StartDay, EndDay);
}

void TfrmBccx::exportCurrentTab()
{
    // This runs as a slot, and an exception must not escape into Qt's event loop.
    try {
        common::ExportGridToExcel(*gridOf(RzPageBc->currentIndex()), windowTitle());
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TfrmBccx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; without the flag, one the user had moved would jump
    // back to the middle.
    if (centred_)
        return;
    centred_ = true;
    // Centre minus centre gives the top left corner: on a free area of 1920 by 1040 at the origin,
    // an 860 by 560 window goes to (959-429, 519-279) = (530, 240).
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}
