/*
 * Tests a data grid against the dataset it shows: turning values into cell text, summing footers,
 * sorting, searching, saving layouts, scrolling and editing. The fixture puts nine columns over
 * four sample transactions, with operator names looked up in a second dataset. Tests act on one
 * side, the grid or the dataset, and check the other, because current row, sort and edited values
 * have to agree on both. Datasets are declared before the grid that reads them, so they outlive
 * it.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ui/data_grid.h"
#include "platform/ui/find_dialog.h"
#include "platform/ui/prompter.h"
#include "tests/platform/ui/ui_support.h"

using namespace canteen::ui;
using canteen::db::Dataset;
using canteen::db::Decimal;
using canteen::db::FieldType;
using canteen::db::Value;
using namespace canteen::ui::test;

namespace {

struct GridFixture : ::testing::Test {
    QApplication& application = app(); // before the widgets
    void SetUp() override
    {
        // The operators come first because the columns built below refer to them for the lookup.
        ops = operators();
        ds = transactions();
        grid.setColumns(transactionColumns(*ops));
        grid.setDataset(ds.get());
        grid.resize(700, 200);
    }
    // Declared above the grid so that both are destroyed after it; the grid is handed a plain
    // pointer to the transactions.
    std::unique_ptr<Dataset> ops;
    std::unique_ptr<Dataset> ds;
    DataGrid grid;
};

// Counts clearly red pixels by limits and not by equality, because the smoothed edges of drawn
// text blend with the background: (255, 0, 0) and (200, 80, 80) count, (255, 128, 128) does not.
int redPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                ++n;
        }
    return n;
}

} // namespace

TEST(GridFormat, ValuesUnderFormats)
{
    // Hour, minute and second are single digits, so a missing leading zero would show.
    const QDateTime t(QDate(2024, 5, 1), QTime(8, 5, 9));
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Decimal(-1, 3) is -0.001 and
    // rounds to "0.00" without a minus sign. "0.0#" keeps one decimal and allows a second, so 1
    // gives "1.0" and 1.256 gives "1.26". Text that reads as a number is formatted as one, other
    // text passes unchanged, and null gives an empty text. With no format a time of midnight is
    // left out, and 0.1 + 0.2 shows as 0.3.
    struct Case {
        Value value;
        const char* format;
        FieldType type;
        const char* expected;
    } cases[] = {
        {Decimal(5, 1), "0.00", FieldType::Decimal, "0.50"},
        {2.5, "0", FieldType::Double, "3"},
        {-2.5, "0", FieldType::Double, "-3"},
        {1234567.891, "#,##0.00", FieldType::Double, "1,234,567.89"},
        {Decimal(-1, 3), "0.00", FieldType::Decimal, "0.00"},
        {1.5, "0.0#", FieldType::Double, "1.5"},
        {1.256, "0.0#", FieldType::Double, "1.26"},
        {1, "0.0#", FieldType::Integer, "1.0"},
        {Decimal(1230, 2), "0.00元", FieldType::Decimal, "12.30元"},
        {"abc", "0.00", FieldType::Text, "abc"},
        {" 7.5", "0.00", FieldType::Text, "7.50"},
        {Value(), "0.00", FieldType::Decimal, ""},
        {t, "yyyy-MM-dd HH:mm", FieldType::DateTime, "2024-05-01 08:05"},
        {t, "yyyy年MM月", FieldType::DateTime, "2024年05月"},
        {"2024-05-01 12:30:00.000", "yyyy-MM-dd", FieldType::DateTime, "2024-05-01"},
        {t, "", FieldType::DateTime, "2024-05-01 08:05:09"},
        {QDateTime(QDate(2024, 5, 1), QTime(0, 0)), "", FieldType::DateTime, "2024-05-01"},
        {0.1 + 0.2, "", FieldType::Double, "0.3"},
        {1, "", FieldType::Bool, "True"},
        {Decimal(1230, 2), "", FieldType::Decimal, "12.30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatValue(c.value, QString::fromUtf8(c.format), c.type), QString::fromUtf8(c.expected))
            << c.format << " on " << c.value.toString().toStdString();
}

TEST(GridFormat, ZeroValues)
{
    // Of the texts, "0" counts as zero but "0.00" does not; null and empty text are not zero
    // either. 1899-12-30 is day 0 of OLE dates, so a date that would convert to the number 0 must
    // still be told apart from it.
    struct Case {
        Value value;
        bool zero;
    } cases[] = {
        {0, true},   {Decimal(0, 2), true},  {0.0, true},
        {"0", true}, {"0.00", false},        {Value(), false},
        {"", false}, {Decimal(1, 2), false}, {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isZeroValue(c.value), c.zero) << c.value.toString().toStdString();
}

TEST(GridFormat, ValueNamesMatchByValue)
{
    // Values match across types: Decimal(100, 2) is 1.00 and finds the name of 1, and the text "0"
    // finds that of 0. Text ignores case and trailing blanks, so "c001  " finds "C001". Null finds
    // nothing, not the name of 0.
    const ValueNames names{{0, "未圈存"}, {1, "已圈存"}, {"C001", "早餐"}};
    // Stops the test on a null result, which the next line would dereference.
    ASSERT_NE(names.find(Decimal(100, 2)), nullptr);
    EXPECT_EQ(*names.find(Decimal(100, 2)), QString::fromUtf8("已圈存"));
    EXPECT_EQ(*names.find(Value("0")), QString::fromUtf8("未圈存"));
    EXPECT_EQ(*names.find(Value("c001  ")), QString::fromUtf8("早餐"));
    EXPECT_EQ(names.find(Value(2)), nullptr);
    EXPECT_EQ(names.find(Value()), nullptr);
}

TEST_F(GridFixture, CellsShowFormatsNamesAndLookups)
{
    const int rq = grid.columnIndex("rq"), je = grid.columnIndex("je"), op = grid.columnIndex("Operator"),
              has = grid.columnIndex("HasCZ");
    EXPECT_EQ(grid.cellText(0, rq), "2024-05-01 11:30");
    EXPECT_EQ(grid.cellText(0, je), "-0.10");
    EXPECT_EQ(grid.cellText(0, op), QString::fromUtf8("管理员"));
    EXPECT_EQ(grid.cellText(1, op), QString::fromUtf8("收银一"));
    EXPECT_EQ(grid.cellText(2, op), ""); // card 7 holds no management card
    EXPECT_EQ(grid.cellText(0, has), QString::fromUtf8("未圈存"));
    EXPECT_EQ(grid.cellText(1, has), QString::fromUtf8("已圈存"));
    // The alignment may carry a vertical part as well, so the mask leaves just the horizontal one
    // to compare.
    EXPECT_EQ(grid.gridModel()->cellAlignment(je) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(grid.gridModel()->cellAlignment(grid.columnIndex("Name")) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    // The lookup follows its dataset when that is filled again.
    Dataset replacement(ops->fields());
    replacement.appendRow({"新管理员", 1});
    replacement.appendRow({"收银七", 7});
    // Refills the same dataset object, which the column keeps reading. Operator 7 now has a name,
    // while the operator of row 1 has lost his and shows empty.
    ops->assign(std::move(replacement));
    EXPECT_EQ(grid.cellText(0, op), QString::fromUtf8("新管理员"));
    EXPECT_EQ(grid.cellText(1, op), "");
    EXPECT_EQ(grid.cellText(2, op), QString::fromUtf8("收银七"));
}

TEST_F(GridFixture, FooterTextsSumsAndCount)
{
    const int bm = grid.columnIndex("bm_name");
    EXPECT_EQ(grid.footerText(bm), QString::fromUtf8("合计"));
    EXPECT_EQ(grid.gridModel()->footerColor(bm), QColor(Qt::red));
    EXPECT_EQ(grid.gridModel()->footerAlignment(bm) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Three times -0.10 is exactly -0.30.
    EXPECT_EQ(grid.footerText("je"), "-0.30");
    EXPECT_EQ(grid.gridModel()->footerAlignment(grid.columnIndex("je")) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(grid.footerText("ssje"), "20.00");
    // This footer counts rows; it does not add up the card numbers.
    EXPECT_EQ(grid.footerText("kh"), "4");
    EXPECT_EQ(grid.footerText("Name"), "");
    EXPECT_TRUE(grid.isFooterVisible());
}

TEST(GridFooterSums, ExactMoneyAndFloatSums)
{
    app();
    // Sums are exact and rounded once at the end: 1.005 + 1.005 is 2.010 and shows "2.01", where
    // rounding each value first would give 1.01 + 1.01 = 2.02. A null adds nothing, and no rows at
    // all still give "0.00".
    struct Case {
        FieldType type;
        std::vector<Value> values;
        const char* format;
        const char* expected;
    } cases[] = {
        {FieldType::Decimal, {money("0.10"), money("0.10"), money("0.10")}, "0.00", "0.30"},
        {FieldType::Double, {0.1, 0.1, 0.1}, "0.00", "0.30"},
        {FieldType::Double, {0.1, 0.2}, "", "0.3"},
        {FieldType::Integer, {3, 4, Value()}, "", "7"},
        {FieldType::Integer, {3, 4}, "0.00", "7.00"},
        {FieldType::Decimal, {money("1.005"), money("1.005")}, "0.00", "2.01"},
        {FieldType::Decimal, {}, "0.00", "0.00"},
    };
    for (const auto& c : cases) {
        Dataset ds({{QStringLiteral("v"), c.type, 0, 18, 2}});
        for (const auto& v : c.values)
            ds.appendRow({v});
        DataGrid grid;
        grid.setColumns({GridColumn("v", "值").withFormat(QString::fromUtf8(c.format)).withFooter(Footer::sum())});
        grid.setDataset(&ds);
        EXPECT_EQ(grid.footerText(0), QString::fromUtf8(c.expected)) << c.format << " / " << c.values.size();
    }
}

TEST_F(GridFixture, RowsAppendedInBatchModeShowAfterRefresh)
{
    ds->appendRow(
        {"后勤部", "钱七", 10005, QDateTime(QDate(2024, 5, 3), QTime(9, 0)), money("-2.50"), money("1.00"), money("0.00"), 0, 0});
    // The rows and footers are read after this call; the test does not expect them to be current
    // before it.
    grid.refresh();
    EXPECT_EQ(grid.gridModel()->rowCount(), 5);
    // -0.30 from the sample rows and -2.50 from the new one.
    EXPECT_EQ(grid.footerText("je"), "-2.80");
    EXPECT_EQ(grid.footerText("kh"), "5");
}

TEST_F(GridFixture, ZeroCellHookLeavesChosenColumnsAndFooter)
{
    // The names are the exceptions whose zeros stay visible. They match without regard to case:
    // "JE" protects the column je.
    grid.setCellHook(zeroCellsEmpty({"ye", "JE"}));
    const int je = grid.columnIndex("je"), ye = grid.columnIndex("ye"), ss = grid.columnIndex("ssje"),
              op = grid.columnIndex("Operator"), kh = grid.columnIndex("kh");
    EXPECT_EQ(grid.cellText(0, ss), "");        // 0.00 drawn empty
    EXPECT_EQ(grid.displayText(0, ss), "0.00"); // the formatted text is still there
    EXPECT_EQ(grid.cellText(2, ss), "20.00");
    EXPECT_EQ(grid.cellText(1, ye), "0.00"); // excepted columns show their zero
    EXPECT_EQ(grid.cellText(3, je), "0.00");
    EXPECT_EQ(grid.cellText(3, kh), "10004");
    EXPECT_EQ(grid.cellText(3, grid.columnIndex("HasCZ")), ""); // value 0, shown by name, drawn empty
    EXPECT_EQ(grid.cellText(0, op), QString::fromUtf8("管理员"));
    EXPECT_EQ(grid.footerText("ssje"), "20.00");

    // The hook may also colour a cell; the model reports it.
    grid.setCellHook([](CellStyle& c) {
        if (c.gridColumn->field == "je" && c.value.toDecimal() < Decimal(0, 0))
            c.foreground = Qt::red;
    });
    const QModelIndex i = grid.gridModel()->index(0, je);
    EXPECT_EQ(grid.gridModel()->data(i, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_FALSE(grid.gridModel()->data(grid.gridModel()->index(3, je), Qt::ForegroundRole).isValid());
}

TEST_F(GridFixture, TitleClicksCycleTheSortMarker)
{
    QStringList sorts;
    bool refuse = false;
    // Keeps the texts of accepted sorts. With refuse set it throws before recording, so the list
    // also shows which clicks did not sort.
    grid.setSortHandler([&](const QString& s) {
        if (refuse)
            throw canteen::db::DbError("cannot sort");
        sorts << s;
    });
    const int je = grid.columnIndex("je"), kh = grid.columnIndex("kh"), op = grid.columnIndex("Operator");
    grid.show();
    QHeaderView* h = grid.horizontalHeader();
    // Sends a real mouse click to the middle of a title, so the header's own event path is tested.
    // grid.clickTitle further down does the same without the mouse and returns whether the sort
    // was accepted.
    const auto clickTitle = [&](int column) {
        const QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    };

    // A first click sorts ascending and marks the column Down, the next one descending and Up, and
    // a third returns to ascending, not to unsorted. Another column starts again at ascending.
    struct Step {
        int column;
        SortMarker marker;
        const char* sort;
    } steps[] = {
        {je, SortMarker::Down, "je ASC"},
        {je, SortMarker::Up, "je DESC"},
        {je, SortMarker::Down, "je ASC"},
        {kh, SortMarker::Down, "kh ASC"},
    };
    for (const auto& s : steps) {
        clickTitle(s.column);
        EXPECT_EQ(grid.sortMarker(s.column), s.marker) << s.sort;
        EXPECT_EQ(sorts.last(), s.sort);
        EXPECT_EQ(grid.sortText(), s.sort);
    }
    EXPECT_EQ(grid.sortMarker(je), SortMarker::None); // the other column's marker was cleared
    EXPECT_EQ(h->sortIndicatorSection(), kh);
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::AscendingOrder);

    // A column without a title button does not sort.
    const auto before = sorts.size();
    clickTitle(op);
    EXPECT_EQ(sorts.size(), before);
    EXPECT_EQ(grid.sortMarker(op), SortMarker::None);

    // A sort the dataset refuses is ignored: the marker stays where it was.
    refuse = true;
    EXPECT_FALSE(grid.clickTitle(kh));
    EXPECT_EQ(grid.sortMarker(kh), SortMarker::Down);
    EXPECT_EQ(grid.sortText(), "kh ASC");

    // Markers can be kept per column.
    refuse = false;
    // With markers kept, the click on je leaves kh at Down, so the next click on kh continues from
    // there to descending instead of starting over.
    grid.setKeepOtherMarkers(true);
    grid.clickTitle(je);
    EXPECT_EQ(grid.sortMarker(kh), SortMarker::Down);
    grid.clickTitle(kh);
    EXPECT_EQ(grid.sortMarker(kh), SortMarker::Up);
    EXPECT_EQ(sorts.last(), "kh DESC");
}

TEST_F(GridFixture, TitleSortReordersTheDataset)
{
    try {
        // Probes whether the dataset can sort: one that cannot throws DbError, and GTEST_SKIP then
        // returns from the test.
        ds->setSort(QString());
    } catch (const canteen::db::DbError& e) {
        GTEST_SKIP() << "dataset sorting not available: " << e.message().toStdString();
    }
    const int ye = grid.columnIndex("ye");
    // No sort handler is set in this test, so the click sorts the dataset itself.
    ASSERT_TRUE(grid.clickTitle(ye));
    EXPECT_EQ(ds->sortText(), "ye ASC");
    EXPECT_EQ(grid.cellText(0, ye), "0.00");
    ASSERT_TRUE(grid.clickTitle(ye));
    EXPECT_EQ(ds->sortText(), "ye DESC");
    EXPECT_EQ(grid.cellText(0, ye), "12.30");
    // Reordering rows must not change a sum.
    EXPECT_EQ(grid.footerText("je"), "-0.30");
    // A lookup column is not a dataset field: the sort is refused and ignored.
    grid.updateColumn("Operator", [](GridColumn& c) { c.sortable = true; });
    EXPECT_FALSE(grid.clickTitle(grid.columnIndex("Operator")));
    EXPECT_EQ(ds->sortText(), "ye DESC");
}

TEST_F(GridFixture, CurrentRowFollowsTheDatasetBothWays)
{
    grid.show();
    ds->moveTo(2);
    EXPECT_EQ(grid.currentRow(), 2);
    grid.setCurrentCell(1, grid.columnIndex("ye"));
    // Record numbers count from 0 here, like grid rows.
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(grid.currentField(), "ye");
    EXPECT_EQ(grid.currentText(), "0.00");
    ds->last();
    EXPECT_EQ(grid.currentRow(), 3);
    EXPECT_EQ(grid.currentField(), "ye"); // the column stays
    // Keyboard navigation moves the dataset.
    grid.setFocus();
    // From row 3, where last() left it, up to row 2.
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(ds->recNo(), 2);
}

TEST_F(GridFixture, LayoutRoundTrip)
{
    // Entries are field, title, width and visibility, in display order.
    const QVector<ColumnLayout> initial = grid.columnLayout();
    ASSERT_EQ(initial.size(), 9);
    EXPECT_EQ(initial[0], (ColumnLayout{"bm_name", QString::fromUtf8("部门"), 90, true}));
    EXPECT_EQ(initial[4], (ColumnLayout{"je", QString::fromUtf8("交易金额"), 80, true}));

    EXPECT_TRUE(grid.setColumnWidth("JE", 120));
    EXPECT_TRUE(grid.setColumnVisible("kh", false));
    EXPECT_FALSE(grid.setColumnWidth("missing", 50));
    EXPECT_FALSE(grid.setColumnVisible("missing", false));
    EXPECT_EQ(grid.columnWidth("je"), 120);
    EXPECT_FALSE(grid.isColumnVisible("kh"));
    EXPECT_EQ(grid.columnWidth("kh"), 70); // a hidden column keeps its width

    // Apply the saved layout to a fresh grid of the same columns.
    const QVector<ColumnLayout> saved = grid.columnLayout();
    // QHeaderView reports size 0 for a hidden section, so a layout that took its widths from the
    // header would save 0 here instead of 70.
    EXPECT_EQ(saved[2], (ColumnLayout{"kh", QString::fromUtf8("卡号"), 70, false}));
    DataGrid other;
    other.setColumns(transactionColumns(*ops));
    other.setDataset(ds.get());
    for (const auto& c : saved) {
        // Entries are applied by field name and restore no order. The comparison below holds
        // because the layout was saved before a column was moved.
        other.setColumnWidth(c.field, c.width);
        other.setColumnVisible(c.field, c.visible);
    }
    EXPECT_EQ(other.columnLayout(), saved);

    // Showing the column again brings back its width; moving a column changes the order.
    EXPECT_TRUE(grid.setColumnVisible("kh", true));
    EXPECT_EQ(grid.columnWidth("kh"), 70);
    // Moves je from display position 4 to 0 and shifts the ones before it by one. Column indexes
    // stay as they were, which is why columnIndex remains valid below.
    grid.horizontalHeader()->moveSection(4, 0);
    EXPECT_EQ(grid.columnLayout()[0].field, "je");
    EXPECT_EQ(grid.columnLayout()[1].field, "bm_name");
    // Positions address the display order.
    EXPECT_TRUE(grid.setColumnLayoutAt(0, 66, false));
    EXPECT_FALSE(grid.isColumnVisible("je"));
    EXPECT_EQ(grid.columnWidth("je"), 66);
    // Nine columns have positions 0 to 8, so 9 is refused.
    EXPECT_FALSE(grid.setColumnLayoutAt(9, 50, true));
    // A user's resize is kept as the column's width.
    grid.horizontalHeader()->resizeSection(grid.columnIndex("Name"), 95);
    EXPECT_EQ(grid.gridColumn(grid.columnIndex("Name")).width, 95);
}

TEST_F(GridFixture, FindInColumnsAndDirections)
{
    const int name = grid.columnIndex("Name"), bm = grid.columnIndex("bm_name"), has = grid.columnIndex("HasCZ");
    // The search reads the displayed text and leaves out the start cell: 后勤 from row 2 finds row
    // 3, and backwards from row 3 finds row 2. It does not wrap round, so backwards from row 2
    // gives an invalid position. The last option is the direction, true for forwards. "-0.1" is
    // found at the start of "-0.10", but "0.1" is not, because the sign comes first. An unset
    // start searches from the first cell.
    struct Case {
        FindOptions options;
        CellPos from;
        CellPos expected;
    } cases[] = {
        {{QString::fromUtf8("王"), {}, FindMatch::Anywhere, false, true}, {}, {2, name}},
        {{QString::fromUtf8("后勤"), {}, FindMatch::Anywhere, false, true}, {2, bm}, {3, bm}},
        {{QString::fromUtf8("后勤"), {}, FindMatch::Anywhere, false, false}, {3, bm}, {2, bm}},
        {{QString::fromUtf8("后勤"), {}, FindMatch::Anywhere, false, false}, {2, bm}, {}},
        {{QString::fromUtf8("已圈存"), "HasCZ", FindMatch::WholeField, false, true}, {1, has}, {2, has}},
        {{"-0.1", "je", FindMatch::FromStart, false, true}, {}, {0, grid.columnIndex("je")}},
        {{"0.1", "je", FindMatch::FromStart, false, true}, {}, {}},
        {{"2024-05-03", {}, FindMatch::Anywhere, false, true}, {}, {3, grid.columnIndex("rq")}},
        {{QString::fromUtf8("收银"), {}, FindMatch::Anywhere, false, true}, {}, {1, grid.columnIndex("Operator")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grid.find(c.options, c.from), c.expected) << c.options.text.toStdString();

    // Hidden columns are not searched.
    grid.setColumnVisible("Name", false);
    // 王五 is in row 2, but in the column just hidden.
    EXPECT_FALSE(grid.find({QString::fromUtf8("王五")}).isValid());
}

TEST_F(GridFixture, FindDialogMovesTheCurrentCellAndReportsMisses)
{
    ScriptedPrompter prompter;
    // Declared after the prompter, so it is destroyed first, while the prompter still exists.
    ScopedPrompter scoped(prompter);
    grid.show();
    GridFindDialog* dialog = grid.showFindDialog();
    dialog->textEdit()->setText(QString::fromUtf8("后勤"));
    // The buttons are found by object name; after a rename findChild would return null here.
    dialog->findChild<QPushButton*>("btnFindNext")->click();
    EXPECT_EQ(grid.currentRow(), 2);
    EXPECT_EQ(ds->recNo(), 2);
    dialog->findChild<QPushButton*>("btnFindNext")->click();
    EXPECT_EQ(grid.currentRow(), 3);
    // Row 3 is the last match, so this search fails: the current row stays, and exactly one
    // message is recorded.
    dialog->findChild<QPushButton*>("btnFindNext")->click();
    EXPECT_EQ(grid.currentRow(), 3);
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, MessageKind::Information);
    EXPECT_EQ(prompter.records()[0].text, QString::fromUtf8("未找到“后勤”。"));
    dialog->findChild<QPushButton*>("btnFindPrior")->click();
    EXPECT_EQ(grid.currentRow(), 2);
}

TEST_F(GridFixture, FooterSitsUnderTheRowsAndFollowsScrolling)
{
    // Narrower than the columns together, so that there is something to scroll sideways, and low
    // enough for the added rows to overflow.
    grid.resize(420, 160);
    grid.show();
    // Lets pending layout events run before the geometry is read.
    QCoreApplication::processEvents();
    GridFooter* footer = grid.footer();
    ASSERT_TRUE(footer->isVisible());
    // QRect::bottom() is the last row of pixels inside the rectangle, so the footer begins one
    // below it.
    EXPECT_EQ(footer->geometry().top(), grid.viewport()->geometry().bottom() + 1);
    EXPECT_EQ(footer->width(), grid.viewport()->width());

    // The last row can be scrolled fully into view above the footer.
    for (int i = 0; i < 30; ++i)
        ds->appendRow({"后勤部", "某人", 20000 + i, QDateTime(QDate(2024, 5, 4), QTime(9, 0)), money("-1.00"), money("1.00"),
                       money("0.00"), 0, 0});
    grid.refresh();
    grid.scrollToBottom();
    QCoreApplication::processEvents();
    // visualRect is relative to the viewport, as is the height it is compared with.
    const QRect last = grid.visualRect(grid.gridModel()->index(grid.gridModel()->rowCount() - 1, 0));
    EXPECT_LE(last.bottom(), grid.viewport()->height());
    // Thirty rows of -1.00 added to -0.30.
    EXPECT_EQ(grid.footerText("je"), "-30.30");

    // "合计" is drawn in red under the first column until it scrolls out of view.
    EXPECT_GT(redPixels(footer->grab().toImage()), 10);
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // The first column is 90 wide, so scrolling by more than 150 takes its red text fully out of
    // view.
    ASSERT_GT(grid.horizontalScrollBar()->maximum(), 150);
    EXPECT_EQ(redPixels(footer->grab().toImage()), 0);

    // Without a footer the rows take the space.
    grid.setFooterVisible(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(footer->isVisible());
    // With the footer gone, just the frame and, if shown, the horizontal scroll bar remain below
    // the rows.
    EXPECT_EQ(grid.viewport()->geometry().bottom() + 1,
              grid.height() - grid.frameWidth() -
                  (grid.horizontalScrollBar()->isVisible() ? grid.horizontalScrollBar()->height() : 0));
}

TEST_F(GridFixture, FittedColumnsFillTheWidth)
{
    grid.setFitColumnsToWidth(true);
    grid.resize(500, 200);
    grid.show();
    QCoreApplication::processEvents();
    int total = 0;
    for (int i = 0; i < grid.columnCount(); ++i)
        total += grid.horizontalHeader()->sectionSize(i);
    // Must agree to the pixel, so whatever is left over from dividing the width among nine columns
    // has to go to some column.
    EXPECT_EQ(total, grid.viewport()->width());
    // The designed widths are kept for the layout table.
    EXPECT_EQ(grid.gridColumn(0).width, 90);
}

TEST_F(GridFixture, RendersToPng)
{
    QTemporaryDir dir;
    grid.setCellHook(zeroCellsEmpty({"je", "ye"}));
    grid.show();
    QCoreApplication::processEvents();
    const QString path = dir.filePath("grid.png");
    ASSERT_TRUE(grid.grab().save(path));
    QImage img(path);
    ASSERT_FALSE(img.isNull());
    // grab() works in device pixels, so on a scaled screen the image is larger than the widget.
    EXPECT_EQ(img.size(), grid.size() * grid.devicePixelRatio());
    EXPECT_GT(redPixels(img), 10); // the footer's "合计"
}

TEST_F(GridFixture, EditableGridPostsCellsAndReportsRefusedValues)
{
    ScriptedPrompter prompter;
    ScopedPrompter scoped(prompter);
    // The edits go through the model, the way an editor in the view delivers them.
    DataGridModel* m = grid.gridModel();
    const int je = grid.columnIndex("je"), op = grid.columnIndex("Operator");
    EXPECT_TRUE(grid.isReadOnly());
    // A read-only grid refuses in setData as well as in the flags, so a direct call cannot change
    // a cell.
    EXPECT_FALSE(m->setData(m->index(1, je), "1.00"));
    EXPECT_FALSE(m->flags(m->index(1, je)) & Qt::ItemIsEditable);

    grid.setReadOnly(false);
    EXPECT_TRUE(m->flags(m->index(1, je)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(1, op)) & Qt::ItemIsEditable); // lookups are not edited
    ASSERT_TRUE(m->setData(m->index(1, je), "-1.5"));
    EXPECT_EQ(ds->valueAt(1, ds->fieldIndex("je")).toDecimal(), money("-1.50"));
    EXPECT_EQ(grid.cellText(1, je), "-1.50");
    // Row 1 changes from -0.10 to -1.50: -0.30 + 0.10 - 1.50 = -1.70.
    EXPECT_EQ(grid.footerText("je"), "-1.70");
    // The edit has been posted and not left open on the record.
    EXPECT_EQ(ds->state(), Dataset::State::Browse);

    // A refused value has three effects, checked below: the cell keeps its old text, the dataset
    // leaves edit state, and one error naming the value is reported.
    EXPECT_FALSE(m->setData(m->index(2, je), "abc"));
    EXPECT_EQ(grid.cellText(2, je), "-0.10");
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    // Exactly one, so the read-only refusal and the accepted edit above were silent.
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, MessageKind::Error);
    EXPECT_EQ(prompter.records()[0].title, kSystemTitle);
    EXPECT_TRUE(prompter.records()[0].text.contains("abc"));
}

// Footer sums as a long fetch fills the grid page by page: they equal the
// sums over the visible rows after every page, under a filter and a sort,
// after edits and removals, and they are computed over all rows once per
// change of the visible rows, never again for each page or repaint.
TEST(GridFooterSums, KeptAsPagesArriveAndRecomputedOncePerChange)
{
    app();
    const QVector<canteen::db::Field> fields = {
        {QStringLiteral("type"), FieldType::Integer},
        {QStringLiteral("bm"), FieldType::Text, 10},
        {QStringLiteral("je"), FieldType::Decimal, 0, 18, 2},
        {QStringLiteral("ssje"), FieldType::Double},
    };
    struct Case {
        const char* filter;
        const char* sort;
    } cases[] = {{"", ""}, {"", "je DESC"}, {"type <> 8", ""}, {"type <> 8", "bm, je"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + c.sort);
        Dataset ds(fields);
        // Filter and sort are set before rows arrive, so a page may be partly hidden and its rows
        // may land between older ones. The running sums must take in the visible rows and cannot
        // rely on their position.
        ds.setFilter(QString::fromLatin1(c.filter));
        ds.setSort(QString::fromLatin1(c.sort));
        DataGrid grid;
        // The je footer skips rows whose bm is 合计: they stand for totals, and adding them would
        // count amounts twice. The ssje footer skips nothing.
        grid.setColumns({GridColumn("type", "类型"), GridColumn("bm", "部门"),
                         GridColumn("je", "金额").withFormat("0.00").withFooter(Footer::sum().skippingRowsWith("bm", "合计")),
                         GridColumn("ssje", "实收").withFormat("0.00").withFooter(Footer::sum())});
        grid.setDataset(&ds);
        grid.resize(500, 300);
        grid.show();
        DataGridModel& model = *grid.gridModel();
        // What the footers must show: the visible rows summed here.
        const auto expected = [&](int column, bool skipTotals) {
            Decimal sum;
            for (int r = 0; r < ds.recordCount(); ++r) {
                if (skipTotals && ds.valueAt(r, 1).toString() == QString::fromUtf8("合计"))
                    continue;
                // A null adds nothing. Doubles become decimals of four places before they are
                // added, so the sum does not depend on the order of rows, which a sort changes.
                const Value v = ds.valueAt(r, column);
                if (!v.isNull())
                    sum =
                        sum + (v.type() == canteen::db::ValueType::Double ? Decimal::fromDouble(v.toDouble(), 4) : v.toDecimal());
            }
            return sum;
        };
        const auto check = [&](const char* when) {
            EXPECT_EQ(model.columnSum(2), expected(2, true)) << when;
            EXPECT_EQ(model.columnSum(3), expected(3, false)) << when;
        };
        // A fixed seed gives the same amounts on each run.
        QRandomGenerator rnd(11);
        int id = 0;
        for (int page = 0; page < 20; ++page) {
            std::vector<QVector<Value>> rows;
            for (int i = 0; i < 50; ++i, ++id) {
                // Rows 0, 97, 194 and so on are total rows. Row 0 is also of type 8 and has a null
                // amount, so the special cases overlap.
                const bool total = id % 97 == 0;
                // From -2000 to 1999, that is -20.00 to 19.99. The double adds 0.001, so 150
                // becomes 1.501 and a sum rounded early to two places would differ.
                const int cents = static_cast<int>(rnd.bounded(4000)) - 2000;
                rows.push_back({id % 5 == 0 ? 8 : 6, total ? QString::fromUtf8("合计") : QStringLiteral("部门%1").arg(id % 3),
                                id % 13 == 0 ? Value() : Value(Decimal(cents, 2)), cents / 100.0 + 0.001});
            }
            ds.appendRows(std::move(rows));
            // Asking after each page makes the grid hold a sum that the next page has to extend.
            grid.footerText(2); // as a repaint asks
            QCoreApplication::processEvents();
            check("after a page");
        }
        EXPECT_EQ(model.sumPasses(), 1) << "the pages were added to the sums, not summed afresh";
        EXPECT_GT(ds.recordCount(), 0);

        // Taken as a base, so that the count below covers the filter and the sort alone.
        const int passes = model.sumPasses();
        // Replaces the case's own filter. The three repaints that follow must reuse the sums and
        // cost no further pass.
        ds.setFilter(QStringLiteral("type = 6"));
        for (int repaint = 0; repaint < 3; ++repaint) {
            grid.repaint();
            grid.footerText(2);
        }
        check("after a filter");
        ds.setSort(QStringLiteral("ssje"));
        grid.repaint();
        check("after a sort");
        EXPECT_EQ(model.sumPasses(), passes + 2) << "once for the filter, once for the sort";

        ds.setBatchMode(true);
        ds.moveTo(3);
        ds.edit();
        // 1234.56 is far above the random amounts, so a sum that missed the edit would be plainly
        // off.
        ds.setValue(2, Value(Decimal(123456, 2)));
        ds.post();
        check("after an edit");
        ds.moveTo(0);
        ds.deleteRecord();
        check("after a removal");
        ds.append();
        // Type 6 lets the new row through the filter; otherwise its -0.01 would not belong in the
        // sums.
        ds.setValue(0, 6);
        ds.setValue(2, Value(Decimal(-1, 2)));
        ds.post();
        check("after an insert");
    }
}
