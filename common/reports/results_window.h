#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

#include "common/reports/charts.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;

namespace canteen::ui {
class DataGrid;
}

namespace canteen::common {

// `TfrmRepEX`, the summary results window of both report plug-ins: one
// dataset in a grid whose columns are the dataset's fields, the caller's
// date range (read-only), export and close; for the early-lunch statistics
// also the early-lunch list.
class TfrmRepEX : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRepEX(QWidget* owner = nullptr);
    ~TfrmRepEX() override;

    // Caption and status line: the summary's name.
    void setSummaryName(const QString& name);
    void setConnection(db::Connection* connection);
    void setDates(const QDate& from, const QDate& to);
    void showStaffButton(bool visible);

    // `BuildResultColumns`: one centred column per field of Rep, named and
    // titled by the field; floating-point fields as "0.00"; 100 wide when
    // Rep has fewer than 5 fields, else 90.
    void BuildResultColumns();
    // The "图表" tab beside the grid, drawn from Rep's rows as the grid
    // shows them; hidden for a summary that has no chart. With a chart,
    // "打印" prints the grid and the chart.
    void BuildChart();
    const ChartData& chart() const { return chart_; }

    void printResults(); // "打印"

    void exportData();         // "导出数据"
    void openEarlyLunchList(); // "人员设置"

    db::Connection* ADOCon = nullptr;
    db::Dataset Rep;

    QPushButton* btnRySz = nullptr;     // 人员设置
    QPushButton* btCel = nullptr;       // 查询
    QPushButton* btEdit = nullptr;      // 汇总
    QPushButton* btRef = nullptr;       // 刷新
    QPushButton* ToolButton7 = nullptr; // 打印
    QPushButton* ToolButton8 = nullptr; // 选择栏目
    QPushButton* ToolButton1 = nullptr; // 导出数据
    QPushButton* ToolButton4 = nullptr; // 关闭
    QDateEdit* bDate = nullptr;
    QDateEdit* eDate = nullptr;
    QTabWidget* tabResults = nullptr; // the grid, the chart
    ui::DataGrid* DBGrid = nullptr;
    QWidget* tabChart = nullptr;
    QLabel* StatusBar2 = nullptr;

private:
    ChartData chart_;
};

// How ShowResults ended.
enum class ResultsOutcome { NotOpen, Empty, Shown };

// The caller's flow of the results window: created with `owner`,
// maximised, named, on the connection, with the caller's dates and the
// "人员设置" button as asked; `fill` opens its dataset Rep. When Rep has rows
// the columns are built and the window is shown modally. The window is
// freed in every case; what `fill` throws passes to the caller.
ResultsOutcome ShowResults(QWidget* owner, db::Connection& connection, const QString& name, const QDate& from, const QDate& to,
                           bool staffButton, const std::function<void(TfrmRepEX&)>& fill);

} // namespace canteen::common
