#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>

#include "common/reports/charts.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/ui/grid_column.h"

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace canteen::ui {
class DataGrid;
}

// `TfrmBccx` ("报餐汇总"): the meals ordered, net of cancellations, per
// terminal, person, day and set meal, or canteen, one tab each; every tab
// queries afresh when chosen. Export of the tab in view, close.
class TfrmBccx : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBccx(QWidget* owner = nullptr);
    ~TfrmBccx() override;

    // Binds the four datasets to the host's connection.
    void setConnection(canteen::db::Connection* connection);
    // The window's conditions: the person filter ("" for everybody) and the
    // meal days from `start` to `end`.
    void setConditions(const QString& personFilter, const QDate& start, const QDate& end);

    // ---- operations ---------------------------------------------------------------
    // Selects "按食堂汇总" and runs its statement; a failing statement throws.
    void openOnCanteenTab();
    // Runs the statement of a tab (0 to 3) into its dataset; throws on failure.
    void runTab(int tab);
    // "导出EXCEL": the grid of the tab in view.
    void exportCurrentTab();
    // "打印": the grid of the tab in view (on the chart, the canteen tab's)
    // with the chart of the meals per day after it.
    void printCurrentTab();
    // The "图表" tab: the meals ordered per day, from the canteen tab's rows.
    const canteen::common::ChartData& chart() const { return chart_; }

    canteen::ui::DataGrid* gridOf(int tab) const;

    canteen::db::Connection* ADOCon = nullptr;
    QString DateCondition;   // " Between '<start>' and '<end>'"
    QString PersonCondition; // the person filter, or "1=1"
    QDate StartDay, EndDay;  // the meal days of DateCondition

    canteen::db::Dataset bcJH; // by terminal
    canteen::db::Dataset HZ;   // by person, over the work table
    canteen::db::Dataset bccx; // by day and set meal (and department)
    canteen::db::Dataset bcST; // by canteen

    QTabWidget* RzPageBc = nullptr;
    canteen::ui::DataGrid* DBGridEh3 = nullptr; // 按机号汇总
    canteen::ui::DataGrid* DBGridEh2 = nullptr; // 按人员汇总
    canteen::ui::DataGrid* DBGridEh1 = nullptr; // 按日期汇总
    canteen::ui::DataGrid* DBGridEh4 = nullptr; // 按食堂汇总
    QWidget* tabChart = nullptr;                // 图表
    QCheckBox* chkShowDept = nullptr;           // 显示部门
    QPushButton* btnPrint = nullptr;            // 打印
    QPushButton* btnExport = nullptr;           // 导出EXCEL
    QPushButton* btnClose = nullptr;            // 关闭

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A tab chosen, "显示部门" ticked or cleared: the query under the wait
    // cursor; a failure is reported and leaves the tab's grid empty.
    void requery(int tab);
    void showDepartmentChanged(bool on);
    void updateDepartmentBox();
    void drawChart();

    canteen::common::ChartData chart_;
    bool centred_ = false;
};

namespace canteen::txnledger {

// The meal column (0 to 3) shown as "早餐", "午餐", "晚餐", "夜宵".
ui::ValueNames MealValueNames();

// The columns of the anomaly grid (`DBGrid5` over `RSBC`).
void SetAnomalyColumns(ui::DataGrid& grid);

// "报餐汇总" of the transaction window: the window made with `owner` on the
// connection and the conditions, opened on "按食堂汇总" inside `underWait`
// (the caller's wait cursor), then shown modally through the runner in
// force and freed. A failing opening statement throws; the window is then
// not shown.
void ShowMealOrderSummary(QWidget* owner, db::Connection& connection, const QString& personFilter, const QDate& start,
                          const QDate& end, const std::function<void(const std::function<void()>&)>& underWait);

} // namespace canteen::txnledger
