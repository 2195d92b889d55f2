/*
 * Builds and runs the common base of the report windows: a person tree beside a tool bar, a date
 * range and a result grid fed by the dataset Rep. The first show queues doShow(), which fills the
 * tree and runs the consolidation. Long work goes through busyStep() to BusyRun, which disables
 * the panels, handles pending events at intervals and carries the request to stop. A close during
 * such work is put off until the step has ended; the closing steps then run once.
 * attachConnection() has to come before the first show, since the opening steps need the
 * connection.
 */
#include "common/report_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/grid_support.h"
#include "common/localise.h"
#include "common/tree.h"
#include "domain/ledger/consolidation.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/db/error.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"

namespace canteen::common {

using namespace canteen::domain;

namespace {

// Appends the button to the row, so the order of the calls in buildLayout() is the order on the
// tool bar.
QToolButton* toolButton(QWidget* parent, QHBoxLayout* row, const char* name, const char* text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setMinimumHeight(30);
    row->addWidget(b);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QDateEdit* datePicker(QWidget* parent, const char* name)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    // Set before the width below is taken, because sizeHint() measures the text in the current
    // display format.
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setMinimumWidth(d->sizeHint().width()); // the whole date stays readable
    return d;
}

QLabel* statusPanel(QWidget* parent, const char* name, const char* text)
{
    QLabel* l = label(parent, name, text);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumHeight(22);
    return l;
}

// The date range and the two lists: on one line while the window is wide
// enough, the lists on a second line below the range when it is not, so
// that a narrow screen (800 pixels) shows every part whole. Its minimum
// width is that of the two lines.
class RangePanel : public QFrame {
public:
    explicit RangePanel(QWidget* parent) : QFrame(parent)
    {
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        first_ = new QHBoxLayout;
        second_ = new QHBoxLayout;
        rows->addLayout(first_);
        rows->addLayout(second_);
    }

    // The range stays on the first line for good; the lists move between the lines. Both lines end
    // in a stretch, which keeps their parts packed to the left. To be called once, as a second
    // call would add further stretches.
    void setParts(const QList<QWidget*>& range, const QList<QWidget*>& lists)
    {
        range_ = range;
        lists_ = lists;
        for (QWidget* w : range_)
            first_->addWidget(w);
        first_->addStretch();
        second_->addStretch();
        place(true);
    }

    // The width is that of the wider line, even while all parts share one. With the layout's own
    // minimum the parent could not make the panel narrower than the single line, and resizeEvent()
    // would not get to see a width that calls for two. The height is that of the present
    // arrangement.
    QSize minimumSizeHint() const override
    {
        const QSize whole = QFrame::minimumSizeHint();
        return QSize(std::max(widthOf(range_), widthOf(lists_)), whole.height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        // The width needed does not depend on the present arrangement, so the panel cannot flip
        // back and forth at one size. With 400 for the range, 380 for the lists and the spacing of
        // 4, the lists join the first line from a width of 784 and drop to the second at 783.
        const int oneLine = widthOf(range_) + layout()->spacing() + widthOf(lists_);
        const bool fits = width() >= oneLine;
        if (fits != oneLine_)
            place(fits);
    }

private:
    // Takes the larger of hint and set minimum for each part, as the lists have minimum widths of
    // their own. A spacing is counted after the last part too: widths 60 and 110 with spacing 6
    // give 182.
    int widthOf(const QList<QWidget*>& parts) const
    {
        int w = 0;
        for (QWidget* p : parts)
            w += std::max(p->minimumSizeHint().width(), p->minimumWidth()) + first_->spacing();
        return w;
    }

    // The lists after the range on the first line, or alone on the second.
    void place(bool oneLine)
    {
        // Recorded here so that resizeEvent() moves the widgets just when the answer changes.
        oneLine_ = oneLine;
        QHBoxLayout* to = oneLine ? first_ : second_;
        // On the first call, from setParts(), the lists are in neither line yet; removing a widget
        // that a layout does not hold does nothing.
        QHBoxLayout* from = oneLine ? second_ : first_;
        for (QWidget* w : lists_)
            from->removeWidget(w);
        // The index lies before the closing stretch. With four range parts at 0 to 3 the stretch
        // is at 4, so the lists go in at 4 to 7 and push it to 8; on the second line they start at
        // 0.
        int at = oneLine ? range_.size() : 0;
        for (QWidget* w : lists_)
            to->insertWidget(at++, w);
        // One line and two lines differ in height, so the parent layout has to ask for the size
        // again.
        updateGeometry();
    }

    QHBoxLayout* first_ = nullptr;
    QHBoxLayout* second_ = nullptr;
    QList<QWidget*> range_;
    QList<QWidget*> lists_;
    bool oneLine_ = true;
};

} // namespace

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

// A click counts when the left button is released over the label; dragging off it before the
// release cancels the click.
void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TfrmRep::TfrmRep(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmRep"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    // Comes first: the calls to busy_ below hand over panels, the grid and the status label that
    // are created here.
    buildLayout();
    // These are disabled while a step runs. Of the grid it is just the header, so the rows
    // themselves stay enabled during a long fetch.
    busy_.setCommands({toolPanel_, rangePanel_, leftPanel_, DBGrid->horizontalHeader()});
    busy_.setStatusLine(StatusProgress);
    // Opens maximised and centred (a plug-in entry may open it in the normal state).
    setWindowState(Qt::WindowMaximized);
}

TfrmRep::~TfrmRep() = default;

// Creates the controls, gives them the object names by which the language file finds their texts,
// and connects the commands common to the report windows. The query, summary, print, column and
// gather buttons get no handler here.
void TfrmRep::buildLayout()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    outer->addWidget(Splitter1);

    // Left: the person tree and its search.
    leftPanel_ = new QWidget(Splitter1);
    auto* left = new QVBoxLayout(leftPanel_);
    left->setContentsMargins(4, 4, 2, 4);
    auto* head = new QHBoxLayout;
    Label32 = label(leftPanel_, "Label32", "请选择人员：");
    QFont bold = Label32->font();
    bold.setBold(true);
    Label32->setFont(bold);
    lblFind = new ClickLabel(QStringLiteral("查找"), leftPanel_);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    lblFind->setStyleSheet(QStringLiteral("color: #0645ad; text-decoration: underline;"));
    head->addWidget(Label32);
    head->addStretch();
    head->addWidget(lblFind);
    left->addLayout(head);
    edtFind = new QLineEdit(leftPanel_);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setToolTip(QStringLiteral("请输入工号或姓名后回车查询"));
    edtFind->setPlaceholderText(edtFind->toolTip());
    left->addWidget(edtFind);
    TreeView1 = new ui::CheckTree(leftPanel_);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    left->addWidget(TreeView1, 1);
    // The temporary byte array lives until the end of the statement, and the label has copied the
    // text into a QString by then.
    StaRS = statusPanel(leftPanel_, "StaRS", (QByteArray(kSelectedCountText) + '0').constData());
    left->addWidget(StaRS);

    // Right: tool bar, range panel, results, status line.
    auto* right = new QWidget(Splitter1);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(2, 4, 4, 4);
    rl->setSpacing(4);
    toolPanel_ = new QFrame(right);
    toolPanel_->setObjectName(QStringLiteral("ToolBar1"));
    auto* tools = new QHBoxLayout(toolPanel_);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(2);
    btCel = toolButton(toolPanel_, tools, "btCel", "查询");
    btEdit = toolButton(toolPanel_, tools, "btEdit", "汇总");
    btnBCHZ = toolButton(toolPanel_, tools, "btnBCHZ", "报餐汇总");
    btnBCHZFG = new QFrame(toolPanel_);
    btnBCHZFG->setObjectName(QStringLiteral("btnBCHZFG"));
    btnBCHZFG->setFrameShape(QFrame::VLine);
    btnBCHZFG->setFrameShadow(QFrame::Sunken);
    tools->addWidget(btnBCHZFG);
    btRef = toolButton(toolPanel_, tools, "btRef", "刷新");
    ToolButton1 = toolButton(toolPanel_, tools, "ToolButton1", "导出数据");
    ToolButton7 = toolButton(toolPanel_, tools, "ToolButton7", "打印");
    ToolButton8 = toolButton(toolPanel_, tools, "ToolButton8", "选择栏目");
    btnGather = toolButton(toolPanel_, tools, "btnGather", "采集数据");
    ToolButton4 = toolButton(toolPanel_, tools, "ToolButton4", "退出");
    tools->addStretch();
    rl->addWidget(toolPanel_);

    // Kept under its own type as well, since the member is a plain QWidget pointer without
    // setParts().
    auto* rangePanel = new RangePanel(right);
    rangePanel_ = rangePanel;
    rangePanel_->setObjectName(QStringLiteral("Panel2"));
    Label1 = label(rangePanel_, "Label1", "日期范围：");
    bDate = datePicker(rangePanel_, "bDate");
    Label2 = label(rangePanel_, "Label2", "-");
    eDate = datePicker(rangePanel_, "eDate");
    Label3 = label(rangePanel_, "Label3", "查询分类：");
    ComboBox1 = new QComboBox(rangePanel_);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(100);
    Label4 = label(rangePanel_, "Label4", "汇总条件：");
    ComboBox2 = new QComboBox(rangePanel_);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setMinimumWidth(110);
    rangePanel->setParts({Label1, bDate, Label2, eDate}, {Label3, ComboBox1, Label4, ComboBox2});
    rl->addWidget(rangePanel_);

    resultLayout_ = new QVBoxLayout;
    resultLayout_->setContentsMargins(0, 0, 0, 0);
    DBGrid = new ui::DataGrid(right);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    // The grid shows whatever Rep holds, so queries and refreshes work on the dataset and do not
    // fill the grid themselves.
    DBGrid->setDataset(&Rep);
    resultLayout_->addWidget(DBGrid);
    rl->addLayout(resultLayout_, 1);
    auto* status = new QHBoxLayout;
    StatusBar2 = statusPanel(right, "StatusBar2", (QByteArray(kRecordCountText) + '0').constData());
    StatusBar2->setMinimumWidth(200);
    StatusProgress = statusPanel(right, "StatusProgress", "");
    status->addWidget(StatusBar2);
    status->addWidget(StatusProgress, 1);
    rl->addLayout(status);

    Splitter1->addWidget(leftPanel_);
    Splitter1->addWidget(right);
    // Extra width goes to the result side, and the tree keeps its width when the window grows.
    Splitter1->setStretchFactor(1, 1);
    leftPanel_->setMinimumWidth(180);
    Splitter1->setSizes({260, 1000});
    resize(1200, 760);

    connect(lblFind, &ClickLabel::clicked, this, [this] { doFind(); });
    connect(edtFind, &QLineEdit::returnPressed, this, [this] { doFind(); });
    // The count follows every change of a check mark; a check that ticks a
    // whole department changes many nodes, so the count is taken once after.
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this] {
        // Ticking a department of 40 people may signal 40 changes; the first queues the count and
        // the others return here.
        if (countQueued_)
            return;
        countQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before counting, so that a later change queues a new count.
            countQueued_ = false;
            updateSelectedCount();
        });
    });
    // The call is virtual, so a derived window's own refresh runs from this button; the export
    // button works the same way.
    connect(btRef, &QToolButton::clicked, this, [this] {
        if (ready())
            doRefresh();
    });
    connect(ToolButton1, &QToolButton::clicked, this, [this] {
        if (ready())
            doExport();
    });
    connect(ToolButton4, &QToolButton::clicked, this, [this] { close(); });
}

// The window keeps the pointer without owning it. Rep, RS and the busy runner must all follow the
// same connection, since the runner hooks its event handling and its stop into that connection's
// statements.
void TfrmRep::attachConnection(db::Connection* connection)
{
    ADOCon = connection;
    busy_.setConnection(connection);
    Rep.setConnection(connection);
    RS.setConnection(connection);
}

void TfrmRep::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    if (windowState() & Qt::WindowMaximized) {
        // Half the window's size is taken from the centre of the free screen area to get the top
        // left corner. A window of 1200 by 760 on a free area of 1920 by 1040 goes to 360, 140.
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
    // The opening steps run once the window is on the screen, so that it
    // paints their progress; a window closed before then skips them.
    QTimer::singleShot(0, this, [this] {
        // Asked again because doShow() may have run between the show and this timer, for instance
        // when called directly or by a second queued show.
        if (!shown_ && isVisible())
            doShow();
    });
}

// Gives false without a connection or after a reported error. A close that stops a statement in
// the outermost step is absorbed by BusyRun::run(), so the result is true in that case.
bool TfrmRep::doShow()
{
    // Set before anything can fail: a failed opening is not repeated by a later show event.
    shown_ = true; // once per opening
    // The texts of the language file; the caption stays the host's.
    const QString caption = windowTitle();
    LocaliseForm(*this, messages, Module().settings.languageName);
    // LocaliseForm() may have replaced the title with the language file's caption.
    setWindowTitle(caption);
    LoadTreeMessages(Module().settings.languageName);
    btnBCHZ->setVisible(false);
    btnBCHZFG->setVisible(false);
    if (!ADOCon)
        return false;
    try {
        // The order matters: the bookkeeping comes before the consolidation and the type
        // correction after it. An exception in one part skips those that follow.
        busyStep(StatusText(kConsolidatingText), [this] {
            LogReplayBookkeeping(*ADOCon, ConfigPath());
            FillPersonTree();
            const QDate today = Clock::current().now().date();
            // On 10 February 2024 the range becomes 1 to 29 February.
            setDateRange(QDate(today.year(), today.month(), 1), MonthEnd(today.year(), today.month()));
            ConsolidateOrThrow(*ADOCon, busy_.consolidationProgress());
            TypeCorrectionPass(*ADOCon);
        });
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
    return true;
}

// Copies text, number and check state of each node into plain records, so that the rules for the
// filter stay in the domain code, apart from the widget.
PersonFilter TfrmRep::buildPersonFilter() const
{
    QVector<PersonNodeState> nodes;
    nodes.reserve(TreeView1->nodeCount());
    TreeView1->forEachNode([&nodes](QTreeWidgetItem* item) {
        nodes.push_back({item->text(0), ui::CheckTree::number(item), ui::CheckTree::isChecked(item)});
        return true;
    });
    return BuildPersonFilter(nodes);
}

// Counts through the same filter that the queries use, so the number shown agrees with the people
// they select.
void TfrmRep::updateSelectedCount()
{
    StaRS->setText(StatusText(kSelectedCountText) + QString::number(buildPersonFilter().count));
}

// Needs a connection. The count is taken at once and does not wait for the one that the tree's
// changes may queue.
void TfrmRep::FillPersonTree()
{
    FillStaffTree(*TreeView1, *ADOCon, QStringLiteral("0,1"));
    updateSelectedCount();
}

void TfrmRep::doFind()
{
    if (!ADOCon || !ready())
        return;
    try {
        const auto found = ADOCon->query(report_sql::FindPerson(edtFind->text()));
        // No match leaves the present selection as it is, without a message.
        if (found->isEmpty())
            return;
        TreeView1->selectByKey(found->value(0).toString());
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TfrmRep::doRefresh()
{
    if (!ADOCon)
        return;
    // Taken before the close, so that reopening does not depend on what close() leaves in the
    // dataset. It is empty when nothing was queried yet; the refresh then just consolidates.
    const QString sql = Rep.sql();
    try {
        busyStep(StatusText(kConsolidatingText), [&] {
            Rep.close();
            ConsolidateOrThrow(*ADOCon, busy_.consolidationProgress());
            if (!sql.isEmpty())
                openInPages(Rep, sql);
        });
    } catch (const std::exception& e) {
        // Shown before the message box, so the status line already agrees with the grid while the
        // user reads the error.
        showRecordCount(Rep.recordCount());
        reportError(e);
        return;
    }
    showRecordCount(Rep.recordCount());
}

void TfrmRep::doExport()
{
    try {
        ExportGridToExcel(*DBGrid, windowTitle());
    } catch (const std::exception& e) {
        reportError(e);
    }
}

QDate TfrmRep::startDate() const
{
    return bDate->date();
}
QDate TfrmRep::endDate() const
{
    return eDate->date();
}

void TfrmRep::setDateRange(const QDate& start, const QDate& end)
{
    bDate->setDate(start);
    eDate->setDate(end);
}

void TfrmRep::busyStep(const QString& progress, const std::function<void()>& step)
{
    // Asked before run() raises the depth. A nested step finds the window busy and leaves the line
    // to the outermost one, which clears it on a normal exit and on an exception alike.
    const bool outer = !busy_.busy();
    const auto clear = qScopeGuard([this, outer] {
        if (outer)
            StatusProgress->clear();
    });
    busy_.run([&] {
        // At the start of an outermost run a pump is always due, so the text is painted before the
        // step begins; in a nested step it may wait for the next pump.
        busy_.showProgress(progress);
        step();
    });
}

// To be called inside busyStep(): a close can ask for a stop just while a run is active, and the
// hook that interrupts a statement is installed for that time. The connection must be set.
void TfrmRep::openInPages(db::Dataset& dataset, const QString& sql)
{
    busy_.showProgress(StatusText(kQueryingText));
    bool firstPage = true;
    const auto onPage = [&](int rows) {
        StatusProgress->setText(StatusText(kRowsReadText).arg(rows));
        showRecordCount(rows);
        // The first rows are painted at once, later pages at the pace of pump().
        if (firstPage)
            busy_.pumpNow();
        else
            busy_.pump();
        // Cleared after the first page, so that pumpNow() does not slow down the rest of the
        // fetch.
        firstPage = false;
        // False ends the fetch after this page, and the rows read so far stay in the dataset.
        return !busy_.stopRequested();
    };
    try {
        dataset.openInPages(*ADOCon, sql, {}, kFetchPageRows, onPage);
    } catch (const db::StatementStopped&) {
        // Stopped inside the statement for a close: the rows read stay, as
        // when the fetch stops between pages.
        if (!busy_.stopRequested())
            throw;
    }
}

void TfrmRep::showRecordCount(int count)
{
    StatusBar2->setText(StatusText(kRecordCountText) + QString::number(count));
}

// The stop flag stays set until the next outermost run begins, so busy() is asked as well;
// otherwise an error caught after the step has ended would be lost. Database errors bring their
// own text, others are read as UTF-8.
void TfrmRep::reportError(const std::exception& error)
{
    // A step stopped for a close has nothing to report: the window closes.
    if (busy_.stopRequested() && busy_.busy())
        return;
    if (const auto* db = dynamic_cast<const db::DbError*>(&error))
        ui::Prompter::current().error(QStringLiteral("错误"), db->message());
    else
        ui::Prompter::current().error(QStringLiteral("错误"), QString::fromUtf8(error.what()));
}

// True means the close is put off: the running step is asked to stop, and BusyRun calls close()
// again from a timer once the outermost run has ended.
bool TfrmRep::deferWhileBusy()
{
    // A fetch in progress stops at its next page; the window closes after.
    return busy_.deferClose();
}

void TfrmRep::runClosingSteps()
{
    if (closed_)
        return;
    // Set before the steps, so that a close triggered from within them does not start them again.
    // It is not reset, so a window shown again after closing does not repeat them.
    closed_ = true;
    closingSteps();
}

void TfrmRep::closeEvent(QCloseEvent* event)
{
    if (deferWhileBusy()) {
        // Without this the window would go away while the step below it on the stack still uses
        // it.
        event->ignore();
        return;
    }
    // A shown dialog closes through done(); a hidden one only here.
    if (!isVisible())
        runClosingSteps();
    // For a visible dialog this calls reject(), which leads to done() and there to the closing
    // steps.
    QDialog::closeEvent(event);
}

// Accepting, rejecting and Escape all end here. When the close is put off the given result is
// dropped, and the later close() arrives as a rejection.
void TfrmRep::done(int result)
{
    if (deferWhileBusy())
        return;
    // Run before the base class hides the dialog, so a derived window's steps still find it on the
    // screen.
    runClosingSteps();
    QDialog::done(result);
}

} // namespace canteen::common
