#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace canteen::common {
class ClickLabel;
}

namespace canteen::ui {
class CheckTree;
class DataGrid;
} // namespace canteen::ui

// `TfrmQuery2`, "条件查询": which transfers a query or a statistic reads,
// loaded or not and by the day range of the transfer time. The staff
// number, name and loading-date fields are shown disabled and add nothing.
class TfrmQuery2 : public QDialog {
    Q_OBJECT
public:
    // The date pickers start at today's date (the program's clock).
    explicit TfrmQuery2(QWidget* parent = nullptr);

    // "查询": refuses a start date after its end date (the dialog stays
    // open); otherwise builds DialogCondition and closes with OK.
    void accept() override;

    // The condition built by the last "查询"; the window empties it before
    // each showing, so a cancelled dialog leaves it empty.
    QString DialogCondition;

    QGroupBox* GroupBox1 = nullptr; // " 查询选项 "
    QCheckBox* chkHasCz = nullptr;  // 已圈存
    QCheckBox* chkNoCz = nullptr;   // 未圈存
    QCheckBox* chkDjrq = nullptr;   // 转帐日期：
    QDateEdit* dtpDjrq1 = nullptr;
    QDateEdit* dtpDjrq2 = nullptr;
    QLineEdit* edtGh = nullptr;   // 人员编号： (disabled)
    QLineEdit* edtName = nullptr; // 姓名： (disabled)
    QCheckBox* chkCzrq = nullptr; // 圈存日期： (disabled)
    QDateEdit* dtpCzrq1 = nullptr;
    QDateEdit* dtpCzrq2 = nullptr;
    QPushButton* btnOK = nullptr;     // 查询
    QPushButton* btnCancel = nullptr; // 取消
};

// `TfrmCZDJ`, "圈存查询": the bank transfers of cyZzcz and whether they have
// been loaded onto the cards, for chosen staff, with statistics by
// department and by canteen; export, print and report design. It only
// reads cyZzcz.
class TfrmCZDJ : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCZDJ(QWidget* owner = nullptr);
    ~TfrmCZDJ() override;

    // Binds the window's five datasets to the host's connection.
    void setConnection(canteen::db::Connection* connection);

    // Opening (run once, when first shown): the department list, the empty
    // records, the condition dialog, the person tree. A failing statement
    // is shown with the server's message and ends the steps.
    void openWindow();
    void fillPersonTree();
    void find();                 // "查找", Enter in the find box
    void queryRecords();         // "查询"
    void departmentStatistics(); // "部门统计"
    void canteenStatistics();    // "食堂统计"
    void refresh();              // "刷新"
    void functionCancelled();    // 新增, 删除, 修改, 保存, 取消, 导入数据
    void exportData();           // "导出数据"
    void printReport();          // "打印"
    void designReport();         // "设计报表"
    void filterByColumn();       // first entry of the pop-up menu
    void showAll();              // "全部显示"
    void updatePopupCaption();

    // `PersonCondition` of the tree as it is checked now ("" for everybody).
    QString checkedPersons() const;
    // The grid "导出数据" writes: the statistics grid shown, else the records
    // grid when its dataset is open; nullptr when there is nothing.
    canteen::ui::DataGrid* exportGrid() const;

    canteen::db::Connection* ADOCon = nullptr;
    canteen::db::Dataset RS;       // rows of the person tree
    canteen::db::Dataset xhbm;     // department list
    canteen::db::Dataset Rep;      // the records
    canteen::db::Dataset ADO_bmtj; // department statistics
    canteen::db::Dataset ado_sttj; // canteen statistics

    QString PersonCondition;
    TfrmQuery2* frmQuery2 = nullptr;

    QLabel* Label1 = nullptr;                       // 请选择人员：
    canteen::common::ClickLabel* lblFind = nullptr; // 查找
    QLineEdit* edtFind = nullptr;
    canteen::ui::CheckTree* TreeView1 = nullptr;
    QLabel* StatusBar1 = nullptr;      // 这里仅显示已发餐卡人员
    QPushButton* btnQuery = nullptr;   // 查询
    QPushButton* btnAdd = nullptr;     // 新增
    QPushButton* btnDelete = nullptr;  // 删除
    QPushButton* btnEdit = nullptr;    // 修改
    QPushButton* btnSave = nullptr;    // 保存
    QPushButton* btnCancel = nullptr;  // 取消
    QPushButton* btnBmtj = nullptr;    // 部门统计
    QPushButton* btnSttj = nullptr;    // 食堂统计
    QPushButton* btnRefresh = nullptr; // 刷新
    QPushButton* btnImport = nullptr;  // 导入数据
    QPushButton* btnExport = nullptr;  // 导出数据
    QPushButton* btnClose = nullptr;   // 退出
    canteen::ui::DataGrid* DBGrid = nullptr;
    canteen::ui::DataGrid* DBGridEh_bmtj = nullptr;
    canteen::ui::DataGrid* DBGridEh_sttj = nullptr;
    QLabel* lblRecCount = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr; // "按[…]查询"
    QAction* N2 = nullptr; // "全部显示"
    QAction* N3 = nullptr; // "设计报表"
    QAction* N4 = nullptr; // "打印"

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows one grid in the result area: the records (nullptr) or a statistics grid.
    void showGrid(canteen::ui::DataGrid* statistics);
    // Empties the dialog's condition, shows it; its condition after.
    QString askCondition();
    // The start of both statistics: their grid shown and unfiltered, the
    // dialog asked with "已圈存" checked, "未圈存" as given, both locked.
    QString askStatisticsCondition(canteen::ui::DataGrid* grid, canteen::db::Dataset& ds, bool notLoadedToo);
    // Opens `ds` on `sql` with the wait cursor and shows its count; a
    // failing statement is shown and leaves it closed. True when it opened.
    bool openDataset(canteen::db::Dataset& ds, const QString& sql);
    void showCount(const canteen::db::Dataset& ds);
    void currentRecordChanged();
    void showDepartmentPaths();
    // The report file, or "" after saying which file is missing.
    QString reportPath();
    void reportError(const QString& message);

    QHash<QString, QString> departmentNames_; // department number → name, from xhbm
    bool opened_ = false;
};
