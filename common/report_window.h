#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>
#include <functional>

#include "common/reports/busy_run.h"
#include "domain/ledger/report_steps.h"
#include "domain/site/messages.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QComboBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace canteen::ui {
class CheckTree;
class DataGrid;
} // namespace canteen::ui

namespace canteen::common {

// A label that acts as a link: the hand cursor and a click signal.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// `TfrmRep`: the base of the report windows. A person tree with its search
// on the left; on the right a tool bar, the date range and two lists, the
// result grid and its status line. It runs the opening steps that bring
// cyBill up to date before anything is shown, builds the person filter,
// refreshes, exports and exits. Derived windows bind the query buttons and
// may replace show (by extending it), refresh and export.
class TfrmRep : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRep(QWidget* owner = nullptr);
    ~TfrmRep() override;

    // Binds the window and its datasets to the host's connection.
    virtual void attachConnection(db::Connection* connection);

    // ---- operations ---------------------------------------------------------------
    // The opening steps (also run by the first show): localisation, the replay
    // bookkeeping, the tree, the current month, consolidation, the type
    // correction pass. A database error is reported and ends the steps;
    // false then.
    virtual bool doShow();
    // `BuildPersonFilter` over the tree as it is checked now.
    domain::PersonFilter buildPersonFilter() const;
    void FillPersonTree();
    // Find: the person whose work number or name is the search text.
    void doFind();
    virtual void doRefresh();
    virtual void doExport();
    bool isBusy() const { return busy_.busy(); }

    // The first and last day of the range.
    QDate startDate() const;
    QDate endDate() const;
    void setDateRange(const QDate& start, const QDate& end);

    // ---- controls (named as the system names them) -------------------------------
    db::Connection* ADOCon = nullptr;
    db::Dataset Rep;
    db::Dataset RS;
    domain::MessageTable messages{50};

    QLabel* Label32 = nullptr;
    ClickLabel* lblFind = nullptr;
    QLineEdit* edtFind = nullptr;
    ui::CheckTree* TreeView1 = nullptr;
    QLabel* StaRS = nullptr;
    QToolButton* btCel = nullptr;
    QToolButton* btEdit = nullptr;
    QToolButton* btnBCHZ = nullptr;
    QFrame* btnBCHZFG = nullptr;
    QToolButton* btRef = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton7 = nullptr;
    QToolButton* ToolButton8 = nullptr;
    QToolButton* btnGather = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QLabel* Label1 = nullptr;
    QDateEdit* bDate = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* eDate = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    ui::DataGrid* DBGrid = nullptr;
    QLabel* StatusBar2 = nullptr;
    QLabel* StatusProgress = nullptr; // what a long step is doing
    QSplitter* Splitter1 = nullptr;

    static constexpr int kFetchPageRows = common::kFetchPageRows;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Closing waits for a fetch in progress to stop; the closing steps run once.
    void done(int result) override;
    // What a derived window does when it closes.
    virtual void closingSteps() {}

    // Where derived windows put their further grids (the result area).
    QVBoxLayout* resultLayout() const { return resultLayout_; }
    // The panel of the date range and the lists (derived windows add to it).
    QWidget* rangePanel() const { return rangePanel_; }

    // Runs `step` under the wait cursor with `progress` in the status line;
    // the window's panels are disabled and its own commands ignored
    // meanwhile. The cursor, the panels and the line return on every exit
    // path.
    void busyStep(const QString& progress, const std::function<void()>& step);
    // Inside a step: `text` in the status line, and pending events handled
    // (at most every 100 ms); a step that moves on part by part shows how far it is.
    void showProgress(const QString& text) { busy_.showProgress(text); }
    // Inside a step: true once a close was asked for; the step should stop.
    bool stopRequested() const { return busy_.stopRequested(); }
    // Opens `dataset` on `sql` in pages: the grid shows the first rows at
    // once, the status line counts the rows read, and pending events are
    // handled between pages. A close requested meanwhile stops the fetch.
    void openInPages(db::Dataset& dataset, const QString& sql);
    // "记录数量 = " + count.
    void showRecordCount(int count);
    // The standard error message of the framework for a failed operation.
    void reportError(const std::exception& error);
    // The window's grids' and tool bar's commands: false (and nothing
    // happens) while a long step runs.
    bool ready() const { return !busy_.busy(); }

private:
    void buildLayout();
    void updateSelectedCount();
    bool deferWhileBusy();
    void runClosingSteps();

    QVBoxLayout* resultLayout_ = nullptr;
    QWidget* rangePanel_ = nullptr;
    QWidget* toolPanel_ = nullptr;
    QWidget* leftPanel_ = nullptr;
    BusyRun busy_{*this};
    bool shown_ = false;
    bool countQueued_ = false;
    bool closed_ = false;
};

} // namespace canteen::common
