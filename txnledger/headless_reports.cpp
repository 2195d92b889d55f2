/*
 * Builds the list of reports that drive the transaction window in place of an operator. Three
 * factories turn a name and an index into a report whose lambda opens a new window, sets the range
 * and the persons, picks the list item or tab and starts the operation. The filled grid then goes
 * to the writer, either from the main window or from the modal window the operation opens. The
 * connection must be attached before the opening steps, and the dates and persons set before the
 * operation, which reads them when it starts.
 */
#include "txnledger/headless_reports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <memory>

#include "common/reports/results_window.h"
#include "platform/ui/data_grid.h"
#include "txnledger/main_window.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/meal_order_window.h"
#include "txnledger/txn_queries.h"
#include "txnledger/txn_summaries.h"

namespace canteen::txnledger {

namespace {

using common::HeadlessReport;
using common::ReportRefused;
using common::ReportRequest;
using common::ReportWriter;

const QString kWindowCaption = QStringLiteral("消费明细");

// The window over the request: opened as the host opens it, the range set,
// the persons checked.
std::unique_ptr<Tfrm_TxnLedger> openWindow(const ReportRequest& request)
{
    auto w = std::make_unique<Tfrm_TxnLedger>();
    w->setWindowTitle(kWindowCaption);
    w->attachConnection(request.connection);
    if (!w->doShow())
        throw ReportRefused(QStringLiteral("the window's opening steps failed"));
    w->setDateRange(request.from, request.to);
    common::CheckRequestedPersons(*w->TreeView1, request);
    return w;
}

// Chooses the list item `text`; the window may not offer it.
void choose(QComboBox& box, const QString& text)
{
    // findText gives -1 for an absent item. doShow removes the anomaly category when the query for
    // meal-order terminals comes back empty, so the anomaly report ends here with a refusal.
    const int index = box.findText(text);
    if (index < 0)
        throw ReportRefused(QStringLiteral("the window does not offer ") + text);
    box.setCurrentIndex(index);
}

void writeVisible(Tfrm_TxnLedger& w, const QString& caption, const ReportWriter& write)
{
    // Read after the operation, since doQuery can change the view mode: the anomaly category ends
    // in mode 4, so the grid is DBGrid5 and the template cyRSBC.frf.
    const Tfrm_TxnLedger::PrintChoice print = w.printChoice();
    write(common::GridView(*w.visibleGrid(), w.datasetOf(w.ViewMode), caption, print.relativePath));
}

HeadlessReport detail(const char* name, int category)
{
    // Captured by value below, because the lambda may run after this function has returned and its
    // locals are gone.
    const QString item = Categories().at(category).item;
    return {QString::fromLatin1(name), kWindowCaption + QLatin1Char(' ') + item, true,
            [item](const ReportRequest& request, const ReportWriter& write) {
                auto w = openWindow(request);
                choose(*w->ComboBox1, item);
                w->doQuery();
                writeVisible(*w, kWindowCaption + QLatin1Char(' ') + item, write);
            }};
}

HeadlessReport summary(const char* name, int kind, bool takesPersons)
{
    const QString item = SummaryKinds().at(kind);
    return {QString::fromLatin1(name), item, takesPersons, [kind, item](const ReportRequest& request, const ReportWriter& write) {
                auto w = openWindow(request);
                // Must follow openWindow: doShow ends in SetViewMode(0), which resets this box to
                // -1.
                w->ComboBox2->setCurrentIndex(kind);
                // Three kinds fill a grid of the main window and return. The two others show the
                // results window from inside doSummary, so their grid has to be read in the
                // callback, while that window is up.
                if (kind != kDailyMealSummary && kind != kDepartmentMealSummary) {
                    w->doSummary();
                    writeVisible(*w, item, write);
                    return;
                }
                common::RunModally(
                    [&] { w->doSummary(); },
                    [&](QWidget& window) {
                        auto& results = dynamic_cast<common::TfrmRepEX&>(window);
                        write(common::withChart(common::GridView(*results.DBGrid, &results.Rep, item), results.chart()));
                    },
                    item);
            }};
}

HeadlessReport mealOrders(const char* name, int tab, bool byDepartment, const char* caption)
{
    const QString title = QStringLiteral("报餐汇总 ") + QString::fromUtf8(caption);
    return {QString::fromLatin1(name), title, true,
            [tab, byDepartment, title](const ReportRequest& request, const ReportWriter& write) {
                auto w = openWindow(request);
                common::RunModally([&] { w->doMealOrderSummary(); },
                                   [&](QWidget& window) {
                                       auto& summary = dynamic_cast<TfrmBccx&>(window);
                                       summary.RzPageBc->setCurrentIndex(tab);
                                       // The department report is the date tab with this box
                                       // checked; for the other reports the box keeps the state
                                       // the window gave it.
                                       if (byDepartment)
                                           summary.chkShowDept->setChecked(true);
                                       ui::DataGrid& grid = *summary.gridOf(tab);
                                       write(common::withChart(common::GridView(grid, grid.dataset(), title), summary.chart()));
                                   },
                                   title);
            }};
}

} // namespace

QVector<HeadlessReport> TxnLedgerReports()
{
    // The numbers are positions in Categories(), looked up while this list is built. Reordering
    // the categories without the same change here would put another category's rows under an old
    // report name.
    return {
        detail("txn-detail-all", 0),
        detail("txn-detail-issue", 1),
        detail("txn-detail-recharge", 2),
        detail("txn-detail-refund", 3),
        detail("txn-detail-replacement", 4),
        detail("txn-detail-subsidy", 5),
        detail("txn-detail-meal-order", 6),
        detail("txn-detail-consumption", 7),
        detail("txn-detail-leavers", 8),
        detail("txn-anomalies", kAnomalyCategory),
        summary("txn-person-meals", kPersonMealSummary, true),
        summary("txn-departments", kDepartmentSummary, true),
        summary("txn-person-balance", kPersonBalanceSummary, true),
        summary("txn-daily-meals", kDailyMealSummary, false),
        summary("txn-department-meals", kDepartmentMealSummary, true),
        mealOrders("meal-orders-by-terminal", kByTerminal, false, "按机号汇总"),
        mealOrders("meal-orders-by-person", kByPerson, false, "按人员汇总"),
        mealOrders("meal-orders-by-date", kByDate, false, "按日期汇总"),
        mealOrders("meal-orders-by-department", kByDate, true, "按部门汇总"),
        mealOrders("meal-orders-by-canteen", kByCanteen, false, "按食堂汇总"),
    };
}

} // namespace canteen::txnledger
