#pragma once

#include <QDialog>

#include "domain/ledger/early_lunch.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace canteen::ui {
class CheckTree;
class DataGrid;
} // namespace canteen::ui

namespace canteen::common {

class ClickLabel;

// `TfrmRqSet`, the early-lunch list "午餐可提前就餐人员设置": staff chosen in
// a person tree get entries with a validity range in cyTqRs; entries older
// than 15 days at an opening are locked and can no longer be deleted.
class TfrmRqSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRqSet(QWidget* owner = nullptr);
    ~TfrmRqSet() override;

    void setConnection(db::Connection* connection);

    // Opening (run when first shown): locks old entries, fills the tree,
    // opens the list. A failing statement is shown with the server's message.
    void openWindow();

    void find();        // "查找", Enter in the find field
    void treeClicked(); // recounts the checked persons
    void query();       // "查询"
    void addEntries();  // "4、添加"
    void deleteEntry(); // "删除"
    void exportData();  // "导出"

    // `ListCondition` of the tree's checked nodes.
    domain::early_lunch::Selection ListCondition() const;

    db::Connection* ADOCon = nullptr;
    db::Dataset RS;  // rows of the person tree
    db::Dataset Rep; // the list

    ClickLabel* lblFind = nullptr; // "查找"
    QLineEdit* edtFind = nullptr;
    ui::CheckTree* TreeView1 = nullptr;
    QLabel* StaRS = nullptr;
    QDateEdit* bDate = nullptr;
    QDateEdit* eDate = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnExport = nullptr;
    ui::DataGrid* DBGrid = nullptr;
    QLabel* StatusBar2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reopens the list on `sql`; on failure the message is shown and the
    // list keeps what it showed.
    bool openList(const QString& sql);
    bool execute(const QString& sql);
    void reportError(const QString& message);

    bool opened_ = false;
};

} // namespace canteen::common
