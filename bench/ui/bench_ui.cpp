// Timings of the grid over 200,000 rows and of the check tree with 20,000
// persons. Run offscreen: QT_QPA_PLATFORM=offscreen bench_ui [rows]
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <cstdio>

#include "platform/db/dataset.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"

using namespace canteen;
using db::Decimal;
using db::Field;
using db::FieldType;

namespace {

// Keeps the fraction that elapsed() would drop: 2,500,000 ns come back as 2.5. Reading does not
// stop the timer, so each stage restarts it before its own work.
double ms(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The label is padded to 52 places so the figures stand in one column; a longer label is not cut
// but pushes its figure to the right.
void line(const char* what, double millis)
{
    std::printf("%-52s %10.2f ms\n", what, millis);
}

// Shared by the big grid and the live-append grid. The first argument of a column has to name a
// field of the dataset built in main. Three columns carry a sum footer (je, ssje, zsje), the
// number quoted in the label of the footer timing, so a change here must be carried over there.
QVector<ui::GridColumn> detailColumns()
{
    using ui::Footer;
    using ui::GridColumn;
    return {
        GridColumn("bm_name", "部门", 90).withFooter(Footer::fixed("合计", Qt::red, Qt::AlignCenter)),
        GridColumn("Name", "姓名", 70),
        GridColumn("gh", "人员编号", 70),
        GridColumn("kh", "卡号", 70),
        GridColumn("rq", "交易日期", 130).withFormat("yyyy-MM-dd HH:mm"),
        GridColumn("jylx", "类型", 70),
        GridColumn("je", "交易金额", 80).withFormat("0.00").withFooter(Footer::sum()),
        GridColumn("ye", "余额", 80).withFormat("0.00"),
        GridColumn("ssje", "实收金额", 80).withFormat("0.00").withFooter(Footer::sum()),
        GridColumn("zsje", "赠送金额", 80).withFormat("0.00").withFooter(Footer::sum()),
        GridColumn("jh", "机号", 60),
        GridColumn("lsh", "流水号", 60),
        GridColumn("bc", "餐次名称", 80).withNames({{1, "当日早餐"}, {2, "当日午餐"}, {3, "当日晚餐"}, {4, "当日夜宵"}}),
    };
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication is constructed, because Qt picks its platform plug-in there.
    // A value set by the user is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, and max lifts that to 1, so the later stages have
    // at least one row to work on.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    std::printf("rows: %d\n", rows);

    // --- dataset in batch mode ---------------------------------------------
    QElapsedTimer t;
    // Started before the dataset is built, so the fill figure also covers declaring the fields and
    // generating the values.
    t.start();
    // appendRow below passes its values by position, so this order and the order of the values
    // there must change together.
    db::Dataset ds(QVector<Field>{{"bm_name", FieldType::Text, 50},
                                  {"Name", FieldType::Text, 20},
                                  {"gh", FieldType::Text, 11},
                                  {"kh", FieldType::Integer},
                                  {"rq", FieldType::DateTime},
                                  {"jylx", FieldType::Text, 10},
                                  {"je", FieldType::Decimal, 0, 18, 2},
                                  {"ye", FieldType::Decimal, 0, 18, 2},
                                  {"ssje", FieldType::Decimal, 0, 18, 2},
                                  {"zsje", FieldType::Decimal, 0, 18, 2},
                                  {"jh", FieldType::Integer},
                                  {"lsh", FieldType::Integer},
                                  {"bc", FieldType::Integer}});
    ds.reserveRows(rows);
    const QStringList depts = {"财务部", "后勤部", "生产一部", "生产二部", "行政部"};
    const QDateTime t0(QDate(2024, 5, 1), QTime(7, 0));
    // The global generator is seeded differently for each run, so je and ye, and with them the
    // printed je sum, vary between runs. The other fields follow from i alone, and the zsje sum
    // depends only on the row count.
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < rows; ++i) {
        // Row 20,001 as an example: person 1 again (gh 00001, kh 10002), department 后勤部, time t0
        // plus 260,013 s, which is 2024-05-04 07:13:33, jh 2 and bc 2, shown as 当日午餐. zsje is
        // non-zero in rows whose number divides by 7.
        ds.appendRow({depts[i % depts.size()], QStringLiteral("人员%1").arg(i % 20000),
                      QStringLiteral("%1").arg(i % 20000, 5, 10, QLatin1Char('0')), 10001 + i % 20000, t0.addSecs(i * 13), "消费",
                      Decimal(-static_cast<qint64>(rng->bounded(2000)), 2), Decimal(static_cast<qint64>(rng->bounded(100000)), 2),
                      Decimal(0, 2), Decimal(i % 7 ? 0 : 500, 2), 1 + i % 40, i, 1 + i % 4});
    }
    line("fill dataset (batch appendRow)", ms(t));

    // --- grid model ---------------------------------------------------------
    ui::DataGrid grid;
    grid.resize(1200, 700);
    grid.setColumns(detailColumns());
    t.restart();
    // ds is declared before the grid and so destroyed after it, which keeps this pointer valid for
    // the grid's whole life.
    grid.setDataset(&ds);
    line("attach dataset to grid (model reset)", ms(t));

    t.restart();
    // The zsje text is fetched only after the figure is printed, so a second footerText call stays
    // out of the timing.
    const QString sum = grid.footerText("je");
    line("footer sums, first computation (3 columns)", ms(t));
    std::printf("  je sum = %s, zsje sum = %s\n", qPrintable(sum), qPrintable(grid.footerText("zsje")));

    t.restart();
    grid.show();
    // show() leaves the painting to the event loop; without this call the first paint would fall
    // outside the figure.
    app.processEvents();
    line("show grid and first paint", ms(t));

    // data() for the visible rows of pages spread over all rows
    const int visibleRows = grid.viewport()->height() / grid.verticalHeader()->defaultSectionSize() + 1;
    const int columns = grid.columnCount();
    const int pages = 2000;
    // Adding up the text lengths gives the data() results a use, and the total decides the exit
    // code at the end: 0 when some text came out, 1 when none did.
    qint64 chars = 0;
    t.restart();
    for (int p = 0; p < pages; ++p) {
        // With fewer rows than fit the window the difference is zero or negative, so max makes it
        // bounded(1), which is 0. The inner loop then stops at the last row, and that shorter page
        // still counts as one page.
        const int top = static_cast<int>(rng->bounded(std::max(1, rows - visibleRows)));
        for (int r = top; r < top + visibleRows && r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                chars += grid.gridModel()->data(grid.gridModel()->index(r, c)).toString().size();
    }
    const double dataMs = ms(t);
    std::printf("%-52s %10.3f ms  (%d rows x %d columns)\n", "data() for one visible page", dataMs / pages, visibleRows, columns);

    // real scrolling: move the scroll bar and repaint the viewport
    QScrollBar* bar = grid.verticalScrollBar();
    const int frames = 300;
    t.restart();
    for (int f = 0; f < frames; ++f) {
        // The upper bound is exclusive, hence the + 1 to let the last position come up. It also
        // covers a bar whose maximum is 0.
        bar->setValue(static_cast<int>(rng->bounded(bar->maximum() + 1)));
        // repaint() paints at once, whereas update() would merge requests until the event loop
        // runs and the frames could not be counted one by one.
        grid.viewport()->repaint();
        grid.footer()->repaint();
    }
    std::printf("%-52s %10.3f ms\n", "scroll to a random place and repaint (per frame)", ms(t) / frames);
    t.restart();
    for (int f = 0; f < frames; ++f) {
        // Starts from wherever the random jumps ended and wraps to the top after the last
        // position. The footer is left out of this loop, so the two per-frame figures do not cover
        // the same work.
        bar->setValue(bar->value() + 1 > bar->maximum() ? 0 : bar->value() + 1);
        grid.viewport()->repaint();
    }
    std::printf("%-52s %10.3f ms\n", "scroll one row and repaint (per frame)", ms(t) / frames);

    // sums again after a change of rows (lazy, full pass)
    t.restart();
    grid.refresh();
    grid.footerText("je");
    line("refresh + footer sums again", ms(t));

    // title sort through the dataset
    t.restart();
    // The result picks the label, so a refused sort is not reported as a sorting time. Events are
    // not processed before this figure is taken, unlike in the second click below.
    const bool sorted = grid.clickTitle(grid.columnIndex("ye"));
    line(sorted ? "title click: sort by ye ASC" : "title click (dataset refused the sort)", ms(t));
    t.restart();
    grid.clickTitle(grid.columnIndex("ye"));
    app.processEvents();
    line("title click: sort by ye DESC", ms(t));

    // find a text in the last rows, all columns
    ui::FindOptions find;
    // With 200,000 rows this is 人员19999, held by every 20,000th row: 119,999, 139,999 and so on up
    // to 199,999. The search below starts at row 100,000, or at row 0 when there are fewer than
    // that.
    find.text = QStringLiteral("人员%1").arg((rows - 1) % 20000);
    find.field = "Name";
    t.restart();
    grid.setCurrentCell(0, 0);
    const auto pos = grid.find(find, {rows - 100000 > 0 ? rows - 100000 : 0, grid.columnIndex("Name")});
    line("find in one column over up to 100,000 rows", ms(t));
    (void)pos;

    // rows appended one by one while the grid shows the dataset (rowInserted per row)
    {
        // Takes the fields of ds but none of its rows, so rows read from ds fit it unchanged.
        db::Dataset live(ds.fields());
        ui::DataGrid liveGrid;
        liveGrid.setColumns(detailColumns());
        liveGrid.setDataset(&live);
        liveGrid.resize(1200, 400);
        liveGrid.show();
        app.processEvents();
        // Capped at 50,000 even when the run has more rows; the printed line gives the n in use.
        const int n = std::min(rows, 50000);
        t.restart();
        for (int i = 0; i < n; ++i)
            live.appendRow(ds.rowAt(i));
        // Inside the timing, so updates the grid left to the event loop are counted. The row count
        // printed next shows whether the grid took in all n rows.
        app.processEvents();
        std::printf("%-52s %10.2f ms  (%d rows, %d in the grid)\n", "append rows to a dataset shown in a grid", ms(t), n,
                    liveGrid.gridModel()->rowCount());
    }

    // --- check tree --------------------------------------------------------
    ui::CheckTree tree;
    tree.resize(300, 700);
    tree.show();
    t.restart();
    {
        ui::CheckTree::Batch batch(tree);
        auto* root = batch.addNode(nullptr, "示例公司", 0);
        for (int d = 0; d < 200; ++d) {
            // arg() replaces both %1 markers with the same number, so d = 7 gives (007)部门007.
            auto* dept = batch.addNode(root, QStringLiteral("(%1)部门%1").arg(d, 3, 10, QLatin1Char('0')), d + 1);
            for (int p = 0; p < 100; ++p) {
                // Runs from 0 to 199 * 100 + 99 = 19999. Department numbers 1 to 200 overlap with
                // it, so a number alone does not tell a person from a department.
                const int n = d * 100 + p;
                batch.addNode(dept, QStringLiteral("[%1]人员%1").arg(n, 5, 10, QLatin1Char('0')), n);
            }
        }
        batch.commit();
    }
    app.processEvents();
    line("check tree: fill 20,000 persons in 200 departments", ms(t));
    t.restart();
    ui::CheckTree::setChecked(tree.root(), true);
    app.processEvents();
    line("check tree: check the root (all 20,200 nodes)", ms(t));
    t.restart();
    // Relies on the root having been checked just before; the count printed below is 20,000 when
    // the check reached every person.
    const auto leaves = tree.checkedLeafNumbers();
    line("check tree: list checked leaves", ms(t));
    t.restart();
    const auto* node = tree.findByKey("19999");
    line("check tree: find by key (last node)", ms(t));
    std::printf("  checked leaves = %lld, found = %s\n", static_cast<long long>(leaves.size()),
                node ? qPrintable(node->text(0)) : "none");
    return chars > 0 ? 0 : 1;
}
