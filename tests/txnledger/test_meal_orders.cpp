// The meal-order summary window and the anomaly list: the texts sent are the
// statement corpus's; on a small May with orders, cancellations and meals
// eaten, each tab and the anomaly list show the rows written out below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "corpus/corpus_reader.h"
#include "domain/ledger/record_store.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "test_app.h"
#include "test_site.h"
#include "tests/platform/xls/xlrd_reader.h"
#include "txn_fixture.h"
#include "txnledger/main_window.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/meal_order_window.h"
#include "txnledger/txn_queries.h"

using namespace canteen;
using namespace canteen::txnledger;

// GoogleTest finds this overload by argument-dependent lookup, so it stands in QString's own
// namespace, outside the anonymous one below. Without it a failed comparison would print a QString
// as a list of characters, and the Chinese rows compared here could not be read.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The root of the source tree comes from the build, so the corpus file is found whatever directory
// the tests run in.
const QString kSource = QStringLiteral(CANTEEN_SOURCE_DIR);

// The shown columns' titles, then each row and the footer, as the grid draws them.
QStringList gridLines(const ui::DataGrid& grid)
{
    // The visible columns are picked once, so the titles, the rows and the footer have the same
    // cells in the same order. A hidden column, such as the department while its box is unchecked,
    // leaves no gap in the line.
    QList<int> shown;
    for (int c = 0; c < grid.columnCount(); ++c)
        if (grid.isColumnVisible(grid.gridColumn(c).field))
            shown << c;
    // Takes the source of a cell's text as a function, because titles, rows and footer differ only
    // in that. Empty cells still get their separators, so a canteen footer reads "合计 |  |  | 4".
    const auto line = [&](const std::function<QString(int)>& cell) {
        QStringList cells;
        for (int c : shown)
            cells << cell(c);
        return cells.join(QStringLiteral(" | "));
    };
    QStringList out{line([&](int c) { return grid.gridColumn(c).title; })};
    for (int r = 0; r < grid.gridModel()->rowCount(); ++r)
        out << line([&](int c) { return grid.cellText(r, c); });
    // Expected lists end with a footer line only where the grid shows one. The person tab has
    // none: its last line, "合计：" with a colon, is an ordinary row of the data, while "合计" without
    // a colon on the other tabs is the footer.
    if (grid.isFooterVisible())
        out << line([&](int c) { return grid.footerText(c); });
    return out;
}

TEST(MealOrderQueries, TheWindowSendsTheCorpusTexts)
{
    const QStringList corpus = testsupport::corpusTexts(kSource + QStringLiteral("/tests/corpus/mealorder.sql"));
    // Stops here when the corpus could not be read; otherwise each text below would fail
    // separately and hide the cause.
    ASSERT_FALSE(corpus.isEmpty());
    const QDate start(2026, 12, 1);
    const QDate end(2026, 12, 31);
    const QString days = MealDayCondition(start, end);
    EXPECT_EQ(days, QStringLiteral(" Between '2026-12-01' and '2026-12-31'"));
    QStringList sent;
    // Runs once with nobody chosen and once with three work numbers. Each pass adds five texts:
    // three tabs, the date tab's second form and the anomaly list. The tab statements take the
    // filter after MealPersonCondition has turned it into a condition, while AnomalyStatement
    // takes the filter itself.
    for (const QString& filter : {QString(), QStringLiteral("Empid In('12','15','23')")}) {
        const QString persons = MealPersonCondition(filter);
        for (MealOrderTab tab : {kByTerminal, kByCanteen, kByDate})
            sent << MealOrderTabStatement(tab, days, persons);
        sent << MealOrderTabStatement(kByDate, days, persons, true);
        sent << AnomalyStatement(filter, start, end); // up to midnight after the end
    }
    // The person tab gets a condition that is true for each row. The other four are fixed texts
    // kept as UTF-8 bytes, hence fromUtf8. With the ten from the loop, fifteen texts are looked
    // up.
    sent << MealOrderTabStatement(kByPerson, days, QStringLiteral("1=1")) << QString::fromUtf8(sql::kDropPersonTable)
         << QString::fromUtf8(sql::kCreatePersonTable) << QString::fromUtf8(sql::kPersonTableRows)
         << QString::fromUtf8(sql::kAnomalyRows);
    // The match is exact, down to blanks and letter case, so a change in how a statement is put
    // together needs the same change in the corpus. Neither the order of sending nor corpus texts
    // that are not sent are checked.
    for (const QString& s : sent)
        EXPECT_TRUE(corpus.contains(s)) << s.toStdString();
}

// The person tab's walk over the rows as the counts statement orders them:
// the grand total first, then per person the meals (latest first) and the
// person's subtotal.
TEST(MealOrderQueries, PersonRowsCloseWithTheTotal)
{
    using db::Value;
    // Stands in for the result of the counts statement. The values of a row go in by position, so
    // the rows in the cases below must keep this order of fields: two work numbers, meal, count,
    // name, department.
    const auto counts = [](const std::vector<QVector<Value>>& rows) {
        auto ds = std::make_unique<db::Dataset>(QVector<db::Field>{{QStringLiteral("gh")},
                                                                   {QStringLiteral("wz_gh")},
                                                                   {QStringLiteral("cc"), db::FieldType::Integer},
                                                                   {QStringLiteral("cs"), db::FieldType::Integer},
                                                                   {QStringLiteral("name")},
                                                                   {QStringLiteral("jg_bm")}});
        for (const auto& r : rows)
            ds->appendRow(r);
        return ds;
    };
    // Reads the summary by field name, so the order of the work table's columns does not matter. A
    // null count becomes an empty text, which lets the cases tell a meal without orders from a
    // meal with the count 0.
    const auto hzLines = [](const db::Dataset& hz) {
        QStringList out;
        for (int r = 0; r < hz.recordCount(); ++r) {
            QStringList cells;
            for (const char* f : {"jg_bm", "wz_gh", "name", "zccs", "wccs", "wanCS", "yxcs", "hzcs"})
                cells << hz.valueAt(r, hz.requireField(QString::fromLatin1(f))).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    };
    const auto workTable = [] {
        return std::make_unique<db::Dataset>(QVector<db::Field>{{QStringLiteral("jg_bm")},
                                                                {QStringLiteral("wz_gh")},
                                                                {QStringLiteral("name")},
                                                                {QStringLiteral("zccs"), db::FieldType::Integer},
                                                                {QStringLiteral("wccs"), db::FieldType::Integer},
                                                                {QStringLiteral("wanCS"), db::FieldType::Integer},
                                                                {QStringLiteral("yxcs"), db::FieldType::Integer},
                                                                {QStringLiteral("hzcs"), db::FieldType::Integer}});
    };
    // A default Value is a null, and nulls mark the totals among the count rows: no work number
    // means the grand total, a work number without a meal means that person's subtotal.
    const Value none;
    struct Case {
        const char* what;
        std::vector<QVector<Value>> rows;
        QStringList expected;
    };
    // The meal number picks the column: 0 is zccs, 1 is wccs, 2 is wanCS, 3 is yxcs. For 1002,
    // meal 3 with 1 and meal 1 with 2 give "||2||1", and the subtotal row puts 3 into hzcs. The
    // grand total 9 = 3 + 6 arrives first but has to come out as the last row. An empty result
    // must give no rows at all, not even a total.
    const Case cases[] = {
        {"two persons",
         {{none, none, none, 9, none, none},
          {QStringLiteral("1002"), QStringLiteral("1002"), 3, 1, QStringLiteral("李四"), QStringLiteral("生产部")},
          {QStringLiteral("1002"), QStringLiteral("1002"), 1, 2, QStringLiteral("李四"), QStringLiteral("生产部")},
          {QStringLiteral("1002"), QStringLiteral("1002"), none, 3, QStringLiteral("李四"), QStringLiteral("生产部")},
          {QStringLiteral("1001"), QStringLiteral("1001"), 2, 4, QStringLiteral("张三"), QStringLiteral("行政部")},
          {QStringLiteral("1001"), QStringLiteral("1001"), 0, 2, QStringLiteral("张三"), QStringLiteral("行政部")},
          {QStringLiteral("1001"), QStringLiteral("1001"), none, 6, QStringLiteral("张三"), QStringLiteral("行政部")}},
         {QStringLiteral("生产部|1002|李四||2||1|3"), QStringLiteral("行政部|1001|张三|2||4||6"),
          QStringLiteral("合计：|||||||9")}},
        {"no rows", {}, {}},
    };
    for (const Case& c : cases) {
        // Each case fills a new work table, so the rows of one case cannot show up in the next.
        auto hz = workTable();
        FillPersonSummary(*counts(c.rows), *hz);
        EXPECT_EQ(hzLines(*hz), c.expected) << c.what;
    }
}

class MealOrderTest : public testsupport::TxnWindowTest {
protected:
    void SetUp() override
    {
        prepare({QStringLiteral("tests/txnledger/golden/base.sql"), QStringLiteral("tests/txnledger/meal_orders/fixture.sql")});
    }
    // The transaction window over May, with the persons of these work numbers checked.
    std::unique_ptr<Tfrm_TxnLedger> openWindow(const QStringList& persons = {})
    {
        auto w = openMay();
        // Clears whatever was checked before, so only the persons named stay checked. With an
        // empty list nobody is checked, and the cases below expect that to mean everybody, not an
        // empty result.
        w->TreeView1->setAllChecked(false);
        for (const QString& gh : persons) {
            QTreeWidgetItem* node = w->TreeView1->findByKey(gh);
            // An ASSERT cannot be used in a function that returns a value, so an unknown work
            // number is recorded as a failure and then skipped by the test for null.
            EXPECT_NE(node, nullptr) << gh.toStdString();
            if (node)
                ui::CheckTree::setChecked(node, true);
        }
        return w;
    }
    // "报餐汇总" on the window; `drive` gets the summary window while it is shown.
    void showSummary(Tfrm_TxnLedger& w, const std::function<void(TfrmBccx&)>& drive)
    {
        // The handler has to be queued before the click, because the summary window is shown and
        // driven while the click is still running. The reference passed to `drive` is meant for
        // use inside it only. If no window appears, `drive` does not run, and a test has to notice
        // that by itself.
        runner.then([&](QWidget& shown) { drive(static_cast<TfrmBccx&>(shown)); });
        w.btnBCHZ->click();
    }
};

// Every tab on the May fixture. 11 May's lunch of 张三 (twice ordered, once
// cancelled) counts once; 李四's cancelled dinner of 12 May is nowhere; the
// order of 30 April for 1 May's lunch counts in May, that of 31 May for
// 1 June's breakfast does not.
TEST_F(MealOrderTest, TabsCountNetOrdersByMealDay)
{
    struct Case {
        const char* what;
        QStringList persons;
        int tab;
        bool byDepartment;
        QStringList expected;
    };
    // The five cases without persons group the same four net orders, so each totals 4. By person
    // these are 李四's lunch of 11 May and 张三's breakfast of 5 May and lunches of 1 and 11 May. The
    // two on 11 May make the 2 of 东区食堂, and they split into two rows of 1 when the departments are
    // shown.
    const Case cases[] = {
        {"by canteen",
         {},
         kByCanteen,
         false,
         {QStringLiteral("报餐日期 | 食堂名称 | 餐次 | 报餐次数"), QStringLiteral("2026-05-01 | 西区食堂 | 午餐 | 1"),
          QStringLiteral("2026-05-05 | 西区食堂 | 早餐 | 1"), QStringLiteral("2026-05-11 | 东区食堂 | 午餐 | 2"),
          QStringLiteral("合计 |  |  | 4")}},
        {"by terminal",
         {},
         kByTerminal,
         false,
         {QStringLiteral("机构名称 | 报餐日期 | 报餐机号 | 餐次 | 报餐次数"),
          QStringLiteral("东区食堂 | 2026-05-11 | 60001 | 午餐 | 2"), QStringLiteral("西区食堂 | 2026-05-01 | 60002 | 午餐 | 1"),
          QStringLiteral("西区食堂 | 2026-05-05 | 60002 | 早餐 | 1"), QStringLiteral("合计 |  |  |  | 4")}},
        {"by day and set meal",
         {},
         kByDate,
         false,
         {QStringLiteral("报餐日期 | 餐次 | 套餐 | 套餐名称 | 报餐次数"), QStringLiteral("2026-05-01 | 午餐 | B | 营养餐 | 1"),
          QStringLiteral("2026-05-05 | 早餐 | B | 营养餐 | 1"), QStringLiteral("2026-05-11 | 午餐 | A | 标准餐 | 2"),
          QStringLiteral("合计 |  |  |  | 4")}},
        {"by department",
         {},
         kByDate,
         true,
         {QStringLiteral("报餐日期 | 部门 | 餐次 | 套餐 | 套餐名称 | 报餐次数"),
          QStringLiteral("2026-05-01 | 公司/行政部 | 午餐 | B | 营养餐 | 1"),
          QStringLiteral("2026-05-05 | 公司/行政部 | 早餐 | B | 营养餐 | 1"),
          QStringLiteral("2026-05-11 | 公司/行政部 | 午餐 | A | 标准餐 | 1"),
          QStringLiteral("2026-05-11 | 公司/生产部 | 午餐 | A | 标准餐 | 1"), QStringLiteral("合计 |  |  |  |  | 4")}},
        {"by person",
         {},
         kByPerson,
         false,
         {QStringLiteral("部门 | 工号 | 姓名 | 早餐(次) | 午餐(次) | 晚餐(次) | 夜宵(次) | 小计(次)"),
          QStringLiteral("公司/生产部 | 1002 | 李四 |  | 1 |  |  | 1"),
          QStringLiteral("公司/行政部 | 1001 | 张三 | 1 | 2 |  |  | 3"), QStringLiteral("合计： |  |  |  |  |  |  | 4")}},
        {"by canteen, 李四 checked",
         {QStringLiteral("1002")},
         kByCanteen,
         false,
         {QStringLiteral("报餐日期 | 食堂名称 | 餐次 | 报餐次数"), QStringLiteral("2026-05-11 | 东区食堂 | 午餐 | 1"),
          QStringLiteral("合计 |  |  | 1")}},
        {"by person, 李四 checked",
         {QStringLiteral("1002")},
         kByPerson,
         false,
         {QStringLiteral("部门 | 工号 | 姓名 | 早餐(次) | 午餐(次) | 晚餐(次) | 夜宵(次) | 小计(次)"),
          QStringLiteral("公司/生产部 | 1002 | 李四 |  | 1 |  |  | 1"), QStringLiteral("合计： |  |  |  |  |  |  | 1")}},
    };
    for (const Case& c : cases) {
        // A new window for each case, so neither the chosen tab nor the department box carries
        // over.
        auto w = openWindow(c.persons);
        QStringList lines;
        showSummary(*w, [&](TfrmBccx& bc) {
            // The box can be seen only on the date tab, so that tab is chosen before it is
            // checked. Choosing the same tab again afterwards changes nothing, so the lines read
            // are those the checkbox brought.
            if (c.byDepartment) {
                bc.RzPageBc->setCurrentIndex(kByDate);
                bc.chkShowDept->setChecked(true);
            }
            bc.RzPageBc->setCurrentIndex(c.tab);
            // The grid is read while the window is still shown. If the window never came, `lines`
            // would stay empty and the comparison after the call would fail.
            lines = gridLines(*bc.gridOf(c.tab));
        });
        EXPECT_EQ(lines, c.expected) << c.what;
    }
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(runner.problems().isEmpty());
}

// The window opens on "按食堂汇总" with its rows; "显示部门" shows only on the
// date tab, renames it and brings the department column; the cursor is
// back after every query.
TEST_F(MealOrderTest, OpensOnTheCanteenTabAndShowsTheDepartmentBoxOnTheDateTabOnly)
{
    auto w = openWindow();
    EXPECT_TRUE(w->btnBCHZ->isVisibleTo(w.get()));
    EXPECT_TRUE(w->btnBCHZFG->isVisibleTo(w.get()));
    // The expectations in the handler count only if it ran; this flag shows that it did.
    bool driven = false;
    showSummary(*w, [&](TfrmBccx& bc) {
        driven = true;
        EXPECT_EQ(bc.windowTitle(), QStringLiteral("报餐汇总"));
        EXPECT_EQ(bc.RzPageBc->currentIndex(), kByCanteen);
        EXPECT_EQ(bc.bcST.recordCount(), 3);
        EXPECT_FALSE(bc.bcJH.isOpen()); // the other tabs query when chosen
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        QStringList titles;
        for (int i = 0; i < bc.RzPageBc->count(); ++i)
            titles << bc.RzPageBc->tabText(i);
        EXPECT_EQ(titles, (QStringList{QStringLiteral("按机号汇总"), QStringLiteral("按人员汇总"), QStringLiteral("按日期汇总"),
                                       QStringLiteral("按食堂汇总"), QStringLiteral("图表")}));
        EXPECT_EQ(bc.btnExport->text(), QStringLiteral("导出EXCEL"));
        EXPECT_EQ(bc.btnClose->text(), QStringLiteral("关闭"));
        EXPECT_EQ(bc.chkShowDept->text(), QStringLiteral("显示部门"));
        // The canteen tab comes first because the window opened on it, so the first pass checks
        // the state as opened. The date tab comes last, which leaves the window where the
        // department box is visible for the steps after the loop.
        for (int tab : {kByCanteen, kByTerminal, kByPerson, kByDate}) {
            bc.RzPageBc->setCurrentIndex(tab);
            EXPECT_EQ(bc.chkShowDept->isVisible(), tab == kByDate) << tab;
            EXPECT_TRUE(bc.gridOf(tab)->dataset()->isOpen()) << tab;
            // Override cursors are kept on a stack, so a query that set one without restoring it
            // would leave it for the whole application.
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << tab;
        }
        bc.chkShowDept->setChecked(true);
        EXPECT_EQ(bc.RzPageBc->tabText(kByDate), QStringLiteral("按部门汇总"));
        EXPECT_TRUE(bc.DBGridEh1->isColumnVisible(QStringLiteral("bmmc")));
        // Checking the box queries again: the lunch of 11 May, one row of 2, becomes one row for
        // each of two departments, so 3 rows become 4. Unchecking joins them again.
        EXPECT_EQ(bc.bccx.recordCount(), 4);
        bc.chkShowDept->setChecked(false);
        EXPECT_EQ(bc.RzPageBc->tabText(kByDate), QStringLiteral("按日期汇总"));
        EXPECT_FALSE(bc.DBGridEh1->isColumnVisible(QStringLiteral("bmmc")));
        EXPECT_EQ(bc.bccx.recordCount(), 3);
        bc.btnClose->click();
        EXPECT_FALSE(bc.isVisible());
    });
    EXPECT_TRUE(driven);
    // Exactly one window was run: changing tabs and toggling the box opened nothing further.
    EXPECT_EQ(runner.windows(), QStringList{QStringLiteral("frmBccx")});
    EXPECT_FALSE(w->isBusy());
}

// The chart counts the meals of the canteen tab's rows per day and meal:
// its series add up to the grid's total, and "打印" prints the grid with
// the chart after it.
TEST_F(MealOrderTest, TheChartShowsTheCanteenTabsMealsPerDayAndPrintsWithIt)
{
    auto w = openWindow();
    QStringList printed;
    bool pictureAfterTable = false;
    showSummary(*w, [&](TfrmBccx& bc) {
        bc.RzPageBc->setCurrentIndex(4);
        EXPECT_EQ(bc.RzPageBc->tabText(4), QStringLiteral("图表"));
        EXPECT_EQ(bc.bcST.recordCount(), 3); // no statement of its own: the canteen tab's rows
        const common::ChartData& chart = bc.chart();
        EXPECT_EQ(chart.categories,
                  (QStringList{QStringLiteral("2026-05-01"), QStringLiteral("2026-05-05"), QStringLiteral("2026-05-11")}));
        // Guards the indexed reads below. There is a series for each of four meals, even for those
        // without any orders in May. A failure here leaves only this handler, and the test goes on
        // after showSummary.
        ASSERT_EQ(chart.series.size(), 4);
        EXPECT_EQ(chart.series[0].values, (QVector<double>{0, 1, 0})); // 早餐
        // The values follow the order of the categories: 1 lunch on 1 May, none on 5 May, 2 on 11
        // May. With the one breakfast the series add up to 4.
        EXPECT_EQ(chart.series[1].values, (QVector<double>{1, 0, 2})); // 午餐
        double all = 0;
        for (const common::ChartSeries& s : chart.series)
            all += chart.total(s.name);
        // QString::number writes the sum 4.0 as "4", without decimals, so it can be compared with
        // the footer's text.
        EXPECT_EQ(QString::number(all), bc.DBGridEh4->footerText(bc.DBGridEh4->columnIndex(QStringLiteral("sjcs"))));
        EXPECT_NE(bc.tabChart->findChild<QWidget*>(), nullptr);
        // The preview opens from within the summary window, so its handler is queued here, inside
        // the running one, and before the print button is clicked.
        runner.then([&](QWidget& shown) {
            report::Report& rpt = static_cast<report::PreviewWindow&>(shown).report();
            for (const report::Page& page : rpt.pages())
                for (const report::PageItem& item : page.items) {
                    // The items are walked in page order, so a picture counts as coming after the
                    // table only if a canteen name from the grid's rows has already been
                    // collected.
                    if (item.kind == report::PageItem::Kind::Picture)
                        pictureAfterTable = printed.contains(QStringLiteral("东区食堂"));
                    else
                        printed << item.text;
                }
        });
        bc.btnPrint->click();
    });
    EXPECT_TRUE(printed.contains(QStringLiteral("报餐汇总 - 按食堂汇总"))) << printed.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("2026-05-11")));
    EXPECT_TRUE(pictureAfterTable);
    EXPECT_TRUE(runner.problems().isEmpty());
}

// "导出EXCEL" writes the tab in view under the caption and today's date.
TEST_F(MealOrderTest, ExportWritesTheTabInView)
{
    // The folder is deleted with this object, so it has to live until the workbook has been read
    // back.
    QTemporaryDir out;
    auto w = openWindow();
    // The answer to the file dialog is set before the export asks for it. The name has no
    // extension; the file read below is orders.xls, so the export has to add it.
    prompter.chooseFile(out.filePath(QStringLiteral("orders")));
    showSummary(*w, [&](TfrmBccx& bc) {
        bc.RzPageBc->setCurrentIndex(kByTerminal);
        bc.btnExport->click();
    });
    const auto proposed = prompter.recordsOf(ui::MessageKind::SaveFile);
    ASSERT_EQ(proposed.size(), 1);
    // The record holds the name the dialog proposed, not the path chosen above. Its date is the
    // current day, not a day of the May period shown in the window.
    EXPECT_EQ(proposed[0].text, QStringLiteral("报餐汇总2026-06-10"));
    const QJsonObject book = readWorkbook(out.filePath(QStringLiteral("orders.xls")), true);
    const QJsonArray rows =
        book.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 5); // titles, three rows, the footer
    EXPECT_EQ(rows.at(0).toArray().at(0).toString(), QStringLiteral("机构名称"));
    EXPECT_EQ(rows.at(1).toArray().at(3).toString(), QStringLiteral("午餐"));
    EXPECT_EQ(rows.at(4).toArray().at(0).toString(), QStringLiteral("合计"));
    EXPECT_DOUBLE_EQ(rows.at(4).toArray().at(4).toDouble(), 4);
}

// A failing statement is reported with the database's message: at opening
// the window is not shown; on a tab the window stays and the tab is empty.
TEST_F(MealOrderTest, FailingStatementsAreReported)
{
    auto w = openWindow();
    // The date tab's statement needs this table, but those of the canteen and terminal tabs do
    // not. So the window still opens, only the date tab fails, and the terminal tab then shows its
    // three rows as usual.
    site.db().execute(QStringLiteral("DROP TABLE cytcsz"));
    showSummary(*w, [&](TfrmBccx& bc) {
        bc.RzPageBc->setCurrentIndex(kByDate);
        EXPECT_FALSE(bc.bccx.isOpen());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        bc.RzPageBc->setCurrentIndex(kByTerminal);
        EXPECT_EQ(bc.bcJH.recordCount(), 3);
    });
    // Exactly one message: opening the window and changing to the terminal tab after the failure
    // reported nothing.
    ASSERT_EQ(prompter.recordsOf(ui::MessageKind::Error).size(), 1);
    EXPECT_TRUE(prompter.records()[0].text.contains(QStringLiteral("cytcsz"), Qt::CaseInsensitive))
        << prompter.records()[0].text.toStdString();

    // Drops the first error, so the counts below concern only the failure at opening.
    prompter.clear();
    // Nothing is queued for the next click, so any window that appears reaches this fallback and
    // fails the test. This is also why the button is clicked directly and not through showSummary,
    // which would queue a handler for the window.
    runner.setFallback([](QWidget&) { ADD_FAILURE() << "the summary window was shown"; });
    site.db().execute(QStringLiteral("DROP TABLE cyJG"));
    w->btnBCHZ->click();
    ASSERT_EQ(prompter.recordsOf(ui::MessageKind::Error).size(), 1);
    EXPECT_TRUE(prompter.records()[0].text.contains(QStringLiteral("cyJG"), Qt::CaseInsensitive));
    // The one window counted is that of the first half; the failed opening added none.
    EXPECT_EQ(runner.windows().size(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(w->isBusy());
}

// "报餐异常": per person, meal day and meal, orders not eaten and meals eaten
// without an order; an eaten order and a cancelled one show nothing, nor do
// persons whose cards are of level 8 or above. #cybc lasts until the
// window closes.
TEST_F(MealOrderTest, AnomalyListShowsWhatWasNotEatenOrNotOrdered)
{
    struct Case {
        const char* what;
        QStringList persons;
        QString count;
        QStringList expected;
    };
    const QString titles = QStringLiteral("部门 | 工号 | 姓名 | 日期 | 餐次 | 异常次数 | 异常原因");
    // 张三's three orders were not eaten and 王五 ate one meal without an order, which makes 4. 李四's
    // order for the lunch of 11 May is missing because it was eaten, so the second case finds
    // nothing and still shows the titles and a footer of 0. The departments appear by their own
    // name here, without the "公司/" of the summary tabs.
    const Case cases[] = {
        {"everybody",
         {},
         QStringLiteral("记录数量 = 4"),
         {titles, QStringLiteral("行政部 | 1001 | 张三 | 2026-05-01 | 午餐 | 1 | 未消餐"),
          QStringLiteral("行政部 | 1001 | 张三 | 2026-05-05 | 早餐 | 1 | 未消餐"),
          QStringLiteral("行政部 | 1001 | 张三 | 2026-05-11 | 午餐 | 1 | 未消餐"),
          QStringLiteral("生产部 | 1003 | 王五 | 2026-05-15 | 午餐 | 1 | 未报餐"), QStringLiteral("合计 |  |  |  |  | 4 | ")}},
        {"李四 and 孙七 checked",
         {QStringLiteral("1002"), QStringLiteral("1005")},
         QStringLiteral("记录数量 = 0"),
         {titles, QStringLiteral("合计 |  |  |  |  | 0 | ")}},
    };
    for (const Case& c : cases) {
        auto w = openWindow(c.persons);
        const int category = w->ComboBox1->findText(QStringLiteral("报餐异常"));
        // The category is found by its text and compared with the constant, so reordering the box
        // without changing kAnomalyCategory fails here and not in some later expectation.
        ASSERT_EQ(category, kAnomalyCategory);
        w->ComboBox1->setCurrentIndex(category);
        w->doQuery();
        // View mode 4 puts the anomaly grid in the place of the transaction grid; both sides of
        // the exchange are checked.
        EXPECT_EQ(w->ViewMode, 4) << c.what;
        EXPECT_TRUE(w->DBGrid5->isVisibleTo(w.get())) << c.what;
        EXPECT_FALSE(w->DBGrid->isVisibleTo(w.get())) << c.what;
        EXPECT_EQ(w->StatusBar2->text(), c.count) << c.what;
        EXPECT_EQ(gridLines(*w->DBGrid5), c.expected) << c.what;
        // The work table stays for the connection until the window closes.
        EXPECT_NO_THROW(site.db().query(QString::fromUtf8(sql::kAnomalyRows))) << c.what;
        w->close();
        // The window object still exists here, so it is closing, not destruction, that has to drop
        // the work table. The query runs on the site's own connection, where it succeeded just
        // before the close, so the error means that the table is gone.
        EXPECT_THROW(site.db().query(QString::fromUtf8(sql::kAnomalyRows)), db::DbError) << c.what;
    }
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
