// The detail query of the income/expense window on a known ledger: each
// folder under golden/ holds one case (case.txt: category, dates, the
// nodes checked in the three trees) and the rows the window shows for it
// (expected.txt: the selection condition, the visible columns' titles, the
// cells as drawn, the footer). With CANTEEN_UPDATE_GOLDEN=1 the expected
// files are written instead of compared.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QTextStream>

#include "platform/core/clock.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "test_app.h"
#include "test_site.h"
#include "tests/support/golden.h"
#include "till_fixture.h"
#include "tillledger/main_window.h"

using namespace canteen;

namespace {

// Drives the real income/expense window once for each case folder and compares a text picture of
// the result with the stored one. The folder names are listed while the tests are being registered
// and become the parameters; each test body then builds its own site, ledger and window, so cases
// share nothing but the golden folder. Data runs from case.txt through readCase into the trees,
// category box and date fields, then through query() into the window's dataset and grid, which
// dump turns into text. The clock and prompter are replaced before the window exists, and the
// trees and dates are set before query() runs.
const QString kGoldenDir = QStringLiteral(CANTEEN_SOURCE_DIR "/tests/tillledger/golden");

// An unreadable file gives an empty map instead of an error; the test notices that by the missing
// category key. Each line is split at its first equals sign only, so "operators = 1,2" gives the
// key operators with the value 1,2. A key written twice keeps its last value.
QMap<QString, QString> readCase(const QString& path)
{
    QMap<QString, QString> values;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return left by splitting at the line feed, so files
        // with either line ending read the same.
        const QString line = raw.trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || eq < 0)
            continue;
        values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

// "root" checks the tree's root; otherwise the nodes built from rows with
// these codes. Returns the codes that named no node.
QStringList check(ui::CheckTree& tree, const QString& wanted)
{
    QStringList missing;
    // An empty text leaves the tree as it is, which lets a case omit the key of a tree it does not
    // use.
    if (wanted.isEmpty())
        return missing;
    if (wanted == QLatin1String("root")) {
        ui::CheckTree::setChecked(tree.root(), true);
        return missing;
    }
    for (const QString& code : wanted.split(QLatin1Char(','))) {
        bool found = false;
        tree.forEachNode([&](QTreeWidgetItem* item) {
            // The comparison uses the code stored with the node, not its visible text, and ignores
            // blanks around the wanted code, so "1, 2" works like "1,2".
            if (item->data(0, Tfrm_TillLedger::CodeRole).toString() == code.trimmed()) {
                ui::CheckTree::setChecked(item, true);
                found = true;
                return false;
            }
            return true;
        });
        if (!found)
            missing << code;
    }
    return missing;
}

// The order and wording of these lines are the format of every expected.txt, so a change here
// makes all stored files differ.
QString dump(Tfrm_TillLedger& w)
{
    QStringList lines;
    lines << QStringLiteral("condition: ") + w.SelectionCondition();
    lines << QStringLiteral("status: ") + w.StatusBar2->text();
    const ui::DataGrid& grid = *w.DBGrid;
    // Collected once and used for titles, cells and footer alike, so that the three stay aligned
    // when a layout hides columns.
    QVector<int> shown;
    QStringList titles;
    for (int c = 0; c < grid.columnCount(); ++c) {
        if (grid.gridColumn(c).visible) {
            shown << c;
            titles << grid.gridColumn(c).title;
        }
    }
    lines << titles.join(QStringLiteral(" | "));
    // The row count comes from the dataset while the texts come from the grid, so record r has to
    // be shown in grid row r.
    for (int r = 0; r < w.Rep.recordCount(); ++r) {
        QStringList cells;
        for (int c : shown)
            cells << grid.cellText(r, c);
        lines << cells.join(QStringLiteral(" | "));
    }
    QStringList footer;
    for (int c : shown)
        footer << grid.footerText(c);
    lines << QStringLiteral("footer: ") + footer.join(QStringLiteral(" | "));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

std::vector<QString> caseNames()
{
    const QStringList names = QDir(kGoldenDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return std::vector<QString>(names.begin(), names.end());
}

class TillGolden : public ::testing::TestWithParam<QString> {};

TEST_P(TillGolden, DetailRowsMatch)
{
    testsupport::app();
    // Pins the current time, so whatever is read through the clock is the same on every run.
    FixedClock clock(QDateTime(QDate(2026, 12, 30), QTime(10, 0)));
    ScopedClock useClock(clock);
    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter usePrompter(prompter);
    testsupport::TestSite site;
    tilltest::FillLedger(site.db());

    const QString folder = kGoldenDir + QLatin1Char('/') + GetParam();
    const QMap<QString, QString> given = readCase(folder + QStringLiteral("/case.txt"));
    // Without this stop an absent case.txt would run as category 0 with nothing checked.
    ASSERT_TRUE(given.contains(QStringLiteral("category"))) << "no case.txt in " << folder.toStdString();

    Tfrm_TillLedger w;
    w.attachConnection(&site.db());
    w.openWindow();
    ASSERT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();

    // A code that names no node in its tree fails the case here; otherwise a mistyped code would
    // quietly change the selection being tested.
    EXPECT_TRUE(check(*w.GlkTree, given.value(QStringLiteral("operators"))).isEmpty());
    EXPECT_TRUE(check(*w.CCTree, given.value(QStringLiteral("meals"))).isEmpty());
    EXPECT_TRUE(check(*w.JGTree, given.value(QStringLiteral("terminals"))).isEmpty());
    w.ComboBox1->setCurrentIndex(given.value(QStringLiteral("category")).toInt());
    w.bDate->setDate(QDate::fromString(given.value(QStringLiteral("from")), Qt::ISODate));
    w.eDate->setDate(QDate::fromString(given.value(QStringLiteral("to")), Qt::ISODate));
    w.query();
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();

    const QString actual = dump(w);
    testsupport::expectGolden(folder + QStringLiteral("/expected.txt"), actual, GetParam().toStdString());
}

// Folder names become test names, so they may hold only ASCII letters, digits and underscores, as
// GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, TillGolden, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

} // namespace
