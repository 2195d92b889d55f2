// Grids as the report windows use them: layouts kept in the database and
// all rows exported to a workbook.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "common/grid_support.h"
#include "domain/common/dbhelpers.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "test_app.h"
#include "test_site.h"
#include "tests/platform/xls/xlrd_reader.h"

using namespace canteen;

namespace {

// Builds two rows in memory, without a database. The amounts are scaled integers: Decimal(-1250,
// 2) is -12.50 and Decimal(10, 2) is 0.10, so the column adds up to -12.40. The caller owns the
// dataset and must keep it while a grid uses it.
std::unique_ptr<db::Dataset> sampleRows()
{
    using db::Field;
    using db::FieldType;
    auto ds = std::make_unique<db::Dataset>(QVector<Field>{{QStringLiteral("kh"), FieldType::Integer},
                                                           {QStringLiteral("Name"), FieldType::Text, 20},
                                                           {QStringLiteral("je"), FieldType::Decimal, 0, 10, 2},
                                                           {QStringLiteral("rq"), FieldType::DateTime},
                                                           {QStringLiteral("HasCZ"), FieldType::Integer}});
    ds->appendRow({10001, QStringLiteral("张三"), db::Decimal(-1250, 2), QDateTime(QDate(2023, 6, 1), QTime(11, 30)), 0});
    ds->appendRow({10002, QStringLiteral("李四"), db::Decimal(10, 2), QDateTime(QDate(2023, 6, 2), QTime(7, 5)), 1});
    return ds;
}

// Gives every grid the same starting columns, in the order kh 0, Name 1, je 2, rq 3, HasCZ 4; the
// tests address them by these positions. The grid gets only the dataset's address, not its
// ownership.
void setUpGrid(ui::DataGrid& grid, db::Dataset& ds)
{
    grid.setDataset(&ds);
    // Translates the stored 0 and 1 into words; the export test expects the word in the workbook,
    // not the number.
    const ui::ValueNames names{{db::Value(0), QStringLiteral("未圈存")}, {db::Value(1), QStringLiteral("已圈存")}};
    grid.setColumns(
        {ui::GridColumn(QStringLiteral("kh"), QStringLiteral("卡号"), 70).withFooter(ui::Footer::fixed(QStringLiteral("合计"))),
         ui::GridColumn(QStringLiteral("Name"), QStringLiteral("姓名"), 60),
         ui::GridColumn(QStringLiteral("je"), QStringLiteral("金额"), 70)
             .withFormat(QStringLiteral("0.00"))
             .withFooter(ui::Footer::sum(QStringLiteral("0.00"))),
         ui::GridColumn(QStringLiteral("rq"), QStringLiteral("日期"), 120).withFormat(QStringLiteral("yyyy-MM-dd HH:mm")),
         ui::GridColumn(QStringLiteral("HasCZ"), QStringLiteral("圈存"), 60).withNames(names)});
    grid.setFooterVisible(true);
}

TEST(GridSupport, LayoutKeptPerOperatorTable)
{
    testsupport::app();
    testsupport::TestSite site;
    auto ds = sampleRows();
    ui::DataGrid grid;
    setUpGrid(grid, *ds);
    // Wraps the grid before its columns are changed, so saving has to read the widths and
    // visibility as they are at that moment.
    common::DataGridLayout layout(grid);
    // The width 33 differs from the 60 given in setUpGrid, so finding it in another grid proves it
    // was stored.
    grid.setColumnWidth(QStringLiteral("Name"), 33);
    grid.setColumnVisible(QStringLiteral("rq"), false);
    domain::SaveGridLayout(site.db(), layout, QStringLiteral("cyRepSZ_admin"));

    // A second grid with the default columns; the changed width and visibility can reach it only
    // through the database.
    ui::DataGrid other;
    auto ds2 = sampleRows();
    setUpGrid(other, *ds2);
    common::DataGridLayout otherLayout(other);
    domain::ApplyGridLayout(site.db(), otherLayout, QStringLiteral("cyRepSZ_admin"));
    EXPECT_EQ(other.columns()[1].width, 33);
    EXPECT_FALSE(other.columns()[3].visible);
    // A column nobody touched must stay visible, so a layout that hid everything would not pass.
    EXPECT_TRUE(other.columns()[2].visible);
}

TEST(GridSupport, ExportsVisibleColumnsAllRowsAndTheFooter)
{
    testsupport::app();
    QTemporaryDir dir;
    // Fixes today's date, because the export puts it into the file name it suggests.
    FixedClock clock(QDateTime(QDate(2023, 6, 30), QTime(9, 0)));
    ScopedClock useClock(clock);
    auto ds = sampleRows();
    ui::DataGrid grid;
    setUpGrid(grid, *ds);
    // With Name hidden the later columns move one place left in the workbook: the amount is at 1,
    // the date at 2 and the names column at 3.
    grid.setColumnVisible(QStringLiteral("Name"), false);

    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter usePrompter(prompter);
    // The chosen path has no extension; the result below shows that .xls was added to it.
    prompter.chooseFile(dir.filePath(QStringLiteral("明细")));
    const auto result = common::ExportGridToExcel(grid, QStringLiteral("消费明细"));
    ASSERT_EQ(result.outcome, xls::ExportOutcome::Written);
    EXPECT_EQ(result.path, dir.filePath(QStringLiteral("明细.xls")));
    ASSERT_FALSE(prompter.records().isEmpty());
    // The first record is the name suggested to the user: the title passed in, followed by the
    // clock's date.
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("消费明细2023-06-30"));

    // The checks read the written file back, so they cover what ended up on disk and not what the
    // grid holds.
    const QJsonObject book = readWorkbook(result.path, true);
    const QJsonArray rows =
        book.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("rows")).toArray();
    // An ASSERT, since the checks below address rows 1 to 3 directly.
    ASSERT_EQ(rows.size(), 4); // titles, two rows, footer
    EXPECT_EQ(rows.at(0).toArray(), (QJsonArray{"卡号", "金额", "日期", "圈存"}));
    EXPECT_EQ(rows.at(1).toArray().at(0).toDouble(), 10001);
    // Compared as a number: the amount is exported as a value, not as the formatted text 12.50
    // with a sign.
    EXPECT_DOUBLE_EQ(rows.at(1).toArray().at(1).toDouble(), -12.5);
    // Only the beginning is compared, which leaves open whether seconds follow the minutes.
    EXPECT_TRUE(rows.at(1).toArray().at(2).toString().startsWith(QStringLiteral("2023-06-01 11:30")));
    EXPECT_EQ(rows.at(2).toArray().at(3).toString(), QStringLiteral("已圈存"));
    // The fixed footer text stands under the first column, as in the grid.
    EXPECT_EQ(rows.at(3).toArray().at(0).toString(), QStringLiteral("合计"));
    // The footer's sum is -12.50 + 0.10 = -12.40, taken over both rows.
    EXPECT_DOUBLE_EQ(rows.at(3).toArray().at(1).toDouble(), -12.4);
}

} // namespace
