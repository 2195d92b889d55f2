#pragma once

#include <QDialog>
#include <memory>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidgetItem;

namespace canteen::common {
class BusyRun;
}

namespace canteen::ui {
class CheckTree;
class DataGrid;
} // namespace canteen::ui

// `Tfrm_TillLedger`, the main window of the TillLedger plug-in: the rows of
// cyBill for a date range, narrowed by operator, meal period, terminal and
// category, with sums, sorting, filters, export, printing and a column
// chooser.
class Tfrm_TillLedger : public QDialog {
    Q_OBJECT
public:
    // Item data role of the tree nodes built from rows: the row's code.
    static constexpr int CodeRole = Qt::UserRole + 3;

    explicit Tfrm_TillLedger(QWidget* owner = nullptr);
    ~Tfrm_TillLedger() override;

    // Binds the window and its datasets to the host's connection.
    void attachConnection(canteen::db::Connection* connection);

    // Opening steps (run once, when the window is first shown). A failing
    // statement is shown with the server's message; the steps after it are
    // skipped and the window stays open with what was filled.
    void openWindow();

    // "查询": nothing while a query or another long step runs.
    void query();
    void refresh(); // "刷新"
    // "汇总": the summary chosen in "汇总方式：". By terminal and meal period
    // it fills the summary grid; by day and canteen and the early lunches
    // open the results window; the transfer records open their own window.
    void summarise();
    void exportData();     // "导出数据"
    void printReport();    // "打印"
    void designReport();   // "设计报表"
    void chooseColumns();  // "选择栏目"
    void filterByColumn(); // first entry of the pop-up menu
    void updatePopupCaption();

    // `ClearFilters`, `SetDetailMode`, `CheckedCodes`, `SelectionCondition`.
    void ClearFilters();
    void SetDetailMode(bool details);
    QString CheckedCodes(const canteen::ui::CheckTree& tree) const;
    QString SelectionCondition() const;

    // The trees, filled from their rows.
    void fillOperatorTree();
    void fillMealPeriodTree();
    void fillOrganisationTree();

    // The grid shown now and its dataset.
    canteen::ui::DataGrid* visibleGrid() const;
    // The report template of the grid in view, relative to the host folder.
    QString reportFile() const;
    canteen::db::Dataset& visibleDataset();

    canteen::db::Connection* ADOCon = nullptr;
    canteen::db::Dataset Rep;
    canteen::db::Dataset Glk;
    canteen::db::Dataset HZ;

    canteen::ui::CheckTree* CCTree = nullptr;
    canteen::ui::CheckTree* JGTree = nullptr;
    canteen::ui::CheckTree* GlkTree = nullptr;
    QPushButton* btCel = nullptr;       // 查询
    QPushButton* btEdit = nullptr;      // 汇总
    QPushButton* btRef = nullptr;       // 刷新
    QPushButton* ToolButton1 = nullptr; // 导出数据
    QPushButton* ToolButton7 = nullptr; // 打印
    QPushButton* ToolButton8 = nullptr; // 选择栏目
    QPushButton* btnGather = nullptr;   // 采集数据 (never shown here)
    QPushButton* ToolButton4 = nullptr; // 退出
    QDateEdit* bDate = nullptr;
    QDateEdit* eDate = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboHZ = nullptr;
    canteen::ui::DataGrid* DBGrid = nullptr;
    canteen::ui::DataGrid* DBGrid2 = nullptr;
    QLabel* StatusBar2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr; // "按[…]查询"
    QAction* N2 = nullptr; // "全部显示"
    QAction* N3 = nullptr; // "设计报表"

    bool ShowingDetails = true;
    bool LayoutChanged = false;

    // True while the opening steps, a query or a refresh run.
    bool isBusy() const;

    // Closing: keeps a chosen layout for the operator, frees the progress
    // dialog. A close during a query stops it and closes after.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readDetails();
    void summaryByTerminal();
    // The transfer records window, modal, when cyZzcz exists.
    void showTransferRecords();
    // By day and canteen, or the early lunches: in the results window.
    void showSummaryResults(int index);
    void buildDetailColumns();
    void buildSummaryColumns();
    void showCount(const canteen::db::Dataset& ds);
    void reportError(const QString& message);
    QString operatorNumber() const;

    std::unique_ptr<canteen::common::BusyRun> busy_;
    bool opened_ = false;
    bool closing_ = false;
    // Fields of Rep the remark column reads (-1 until the query opened).
    int typeField_ = -1;
    int bcField_ = -1;
    int rqField_ = -1;
};
