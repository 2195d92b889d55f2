// Golden files of the transaction detail window: each folder under golden/
// is one case. case.txt names the fixture scripts, the clock, Config.ini
// values, and the steps (queries of the window, statements whose rows are
// dumped); the window opens on the fixture (its opening steps run) and the
// text of everything the steps show is compared line by line with
// expected.txt. CANTEEN_UPDATE_GOLDEN=1 writes the expected files instead.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTextStream>

#include "domain/ledger/record_store.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "test_app.h"
#include "test_site.h"
#include "tests/support/golden.h"
#include "txn_fixture.h"
#include "txnledger/main_window.h"

using namespace canteen;

// Sits in the global namespace, outside the anonymous one below, because GoogleTest finds a
// printer by argument-dependent lookup in the namespace of the type, and QString lives in the
// global one. Without it a failed comparison would not show the string as readable text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kGoldenDir = QStringLiteral(CANTEEN_SOURCE_DIR "/tests/txnledger/golden");

// Sorted by name, so the cases are listed in the same order whatever order the filesystem returns.
std::vector<QString> caseNames()
{
    const QStringList names = QDir(kGoldenDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return {names.begin(), names.end()};
}

// A file that cannot be opened reads as a null string, the same to the caller as an empty one.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// `count` persons of a department of their own, each with a card and one
// consumption on 2026-05-10: work numbers P0001, P0002, …
void addStaff(db::Connection& c, int count)
{
    // The ids are fixed: department 90, and for i = 1 employee 5001, card 30001 and work number
    // P0001. A fixture script used together with staff must keep clear of these numbers.
    c.execute(QStringLiteral("INSERT INTO deptinfo (DeptID, DeptNum, DeptName) VALUES (90, '09', '装配车间')"));
    for (int i = 1; i <= count; ++i) {
        const int emp = 5000 + i;
        const int kh = 30000 + i;
        c.execute(QStringLiteral("INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status) VALUES (?, ?, ?, 90, 1)"),
                  {emp, QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i)});
        c.execute(QStringLiteral("INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, YE, lsh) "
                                 "VALUES (?, ?, 1, '2026-01-05 09:00:00', 0, 0, 1)"),
                  {kh, emp});
        c.execute(QStringLiteral("INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) "
                                 "VALUES (?, ?, 6, '2026-05-10 12:00:00', -10, 0, 12, 2, 2, 'C002', '0')"),
                  {emp, kh});
    }
}

// Every grid column (shown or hidden) with the text the grid draws.
void dumpGrid(QTextStream& out, const ui::DataGrid& grid, bool baseRowsOnly)
{
    QStringList titles;
    for (int c = 0; c < grid.columnCount(); ++c)
        titles << grid.gridColumn(c).title;
    out << titles.join(QStringLiteral(" | ")) << '\n';
    // Column of the work number, found by its field name, so the filter below holds when the
    // columns are reordered.
    const int gh = grid.columnIndex(QStringLiteral("gh"));
    for (int r = 0; r < grid.gridModel()->rowCount(); ++r) {
        // Rows from addStaff carry work numbers beginning with P, so a case with many persons
        // keeps a short expected file. A fixture person whose number begins with P would be left
        // out as well.
        if (baseRowsOnly && grid.cellText(r, gh).startsWith(QLatin1Char('P')))
            continue;
        QStringList cells;
        for (int c = 0; c < grid.columnCount(); ++c)
            cells << grid.cellText(r, c);
        out << cells.join(QStringLiteral(" | ")) << '\n';
    }
    // Written even when rows were skipped above, so the footer is still compared for a case that
    // lists only its base rows.
    QStringList footer;
    for (int c = 0; c < grid.columnCount(); ++c)
        footer << grid.footerText(c);
    out << footer.join(QStringLiteral(" | ")) << '\n';
}

// Rows come out in the order the statement gives them, so a dump of several rows needs an "order
// by" to compare reliably.
void dumpRows(QTextStream& out, db::Connection& c, const QString& sql)
{
    const auto ds = c.query(sql);
    QStringList names;
    for (const db::Field& f : ds->fields())
        names << f.name;
    out << names.join(QStringLiteral(" | ")) << '\n';
    for (int r = 0; r < ds->recordCount(); ++r) {
        QStringList cells;
        for (int i = 0; i < ds->fieldCount(); ++i)
            cells << ds->valueAt(r, i).toString();
        out << cells.join(QStringLiteral(" | ")) << '\n';
    }
}

void checkPersons(ui::CheckTree& tree, const QString& checks)
{
    // Clears what the previous query left checked, so each query selects exactly the persons named
    // for it.
    tree.setAllChecked(false);
    if (checks == QLatin1String("root")) {
        ui::CheckTree::setChecked(tree.root(), true);
        return;
    }
    if (checks == QLatin1String("none"))
        return;
    // For "P0001, P0003" the two work numbers are trimmed and their nodes checked one by one; a
    // number the tree does not hold is passed over.
    for (const QString& gh : checks.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (QTreeWidgetItem* node = tree.findByKey(gh.trimmed()))
            ui::CheckTree::setChecked(node, true);
}

class GoldenCase : public ::testing::TestWithParam<QString> {};

TEST_P(GoldenCase, MatchesExpectedRows)
{
    testsupport::app();
    const QString dir = kGoldenDir + QLatin1Char('/') + GetParam() + QLatin1Char('/');
    const QStringList lines = readText(dir + QStringLiteral("case.txt")).split(QLatin1Char('\n'));
    ASSERT_FALSE(lines.isEmpty());

    testsupport::TestSite site;
    // The clock stands at this moment unless a "now" line moves it; to affect the opening steps,
    // that line must come before the window opens.
    FixedClock clock(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
    ScopedClock useClock(clock);
    ui::ScriptedPrompter prompter;
    ui::Prompter::install(&prompter);
    // Declared after the prompter and before the window, so on any exit, a failed ASSERT included,
    // the window goes first, then the prompter is uninstalled, and only then destroyed.
    const auto uninstall = qScopeGuard([] { ui::Prompter::install(nullptr); });
    domain::SetStoreVariant(domain::StoreVariant::Report);

    QString result;
    QTextStream out(&result);
    std::unique_ptr<Tfrm_TxnLedger> window;
    // Opens the window at the first step that needs it and does nothing afterwards, so one window
    // serves the whole case. Fixture, staff and config lines the opening steps depend on must
    // therefore stand before the first query, count, open or dump.
    auto open = [&] {
        if (window)
            return;
        window = std::make_unique<Tfrm_TxnLedger>();
        window->attachConnection(&site.db());
        window->doShow();
        out << "## opened: " << window->StaRS->text() << '\n';
    };
    QString persons = QStringLiteral("none");
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Splits at the first "=" only, so a statement may hold more of them: "dump = select je
        // from cyBill where kh = 10001" gives the key "dump" and the whole select as value.
        const int eq = line.indexOf(QLatin1Char('='));
        ASSERT_GT(eq, 0) << line.toStdString();
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("fixture")) {
            testsupport::runScriptFile(site.db(), QDir::cleanPath(dir + value));
        } else if (key == QLatin1String("staff")) {
            addStaff(site.db(), value.toInt());
        } else if (key == QLatin1String("now")) {
            clock.set(QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm")));
        } else if (key.startsWith(QLatin1String("config."))) {
            // Drops the seven characters of "config." and keeps the rest as the name of the value.
            site.setConfig(QStringLiteral("cy_para"), key.mid(7), value);
        } else if (key == QLatin1String("persons")) {
            // Only remembered here, as the window may not exist yet; it applies to every later
            // query until another persons line replaces it.
            persons = value;
        } else if (key == QLatin1String("query") || key == QLatin1String("count")) {
            // query = category | yyyy-MM-dd..yyyy-MM-dd
            open();
            const QStringList parts = value.split(QLatin1Char('|'));
            ASSERT_EQ(parts.size(), 2) << line.toStdString();
            // Only the outside of the range is trimmed, so the dates must touch the two dots, as
            // in "2026-05-01..2026-05-31".
            const QStringList range = parts[1].trimmed().split(QStringLiteral(".."));
            ASSERT_EQ(range.size(), 2) << line.toStdString();
            const int category = window->ComboBox1->findText(parts[0].trimmed());
            ASSERT_GE(category, 0) << "no category " << parts[0].toStdString();
            window->ComboBox1->setCurrentIndex(category);
            window->setDateRange(QDate::fromString(range[0], Qt::ISODate), QDate::fromString(range[1], Qt::ISODate));
            checkPersons(*window->TreeView1, persons);
            QCoreApplication::processEvents(); // the selected count follows the checks
            window->doQuery();
            out << "## " << line << '\n' << "## " << window->StaRS->text() << ", " << window->StatusBar2->text() << '\n';
            dumpGrid(out, *window->DBGrid, key == QLatin1String("count"));
        } else if (key == QLatin1String("open")) {
            open();
        } else if (key == QLatin1String("dump")) {
            // Opened first, so the rows show the database after the opening steps.
            open();
            out << "## " << value << '\n';
            dumpRows(out, site.db(), value);
        } else if (key == QLatin1String("configvalue")) {
            QString v;
            domain::ReadConfigValue(site.configPath(), QStringLiteral("cy_para"), value, v);
            out << "## Config.ini cy_para " << value << " = " << v << '\n';
        } else {
            // FAIL leaves the test at once, so a mistyped key ends the case before anything is
            // compared.
            FAIL() << "unknown key " << key.toStdString();
        }
    }
    // Messages are gathered after all the steps, not between them, so an unexpected prompt changes
    // the result too.
    for (const auto& r : prompter.records())
        out << "## message: " << r.title << ": " << r.text << '\n';
    out.flush();

    testsupport::expectGolden(dir + QStringLiteral("expected.txt"), result, GetParam().toStdString());
}

// The folder name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Golden, GoldenCase, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

} // namespace
