// The two windows both report plug-ins share: the summary results window
// and the early-lunch list, driven headless on a small staff list.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "common/reports/busy_run.h"
#include "common/reports/early_lunch_window.h"
#include "common/reports/results_window.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "scripted_seams.h"
#include "test_app.h"
#include "test_site.h"

using namespace canteen;

namespace {

// Returns the first cell of the first row, so the query must yield a row. A count does so even on
// an empty table; the queries for Lock need the entry to exist. The value passes through int,
// whatever the wider return type.
qint64 scalar(db::Connection& c, const QString& sql)
{
    return c.query(sql)->valueAt(0, 0).toInt();
}

// The scripted runner and prompter come from the ScriptedSeams base. Tests either run a window
// through common::ShowResults with queued scripts, or drive the list directly: openList builds it,
// addEntry prepares registered entries, and scalar and entries check the table itself rather than
// what the window shows.
class SharedReports : public ::testing::Test, protected testsupport::ScriptedSeams {
protected:
    void SetUp() override
    {
        testsupport::app();
        // Each person covers one case for the tree: status 1, status 0, status -1, and a valid
        // status in a deleted department. Only the first two are to appear there.
        for (const char* sql : {
                 "insert into deptinfo(DeptID, DeptNum, DeptName) values (1, '01', '餐饮部')",
                 "insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values (2, '02', '撤销部门', 1)",
                 "insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (11, '1001', '张三', 1, 1)",
                 "insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (12, '1002', '李四', 1, 0)",
                 "insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (13, '1003', '王五', 1, -1)",
                 "insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (14, '2001', '赵六', 2, 1)",
             })
            site.db().execute(QString::fromUtf8(sql));
    }

    // An entry registered at `djrq`.
    void addEntry(int empId, const char* djrq)
    {
        // The date range is the same for every entry; only the registration time varies, as the
        // locking rule depends on it. Lock is not named, so it takes the table's default.
        site.db().execute(QStringLiteral("insert into cyTqRs(EmpID, bDate, eDate, djrq) values (%1, '2026-12-01', "
                                         "'2026-12-31', '%2')")
                              .arg(empId)
                              .arg(QString::fromLatin1(djrq)));
    }

    // Connection and dates are set first, as openWindow loads the tree and the list through them.
    // It is called directly, without a modal run, so the test can go on using the window and needs
    // no script.
    std::unique_ptr<common::TfrmRqSet> openList()
    {
        auto w = std::make_unique<common::TfrmRqSet>();
        w->setConnection(&site.db());
        w->bDate->setDate(QDate(2026, 12, 1));
        w->eDate->setDate(QDate(2026, 12, 31));
        w->openWindow();
        return w;
    }

    // Looks a person up by staff number, not by EmpID, and gives a null pointer when the tree does
    // not hold them.
    static QTreeWidgetItem* person(common::TfrmRqSet& w, const char* key)
    {
        return w.TreeView1->findByKey(QString::fromLatin1(key));
    }

    int entries(int empId)
    {
        return scalar(site.db(), QStringLiteral("select count(*) from cyTqRs where EmpID = %1").arg(empId));
    }

    testsupport::TestSite site;
};

TEST_F(SharedReports, ResultColumnsAreTheFieldsCentredAndSizedByTheirNumber)
{
    struct Case {
        const char* sql;
        int width;
    };
    // The same columns once without and once with a fifth: four fields get a width of 100 each,
    // five get 90.
    const Case cases[] = {
        {"select '2026-12-01' as 日期, '第一食堂' as 食堂名称, 12.5 as 充值金额, 3 as 次数", 100},
        {"select '2026-12-01' as 日期, '第一食堂' as 食堂名称, 12.5 as 充值金额, 3 as 次数, 'x' as 备注", 90},
    };
    for (const Case& c : cases) {
        common::TfrmRepEX w;
        w.setConnection(&site.db());
        w.Rep.open(site.db(), QString::fromUtf8(c.sql));
        // Must follow the open call, since the columns are made from the fields of the result.
        w.BuildResultColumns();
        ASSERT_EQ(w.DBGrid->columnCount(), w.Rep.fieldCount());
        for (int i = 0; i < w.DBGrid->columnCount(); ++i) {
            const ui::GridColumn& col = w.DBGrid->gridColumn(i);
            EXPECT_EQ(col.field, w.Rep.field(i).name);
            EXPECT_EQ(col.title, w.Rep.field(i).name);
            EXPECT_EQ(col.width, c.width);
            EXPECT_TRUE(col.visible);
            EXPECT_EQ(col.alignment, Qt::AlignCenter);
            EXPECT_EQ(col.titleAlignment, Qt::AlignCenter);
        }
        // Column 2 holds a decimal and gets two places, so 12.5 is shown as 12.50. Column 3 holds
        // a whole number and gets no format.
        EXPECT_EQ(w.DBGrid->gridColumn(2).displayFormat, QStringLiteral("0.00"));
        EXPECT_EQ(w.DBGrid->cellText(0, 2), QStringLiteral("12.50"));
        EXPECT_EQ(w.DBGrid->gridColumn(3).displayFormat, QString());
    }
}

TEST_F(SharedReports, ResultsAreShownOnlyWhenTheSummaryHasRows)
{
    // Makes the callback that ShowResults uses to fill the window's query. Only the pointer to the
    // text is captured, which is enough because string literals live as long as the program.
    const auto fill = [this](const char* sql) {
        return [this, sql](common::TfrmRepEX& w) { w.Rep.open(site.db(), QString::fromUtf8(sql)); };
    };
    // The condition 1 = 0 gives a result that is open but has no rows, reported as Empty.
    EXPECT_EQ(common::ShowResults(nullptr, site.db(), QStringLiteral("按日期综合汇总表"), QDate(2026, 12, 1), QDate(2026, 12, 31),
                                  false, fill("select EmpID from empinfo where 1 = 0")),
              common::ResultsOutcome::Empty);
    // This callback never opens the query, which is reported apart from an empty result.
    EXPECT_EQ(common::ShowResults(nullptr, site.db(), QStringLiteral("x"), QDate(), QDate(), false, [](common::TfrmRepEX&) {}),
              common::ResultsOutcome::NotOpen);
    EXPECT_TRUE(runner.windows().isEmpty());

    // Each flag starts with the opposite of what is expected, so the checks fail if the script
    // never ran.
    bool maximised = false, staffButton = true, datesFixed = false;
    QString caption, status, from;
    runner.then([&](QWidget& window) {
        // A reference cast throws when another window arrives, so the script cannot go on with the
        // wrong type.
        auto& w = dynamic_cast<common::TfrmRepEX&>(window);
        maximised = w.windowState().testFlag(Qt::WindowMaximized);
        caption = w.windowTitle();
        status = w.StatusBar2->text();
        from = w.bDate->text();
        datesFixed = w.bDate->isReadOnly() && w.eDate->isReadOnly();
        // The argument false given to ShowResults below is what hides this button; the staff
        // settings test passes true and finds it shown.
        staffButton = !w.btnRySz->isHidden();
        EXPECT_FALSE(w.btCel->isEnabled());
        EXPECT_FALSE(w.ToolButton7->isEnabled());
        EXPECT_TRUE(w.ToolButton1->isEnabled());
        EXPECT_EQ(w.DBGrid->columnCount(), 2);
    });
    EXPECT_EQ(common::ShowResults(nullptr, site.db(), QStringLiteral("按日期综合汇总表"), QDate(2026, 12, 1), QDate(2026, 12, 31),
                                  false, fill("select Gonghao as 工号, Name as 姓名 from empinfo")),
              common::ResultsOutcome::Shown);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(caption, QStringLiteral("按日期综合汇总表"));
    EXPECT_EQ(status, QStringLiteral("按日期综合汇总表"));
    EXPECT_EQ(from, QStringLiteral("2026-12-01"));
    EXPECT_TRUE(datesFixed);
    EXPECT_FALSE(staffButton);
    EXPECT_TRUE(runner.problems().isEmpty());
}

TEST_F(SharedReports, StaffSettingsOpenTheListWithTheDatesThenCloseTheResults)
{
    QDate listFrom, listTo;
    bool listOpened = false;
    bool resultsOpenAfter = true;
    // The two scripts are used in the order they were queued: this one for the results window, the
    // next for the list that opens from inside it.
    runner.then([&](QWidget& window) {
        auto& w = dynamic_cast<common::TfrmRepEX&>(window);
        EXPECT_FALSE(w.btnRySz->isHidden());
        // The click opens the list as a nested modal window and returns only when the second
        // script is done. By then the results window must already be closed.
        w.btnRySz->click();
        resultsOpenAfter = w.isVisible();
    });
    runner.then([&](QWidget& window) {
        auto& list = dynamic_cast<common::TfrmRqSet&>(window);
        // November dates, so they can only have come from the arguments of ShowResults by way of
        // the results window.
        listFrom = list.bDate->date();
        listTo = list.eDate->date();
        listOpened = list.Rep.isOpen() && list.TreeView1->nodeCount() > 0;
    });
    common::ShowResults(
        nullptr, site.db(), QStringLiteral("午餐提前消费统计"), QDate(2026, 11, 1), QDate(2026, 11, 30), true,
        [this](common::TfrmRepEX& w) { w.Rep.open(site.db(), QStringLiteral("select Name as 姓名 from empinfo")); });
    EXPECT_EQ(runner.windows(), (QStringList{QStringLiteral("frmRepEX"), QStringLiteral("frmRqSet")}));
    EXPECT_EQ(listFrom, QDate(2026, 11, 1));
    EXPECT_EQ(listTo, QDate(2026, 11, 30));
    EXPECT_TRUE(listOpened);
    EXPECT_FALSE(resultsOpenAfter);
}

TEST_F(SharedReports, TheListTreeHoldsCurrentStaffOfDepartmentsNotDeleted)
{
    auto w = openList();
    EXPECT_NE(person(*w, "1001"), nullptr);
    EXPECT_NE(person(*w, "1002"), nullptr);
    EXPECT_EQ(person(*w, "1003"), nullptr); // status -1
    EXPECT_EQ(person(*w, "2001"), nullptr); // department deleted
    // The node is found by staff number 1002 but carries the EmpID 12, which the entries are
    // stored under.
    EXPECT_EQ(ui::CheckTree::number(person(*w, "1002")), 12);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 0"));

    // The blanks around the name must be ignored, and a name must be found although the node's
    // text also holds the number.
    w->edtFind->setText(QStringLiteral(" 李四 "));
    w->find();
    ASSERT_NE(w->TreeView1->currentItem(), nullptr);
    EXPECT_EQ(w->TreeView1->currentItem()->text(0), QStringLiteral("[1002]李四"));
}

TEST_F(SharedReports, AnEntryOlderThanFifteenDaysIsLockedAtOpeningAndCannotBeDeleted)
{
    // The three times imply that now is 30 December 2026, 10:00. The first and third are on the
    // same day, two hours apart, yet only the first is old enough: the rule measures elapsed time,
    // not calendar days.
    addEntry(11, "2026-12-15 09:00:00.000"); // 15 days and one hour before now
    addEntry(12, "2026-12-16 10:00:00.000"); // 14 days before now
    addEntry(13, "2026-12-15 11:00:00.000"); // an hour short of 15 days
    auto w = openList();
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select Lock from cyTqRs where EmpID = 13")), 0);
    // Taken out so that the rest works with two entries; opening the window again then refreshes
    // its list.
    site.db().execute(QStringLiteral("delete from cyTqRs where EmpID = 13"));
    w->openWindow();
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select Lock from cyTqRs where EmpID = 11")), 1);
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select Lock from cyTqRs where EmpID = 12")), 0);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 2"));

    // deleteEntry acts on the current row, so the row is selected first.
    ASSERT_TRUE(w->Rep.locate(QStringLiteral("EmpID"), db::Value(11)));
    // No answer has been queued: a locked entry brings only the notice, without the question
    // whether to delete.
    w->deleteEntry();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("自登记日起超过15天的记录不能删除！"));
    EXPECT_EQ(entries(11), 1);

    ASSERT_TRUE(w->Rep.locate(QStringLiteral("EmpID"), db::Value(12)));
    // The answer has to be queued before the call, because the question is asked inside it.
    prompter.answer(ui::Answer::Yes);
    w->deleteEntry();
    ASSERT_EQ(prompter.records().size(), 2);
    EXPECT_EQ(prompter.records()[1].text, QStringLiteral("确认要删除[李四]吗？"));
    EXPECT_EQ(entries(12), 0);
    // The count in the status bar follows the deletion without the window being opened again.
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 1"));
    EXPECT_TRUE(prompter.problems().isEmpty());
}

TEST_F(SharedReports, AddingTwiceOverOverlappingRangesKeepsTwoEntries)
{
    auto w = openList();
    ui::CheckTree::setChecked(person(*w, "1001"), true);
    // One answer for each of the two addEntries calls below.
    prompter.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
    w->addEntries();
    // The new range shares 15 to 31 December with the first. Overlapping ranges are neither merged
    // nor refused, so the person ends up with two entries.
    w->bDate->setDate(QDate(2026, 12, 15));
    w->eDate->setDate(QDate(2027, 1, 15));
    w->addEntries();
    ASSERT_EQ(prompter.records().size(), 2);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Question);
    EXPECT_EQ(prompter.records()[0].text,
              QStringLiteral("确认要添加可提前就餐人员吗？\n\n添加人数: 1 人\n有效日期: 2026-12-01 至 2026-12-31"));
    EXPECT_EQ(entries(11), 2);
    // Counting the whole table as well shows that nobody but the checked person was added.
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select count(*) from cyTqRs")), 2);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 2"));
    // The tick survives adding, which is why the second call needed no new selection.
    EXPECT_EQ(w->StaRS->text(), QStringLiteral("已选择人数 = 1"));

    // Declined: nothing is added.
    prompter.answer(ui::Answer::No);
    w->addEntries();
    EXPECT_EQ(entries(11), 2);
    EXPECT_TRUE(prompter.problems().isEmpty());
}

TEST_F(SharedReports, NoPersonCheckedOrDatesReversedRefuse)
{
    addEntry(11, "2026-12-29 09:00:00.000");
    auto w = openList();
    // With nobody checked, adding does nothing and says nothing, whereas the query below asks for
    // a selection.
    w->addEntries();
    EXPECT_TRUE(prompter.records().isEmpty());
    w->query();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("请选择人员！"));
    EXPECT_EQ(w->Rep.recordCount(), 1); // the list shows what it showed

    ui::CheckTree::setChecked(person(*w, "1001"), true);
    // A person is checked first, so the reversed dates are the only reason left to refuse.
    w->bDate->setDate(QDate(2026, 12, 31));
    w->eDate->setDate(QDate(2026, 12, 1));
    w->addEntries();
    ASSERT_EQ(prompter.records().size(), 2);
    EXPECT_EQ(prompter.records()[1].text, QStringLiteral("开始日期不能大于结束日期！"));
    // Still the one entry prepared at the start; the refusal came before anything was written.
    EXPECT_EQ(entries(11), 1);
}

TEST_F(SharedReports, TheRootMeansEveryone)
{
    addEntry(12, "2026-12-29 09:00:00.000");
    auto w = openList();
    ui::CheckTree::setChecked(w->TreeView1->root(), true);
    prompter.answer(ui::Answer::Yes);
    // Persons 13 and 14 are missing from the tree but get an entry all the same. Person 12 had one
    // already and now has two, hence the 1 added to the number of staff.
    w->addEntries();
    // Every person of empinfo, also those the tree does not show.
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select count(*) from cyTqRs")),
              1 + scalar(site.db(), QStringLiteral("select count(*) from empinfo where EmpID > 0")));
    w->query();
    EXPECT_EQ(w->Rep.recordCount(), scalar(site.db(), QStringLiteral("select count(*) from cyTqRs")));

    // The root is unticked first; while it is ticked the query covers everyone and a single person
    // would not narrow it.
    ui::CheckTree::setChecked(w->TreeView1->root(), false);
    ui::CheckTree::setChecked(person(*w, "1002"), true);
    w->query();
    // The entry prepared at the start and the one added through the root.
    EXPECT_EQ(w->Rep.recordCount(), 2);
    for (int r = 0; r < w->Rep.recordCount(); ++r)
        EXPECT_EQ(w->Rep.valueAt(r, w->Rep.fieldIndex(QStringLiteral("EmpID"))).toInt(), 12);
}

} // namespace

// A long statement run as a window's step: the window's events are handled
// inside it as the time passes, and a close asked for meanwhile stops the
// statement; the window then closes, with nothing to report.
TEST_F(SharedReports, ALongStatementPumpsTheWindowAndStopsWhenItCloses)
{
    db::Connection& c = site.db();
    c.execute(QStringLiteral("CREATE TABLE nums (i int NOT NULL)"));
    // One transaction around the 2000 inserts, so they are not committed one by one.
    c.begin();
    for (int i = 1; i <= 2000; ++i)
        c.execute(QStringLiteral("INSERT INTO nums(i) VALUES(?)"), {i});
    c.commit();
    // Joining the table with itself makes 2000 times 2000 pairs, less the 2000 equal ones:
    // 3,998,000 to count. That keeps the statement running long enough for events to be handled
    // within it.
    const QString pairs = QStringLiteral("SELECT count(*) FROM nums a, nums b WHERE a.i <> b.i");

    // Time stands still unless the test moves it, so the number of ticks does not depend on the
    // machine's speed.
    FixedClock clock(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    ScopedClock useClock(clock);
    QWidget window;
    window.show();
    common::BusyRun busy(window);
    busy.setConnection(&c);
    // Declared after its parent window and therefore destroyed before it; a parent still holding
    // this child would try to delete an object on the stack.
    QPushButton command(&window);
    busy.setCommands({&command});

    // Each handled event lets 100 ms pass; the fifth asks the window to close.
    int ticks = 0;
    bool busyAtEveryTick = true;
    std::function<void()> tick = [&] {
        ++ticks;
        // Collects the state over all ticks: a single moment with the run not busy or the button
        // enabled turns it false for good.
        busyAtEveryTick = busyAtEveryTick && busy.busy() && !command.isEnabled();
        // Advancing by exactly the pumping interval makes the next round of events due while the
        // statement goes on.
        clock.advance(common::BusyRun::kPumpEveryMs);
        // At the fifth tick the close is accepted but put off, and no further tick is scheduled;
        // before that each tick queues the next.
        if (ticks == 5)
            EXPECT_TRUE(busy.deferClose());
        else
            QTimer::singleShot(0, &window, tick);
    };
    // Queued before the run starts; nothing handles events until the statement does so itself.
    QTimer::singleShot(0, &window, tick);
    bool ranToTheEnd = false;
    // Stopping the statement leaves this step at the query, so the flag after it stays false, and
    // run returns without an exception.
    busy.run([&] {
        c.query(pairs);
        ranToTheEnd = true;
    });
    EXPECT_FALSE(ranToTheEnd);
    EXPECT_EQ(ticks, 5);
    EXPECT_TRUE(busyAtEveryTick);
    EXPECT_TRUE(command.isEnabled());
    // The close is only carried out by the event handling below, after the run has ended and the
    // button is enabled again.
    EXPECT_TRUE(window.isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());

    // Idle again: the hook is gone and statements run to their end.
    ticks = 0;
    // This timer fires only if something handles events. The query below runs outside busy.run, so
    // the count must still be zero after it.
    QTimer::singleShot(0, &window, [&] { ++ticks; });
    EXPECT_EQ(c.query(pairs)->valueAt(0, 0).toInt(), 2000 * 1999);
    EXPECT_EQ(ticks, 0);
    // A statement that fails for another reason inside a run is reported as it was.
    EXPECT_THROW(busy.run([&] { c.query(QStringLiteral("SELECT nothing FROM nums")); }), db::DbError);
}
