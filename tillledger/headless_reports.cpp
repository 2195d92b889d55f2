/*
 * Runs the window's queries and summaries without a user and passes the resulting grids to a
 * writer. Each report is a closure that makes a new window, sets its date and choice controls, and
 * calls the same methods the buttons call. Results that stay in the window are written directly;
 * those that appear in a modal window are taken from it inside common::RunModally(), whose first
 * callable starts the command and whose second works on the window shown. The window must live
 * until the writer returns, because the grid and dataset belong to it.
 */
#include "tillledger/headless_reports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <memory>

#include "common/reports/results_window.h"
#include "platform/ui/data_grid.h"
#include "tillledger/main_window.h"
#include "tillledger/till_queries.h"
#include "tillledger/till_summaries.h"
#include "tillledger/transfer_queries.h"
#include "tillledger/transfer_window.h"

namespace canteen::tillledger {

namespace {

using common::HeadlessReport;
using common::ReportRefused;
using common::ReportRequest;
using common::ReportWriter;

const QString kWindowCaption = QStringLiteral("收支明细查询");

// The order matters: openWindow() returns at once without a connection, and it sets both dates to
// the current month, so the requested range has to be set after it. The window is not shown here,
// so showEvent() does not start the opening steps and they are called directly.
std::unique_ptr<Tfrm_TillLedger> openWindow(const ReportRequest& request)
{
    auto w = std::make_unique<Tfrm_TillLedger>();
    w->setWindowTitle(kWindowCaption);
    w->attachConnection(request.connection);
    w->openWindow();
    w->bDate->setDate(request.from);
    w->eDate->setDate(request.to);
    return w;
}

// Grid, dataset and report file follow the window's present mode, so this must come after the
// query or summary that sets the mode.
void writeVisible(Tfrm_TillLedger& w, const QString& caption, const ReportWriter& write)
{
    write(common::GridView(*w.visibleGrid(), &w.visibleDataset(), caption, w.reportFile()));
}

// category is a position in CategoryNames(), the list that also fills ComboBox1, so the same
// number gives the caption and the choice. It must lie within the list.
HeadlessReport detail(const char* name, int category)
{
    const QString item = CategoryNames().at(category);
    const QString caption = kWindowCaption + QLatin1Char(' ') + item;
    return {QString::fromLatin1(name), caption, false,
            [category, caption](const ReportRequest& request, const ReportWriter& write) {
                auto w = openWindow(request);
                w->ComboBox1->setCurrentIndex(category);
                w->query();
                writeVisible(*w, caption, write);
            }};
}

// kind is an index of ComboHZ and is compared with the same constants in summarise(). The lambda
// copies kind and item, so the report does not depend on the arguments after this returns.
HeadlessReport summary(const char* name, int kind, const char* caption)
{
    const QString item = QString::fromUtf8(caption); // the item of "汇总方式："
    return {QString::fromLatin1(name), item, false, [kind, item](const ReportRequest& request, const ReportWriter& write) {
                auto w = openWindow(request);
                w->ComboHZ->setCurrentIndex(kind);
                // The summary by terminal fills the window's own second grid; the other kinds open
                // a results window and need the modal route below.
                if (kind == kSummaryByTerminal) {
                    w->summarise();
                    writeVisible(*w, item, write);
                    return;
                }
                common::RunModally(
                    [&] { w->summarise(); },
                    [&](QWidget& window) {
                        // A cast to a reference throws std::bad_cast if another kind of window
                        // comes up, so a wrong window is never written as a result.
                        auto& results = dynamic_cast<common::TfrmRepEX&>(window);
                        write(common::withChart(common::GridView(*results.DBGrid, &results.Rep, item), results.chart()));
                    },
                    item);
            }};
}

enum class TransferView { Records, Departments, Canteens };

// Two modal windows are nested here: summarise() opens the transfer window, and the chosen command
// of that window opens the condition dialog. The inner RunModally() therefore sits inside the
// callback of the outer one, while the transfer window is still open.
HeadlessReport transfers(const char* name, TransferView view, const QString& caption)
{
    return {QString::fromLatin1(name), caption, view == TransferView::Records,
            [view, caption](const ReportRequest& request, const ReportWriter& write) {
                auto w = openWindow(request);
                w->ComboHZ->setCurrentIndex(kTransferRecords);
                common::RunModally([&] { w->summarise(); },
                                   [&](QWidget& window) {
                                       auto& czdj = dynamic_cast<TfrmCZDJ&>(window);
                                       czdj.openWindow();
                                       common::CheckRequestedPersons(*czdj.TreeView1, request);
                                       // The condition dialog: the transfers of the range, as the
                                       // operation presets whether loaded ones count.
                                       common::RunModally(
                                           [&] {
                                               if (view == TransferView::Records)
                                                   czdj.queryRecords();
                                               else if (view == TransferView::Departments)
                                                   czdj.departmentStatistics();
                                               else
                                                   czdj.canteenStatistics();
                                           },
                                           [&](QWidget& dialog) {
                                               auto& d = dynamic_cast<TfrmQuery2&>(dialog);
                                               // The check box and both dates are set before the
                                               // click, since the click on OK ends the dialog's
                                               // input.
                                               d.chkDjrq->setChecked(true);
                                               d.dtpDjrq1->setDate(request.from);
                                               d.dtpDjrq2->setDate(request.to);
                                               d.btnOK->click();
                                           },
                                           caption);
                                       if (view == TransferView::Records)
                                           write(common::GridView(*czdj.DBGrid, &czdj.Rep, caption, kTransferReport));
                                       else {
                                           // Departments and canteens have a grid each, and the
                                           // dataset is taken from the grid chosen, so the two
                                           // cannot get mixed up. Unlike the records, they name no
                                           // report file.
                                           ui::DataGrid& grid =
                                               view == TransferView::Departments ? *czdj.DBGridEh_bmtj : *czdj.DBGridEh_sttj;
                                           write(common::GridView(grid, grid.dataset(), caption));
                                       }
                                   },
                                   caption);
            }};
}

} // namespace

// The numbers 0 to 8 must stay in step with the order of CategoryNames(): a category inserted in
// the middle of that list would give the later reports another category under their old name.
QVector<HeadlessReport> TillLedgerReports()
{
    return {
        detail("till-detail-all", 0),
        detail("till-detail-issue", 1),
        detail("till-detail-recharge", 2),
        detail("till-detail-refund", 3),
        detail("till-detail-closing", 4),
        detail("till-detail-subsidy", 5),
        detail("till-detail-meal-order", 6),
        detail("till-detail-consumption", 7),
        detail("till-detail-replacement", 8),
        summary("till-terminals", kSummaryByTerminal, "按机号和餐次汇总"),
        summary("till-daily", kSummaryByDate, "按日期综合汇总表"),
        summary("till-early-lunches", kEarlyLunches, "午餐提前消费统计"),
        transfers("transfers", TransferView::Records, QStringLiteral("圈存查询")),
        transfers("transfers-departments", TransferView::Departments, kDepartmentExportName),
        transfers("transfers-canteens", TransferView::Canteens, kCanteenExportName),
    };
}

} // namespace canteen::tillledger
