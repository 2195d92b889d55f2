#pragma once

#include <QString>

#include "common/report_window.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QAction;
class QMenu;
class QProgressBar;

namespace canteen::ui {
class DataGrid;
}

// `Tfrm_TxnLedger` ("消费明细"): the transactions of the checked persons
// over a date range and a category, with column totals; filters, sorting,
// the column chooser and the export of the grid in view.
class Tfrm_TxnLedger : public canteen::common::TfrmRep {
    Q_OBJECT
public:
    explicit Tfrm_TxnLedger(QWidget* owner = nullptr);

    void attachConnection(canteen::db::Connection* connection) override;

    // ---- operations ---------------------------------------------------------------
    // The base's opening steps, then the category list, the schema steps,
    // the operator list and the saved layout of the detail grid.
    bool doShow() override;
    // "查询": the detail of the chosen category. A failing query is reported
    // with the database's message and leaves the grid empty.
    void doQuery();
    // "报餐汇总": the meal-order summary window over the checked persons and
    // the date range.
    void doMealOrderSummary();
    void SetViewMode(int mode);
    // "选择栏目" (details only).
    void doChooseColumns();
    // "刷新" (details only): consolidation, then the same query again.
    void doRefresh() override;
    // "导出数据": the grid in view, under the name of its mode.
    void doExport() override;
    // "按[…]查询": a filter on the current column of the grid in view.
    void doFieldQuery();
    // "全部显示".
    void ClearFilters();
    // "汇总": the summary chosen in "汇总方式：". A database error is
    // reported with the database's message and ends the summary.
    void doSummary();
    // "扣错退款" and "充值纠错改退款" on the current row of the detail list.
    void doRefundCorrection();
    void doRechargeCorrection();
    // "打印": the grid in view through its report template, with the
    // company, the date range and the operator; "报表文件不存在！" when the
    // template is missing. Nothing before the first query.
    void doPrint();
    // "设计报表": the template of the grid in view in the report designer
    // (a missing one is started afresh and saved where it belongs).
    void doDesign();
    // The report template of a view mode (0 to 4), relative to the host folder.
    static QString reportTemplate(int mode);
    // What "打印" prints now: the template (relative, and found in the host
    // folder or empty) and the dataset of the grid in view; the detail of
    // leavers through their own template when the site has one.
    struct PrintChoice {
        QString relativePath;
        QString path;
        canteen::db::Dataset* dataset = nullptr;
    };
    PrintChoice printChoice();

    // The grid of a view mode (0 to 4) and its dataset.
    canteen::ui::DataGrid* gridOf(int mode) const;
    canteen::db::Dataset* datasetOf(int mode);
    canteen::ui::DataGrid* visibleGrid() const { return gridOf(ViewMode); }
    // The operator's layout table of the detail grid.
    QString layoutTable() const;

    int ViewMode = 0;
    bool LayoutChanged = false;

    canteen::db::Dataset HZ;   // person meal summary
    canteen::db::Dataset BMHZ; // department summary
    canteen::db::Dataset RSHZ; // person balance summary
    canteen::db::Dataset RSBC; // meal-order anomalies
    canteen::db::Dataset Glk;  // operator list: management-card holders
    canteen::ui::DataGrid* DBGrid2 = nullptr;
    canteen::ui::DataGrid* DBGrid3 = nullptr;
    canteen::ui::DataGrid* DBGrid4 = nullptr;
    canteen::ui::DataGrid* DBGrid5 = nullptr;
    QProgressBar* p = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr; // "按[…]查询"
    QAction* N2 = nullptr; // "全部显示"

protected:
    // Keeps the chosen layout and drops the anomaly work table.
    void closingSteps() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildDetailGrid();
    void buildSummaryGrids();
    void settleRefunds();
    void runSchemaSteps();
    // The summaries of the main window's grids (view modes 1 to 3).
    void personMealSummary();
    void departmentSummary();
    void personBalanceSummary();
    // The summaries of the results window; the view mode stays.
    void showSummaryResults(int kind);
};
