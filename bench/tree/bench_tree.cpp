// Times FillStaffTree over 20,000 persons in 310 departments (10 divisions,
// 5 departments each, 5 groups each) in a new embedded database, split
// into the statement and the building of the nodes, and FillTreeFromRows
// over the same rows. Run offscreen: QT_QPA_PLATFORM=offscreen bench_tree [persons]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/tree.h"
#include "domain/site/config.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/ui/check_tree.h"
#include "schema/schema.h"

using namespace canteen;

namespace {

double ms(const QElapsedTimer& t)
{
    // The division is done in double, so fractions of a millisecond survive: 1,500,000 ns gives
    // 1.5.
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct Stats {
    double best = 0;
    double median = 0;
};

// Calls f `times` times, sorts the durations and takes the first as best and the one at index size
// / 2 as median: index 2 of 5 runs, the upper of the middle two for an even count. `times` must be
// at least 1, because front() of an empty vector is undefined. No run is discarded as a warm-up.
template <typename F>
Stats repeat(int times, F&& f)
{
    std::vector<double> runs;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        runs.push_back(ms(t));
    }
    std::sort(runs.begin(), runs.end());
    return {runs.front(), runs[runs.size() / 2]};
}

void line(const char* what, const Stats& s)
{
    std::printf("%-52s best %8.1f ms   median %8.1f ms\n", what, s.best, s.median);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication is constructed, since the platform plugin is chosen there. A
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi yields 0 for text that is no number, which max turns into one person.
    const int persons = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    auto con = db::openConnection(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("bench.db")));
    schema::createDatabase(*con);

    // Departments: "01".."10", "0101".."1005", "010101".."100505".
    QList<int> leafIds;
    // Serves as id generator and, after the loops, as the number of departments: 10 + 50 + 250 =
    // 310.
    int deptId = 0;
    // One transaction covers all departments and persons; SQLite would otherwise commit each
    // insert separately and filling would take far longer.
    con->begin();
    auto addDept = [&](const QString& number) {
        ++deptId;
        con->execute(QStringLiteral("insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values(?, ?, ?, 0)"),
                     {db::Value(deptId), db::Value(number), db::Value(QStringLiteral("部门") + number)});
        return deptId;
    };
    for (int a = 1; a <= 10; ++a) {
        const QString na = QStringLiteral("%1").arg(a, 2, 10, QLatin1Char('0'));
        addDept(na);
        for (int b = 1; b <= 5; ++b) {
            const QString nb = na + QStringLiteral("%1").arg(b, 2, 10, QLatin1Char('0'));
            // Departments of the second level are collected along with their groups, so persons
            // are spread over 50 + 250 = 300 ids and the ten divisions get none directly.
            leafIds << addDept(nb);
            for (int c = 1; c <= 5; ++c)
                leafIds << addDept(nb + QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0')));
        }
    }
    for (int i = 0; i < persons; ++i) {
        const QString number = QStringLiteral("%1").arg(10000 + i, 6, 10, QLatin1Char('0'));
        // Persons go round the 300 ids in turn, about 66 or 67 each for 20,000. Every seventh one,
        // starting with i = 0, gets Status 0 and the others 1.
        con->execute(QStringLiteral("insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) "
                                    "values(?, ?, ?, ?, ?, ?)"),
                     {db::Value(10000 + i), db::Value(number), db::Value(number), db::Value(QStringLiteral("员工%1").arg(i)),
                      db::Value(leafIds.at(i % leafIds.size())), db::Value(i % 7 == 0 ? 0 : 1)});
    }
    con->commit();
    std::printf("departments: %d, persons: %d\n", deptId, persons);

    domain::Module().companyName = QStringLiteral("本单位");
    const QString sql = common::StaffTreeStatement(QStringLiteral("1201"), QStringLiteral("0"), QStringLiteral("0,1"));

    ui::CheckTree tree;
    tree.resize(300, 600);
    tree.show();
    // Handles the pending show and paint events now, so that they don't fall into the first timed
    // run.
    QApplication::processEvents();

    const int times = 5;
    int nodes = 0;
    line("statement alone (query of the host tables)", repeat(times, [&] { con->query(sql); }));
    line("FillStaffTree (statement, nodes, load into the tree)", repeat(times, [&] {
             common::FillStaffTree(tree, *con, QStringLiteral("0,1"));
             nodes = tree.nodeCount();
         }));
    std::printf("nodes in the tree: %d\n", nodes);

    // Read once, outside the timer. The left join keeps departments without persons, such as the
    // divisions, as one row with null person columns. Sorting by DeptNum as text puts a parent
    // before its children: "01", "0101", "010101".
    auto rows = con->query(
        QStringLiteral("select a.DeptNum as bm_bh, a.DeptName as bm_name, b.Gonghao as gh, b.EmpID as ID, b.Name as Name "
                       "from deptinfo a left join empinfo b on a.DeptID = b.DeptID where a.DeptID <> 0 "
                       "order by a.DeptNum, b.Gonghao"));
    line("FillTreeFromRows (rows already read)", repeat(times, [&] { common::FillTreeFromRows(tree, *rows); }));
    // repaint() paints at once instead of queueing an event, so the painting lands inside the
    // timed call. The figure includes the fill; subtract the line above to estimate the paint
    // alone.
    line("first paint after a fill", repeat(times, [&] {
             common::FillTreeFromRows(tree, *rows);
             tree.repaint();
         }));
    return 0;
}
