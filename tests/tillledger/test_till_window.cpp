// The income/expense detail window driven headless on the fixture ledger:
// opening steps, the trees, query and refresh, zero cells and sums,
// sorting, filters, export, print and design, the column chooser and the
// layout kept on closing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include "common/dialogs.h"
#include "common/reports/busy_run.h"
#include "common/reports/results_window.h"
#include "common/wait_dialog.h"
#include "domain/common/dbhelpers.h"
#include "domain/ledger/meal_slots.h"
#include "paint_log.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/report/designer.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "scripted_seams.h"
#include "test_app.h"
#include "test_site.h"
#include "tests/platform/xls/xlrd_reader.h"
#include "till_fixture.h"
#include "tillledger/main_window.h"
#include "tillledger/till_summaries.h"

using namespace canteen;

namespace {

// Every node below `item`, indented by level, "+" for an expanded node.
void dumpTree(const QTreeWidgetItem* item, int level, QStringList& out)
{
    // A code that was never set prints nothing, while a code of 0 prints " =0". The test on
    // validity rather than on the value keeps those two apart.
    out << QString(level * 2, QLatin1Char(' ')) + (item->isExpanded() ? QStringLiteral("+") : QString()) + item->text(0) +
               (item->data(0, Tfrm_TillLedger::CodeRole).isValid()
                    ? QStringLiteral(" =") + item->data(0, Tfrm_TillLedger::CodeRole).toString()
                    : QString());
    for (int i = 0; i < item->childCount(); ++i)
        dumpTree(item->child(i), level + 1, out);
}

// Starts each top-level node at level 0 and joins the lines with newlines, so a whole tree can be
// compared with one string: text, a leading "+" when expanded, and " =code" where the node carries
// a code.
QString dumpTree(const ui::CheckTree& tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        dumpTree(tree.topLevelItem(i), 0, out);
    return out.join(QLatin1Char('\n'));
}

// Reads the first cell of the first row as an integer. Callers pass a count(*), which gives one
// row whatever the table holds, or a select by a key whose row the test expects to exist.
qint64 scalar(db::Connection& c, const QString& sql)
{
    return c.query(sql)->valueAt(0, 0).toInt();
}

// GoogleTest builds a new fixture object for each test, so each one works on its own site and
// ledger. Tests may therefore drop tables or rewrite bills without putting them back. Process-wide
// settings such as the database kind are not covered by this and have to be reset by the test
// itself.
class TillWindow : public ::testing::Test, protected testsupport::ScriptedSeams {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is constructed, so this comes
        // ahead of anything that could build a window.
        testsupport::app();
        tilltest::FillLedger(site.db());
    }

    // The window after its opening steps, on March 2026.
    std::unique_ptr<Tfrm_TillLedger> openWindow()
    {
        // The dates are set after openWindow() because the opening steps put the current month
        // into both date boxes; set earlier, March would be overwritten. The title is set here
        // because the export message is built from it.
        auto w = std::make_unique<Tfrm_TillLedger>();
        w->setWindowTitle(QStringLiteral("收支明细查询"));
        w->attachConnection(&site.db());
        w->openWindow();
        w->bDate->setDate(QDate(2026, 3, 1));
        w->eDate->setDate(QDate(2026, 3, 31));
        return w;
    }

    // Gives a position among the grid's columns. Rep.fieldIndex() gives a position among the
    // dataset's fields, and the two must not be mixed: use this one for cellText, footerText and
    // clickTitle, the other for Rep.valueAt.
    int column(const Tfrm_TillLedger& w, const char* field) const { return w.DBGrid->columnIndex(QString::fromLatin1(field)); }

    // A terminal record waiting in cyBillRecord for the consolidation.
    void addTerminalRecord(int serial)
    {
        // Card, machine and date are fixed and only the serial varies. After consolidation the
        // record is looked up in cyBill by kh = 10002 and lsh = serial, so a test should pick a
        // serial no other bill of that card uses. The date lies in March 2026, inside the range
        // openWindow() sets.
        site.db().execute(QStringLiteral("insert into cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, "
                                         "nManageCard, strDateTime) values (6, 10002, %1, -7, 53, 10002, 0, "
                                         "'2026-03-06 12:00')")
                              .arg(serial));
    }

    // The windows keep a pointer to this site's connection. They are locals of the test bodies, so
    // they are gone before this member is destroyed.
    testsupport::TestSite site;
};

TEST_F(TillWindow, OpeningFillsTheTreesFromTheirRows)
{
    auto w = openWindow();
    // Failures in the opening steps are shown as messages rather than thrown, so an empty record
    // list is the proof that all steps went through. The message texts are printed if there are
    // any.
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dumpTree(*w->GlkTree), QStringLiteral("+所有操作员\n  [1]王五 =1\n  [2]赵(收银) =2"));
    // The night meal runs over midnight, 22:00 to 05:59, and is still a single node.
    EXPECT_EQ(dumpTree(*w->CCTree), QStringLiteral("+所有餐次\n"
                                                   "  [C001]早餐06:00 - 09:59 =C001\n"
                                                   "  [C002]午餐(员工)10:00 - 15:59 =C002\n"
                                                   "  [C003]晚餐16:00 - 21:59 =C003\n"
                                                   "  [C004]夜宵22:00 - 05:59 =C004"));
    // Only organisations and locations with terminals; the card issuer's code is 0.
    EXPECT_EQ(dumpTree(*w->JGTree), QStringLiteral("+所有机构\n"
                                                   "  +(G001)第一食堂\n"
                                                   "    (P001)一楼大厅\n"
                                                   "      [10002]消费机<D001> =10002\n"
                                                   "      [4001]充值机<D002> =4001\n"
                                                   "      [0]发卡机<D008> =0\n"
                                                   "  +(G002)第二食堂\n"
                                                   "    (P003)南区\n"
                                                   "      [5000]消费机<D003> =5000\n"
                                                   "      [60001]报餐机<D004> =60001"));
}

TEST_F(TillWindow, OpeningSetsTheMonthTheLayoutAndBringsTheLedgerUpToDate)
{
    addTerminalRecord(20);
    // A recharge of 5.00 after a deduction of 8.00 on the same card, both
    // within the last 60 days: in truth a correction refund.
    site.db().execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, ssje, jh, lsh, bak) values "
                                     "(12, 10002, 6, '2026-12-20 12:00', -8, 52, 0, 5000, 30, '0')"));
    // Goes in as type 8 and must come back as type 7, which is checked by its serial 31 further
    // down. The deduction with serial 30 is the row that makes it a refund: same card, one day
    // earlier and larger in amount.
    site.db().execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, ssje, jh, lsh, bak) values "
                                     "(12, 10002, 8, '2026-12-21 12:00', 5, 57, 5, 5000, 31, '')"));
    // Built directly and not through the openWindow() helper, because the helper replaces the
    // dates that this test wants to see as the opening steps left them.
    Tfrm_TillLedger w;
    w.attachConnection(&site.db());
    w.openWindow();
    // The range is the whole calendar month, first to last day, not the days up to today.
    EXPECT_EQ(w.bDate->date(), QDate(2026, 12, 1));
    EXPECT_EQ(w.eDate->date(), QDate(2026, 12, 31));
    EXPECT_EQ(w.bDate->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    // Opening fills the trees and consolidates but loads no bills, so the count starts at 0 until
    // a query is run.
    EXPECT_EQ(w.StatusBar2->text(), QStringLiteral("记录数量 = 0"));
    EXPECT_TRUE(w.ShowingDetails);
    EXPECT_FALSE(w.LayoutChanged);
    EXPECT_TRUE(w.btnGather->isHidden());
    EXPECT_EQ(w.ComboHZ->currentIndex(), -1);
    EXPECT_TRUE(w.Glk.isOpen());
    // The operator's layout table holds the grid's columns.
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select count(*) from cyRepSZ_admin")), w.DBGrid->columnCount());
    // The waiting terminal record has moved into the ledger exactly once; a count of 2 would mean
    // that consolidation took it twice.
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select count(*) from cyBill where kh = 10002 and lsh = 20")), 1);
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select type from cyBill where kh = 10002 and lsh = 31")), 7);
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select count(*) from cyLog where Even like '餐饮数据处理完成(%' and "
                                               "Operator = '报表' and Type = '9'")),
              1);
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select count(*) from cyParam where ParaName = 'LastLogID'")), 1);
}

TEST_F(TillWindow, AFailingOpeningStepIsShownAndTheLaterStepsAreSkipped)
{
    // Waiting on purpose: whether this record reaches cyBill tells whether the consolidation ran
    // after the failed step.
    addTerminalRecord(21);
    site.db().execute(QStringLiteral("drop table cyQiYu"));
    auto w = openWindow();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(prompter.records()[0].title, QStringLiteral("系统提示"));
    EXPECT_FALSE(prompter.records()[0].text.isEmpty());
    // The steps before the failure keep their results: the root and two operators here, the root
    // and four meal periods in the next tree. The tree that reads the dropped table has no node at
    // all, not even its root.
    EXPECT_EQ(w->GlkTree->nodeCount(), 3);
    EXPECT_EQ(w->CCTree->nodeCount(), 5);
    EXPECT_EQ(w->JGTree->nodeCount(), 0);
    // The consolidation comes after the trees, so the failure keeps it from running and the
    // terminal record stays out of the ledger. One message is shown for the first failure and none
    // for the skipped steps.
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select count(*) from cyBill where kh = 10002 and lsh = 21")), 0);
}

TEST_F(TillWindow, ZeroCellsAreEmptyAndTheFooterSumsEveryRow)
{
    auto w = openWindow();
    w->query();
    ASSERT_TRUE(w->Rep.isOpen());
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = %1").arg(w->Rep.recordCount()));
    int freeMeal = -1; // the free breakfast: a consumption of 0.00
    // Stops at the first match, since the loop condition also asks that nothing has been found
    // yet. The amount is compared as a decimal with a default-constructed zero, so no rounding is
    // involved.
    for (int r = 0; r < w->Rep.recordCount() && freeMeal < 0; ++r)
        if (w->Rep.valueAt(r, w->Rep.fieldIndex(QStringLiteral("type"))).toInt() == 6 &&
            w->Rep.valueAt(r, w->Rep.fieldIndex(QStringLiteral("je"))).toDecimal() == db::Decimal())
            freeMeal = r;
    // Must be an ASSERT: with no match freeMeal stays -1 and the lines below would read row -1.
    ASSERT_GE(freeMeal, 0);
    // The same cell read in two ways. cellText gives what the window wants shown, empty for a zero
    // amount, while displayText still gives the formatted value "0.00". A zero is hidden from view
    // but not lost from the data.
    EXPECT_EQ(w->DBGrid->cellText(freeMeal, column(*w, "je")), QString());
    EXPECT_EQ(w->DBGrid->displayText(freeMeal, column(*w, "je")), QStringLiteral("0.00"));
    EXPECT_EQ(w->DBGrid->cellText(freeMeal, column(*w, "ssje")), QString());
    EXPECT_EQ(w->DBGrid->cellText(freeMeal, column(*w, "CCName")), QStringLiteral("早餐"));
    // The expected sums come straight from the ledger with the same limits as the detail query:
    // cards above 10000, and the last day up to 23:59:59 so that its transactions are not cut off
    // at midnight.
    const auto sums = site.db().query(
        QStringLiteral("select sum(je), sum(ssje), sum(stje) from cyBill where kh > 10000 and rq between '2026-03-01' and "
                       "'2026-03-31 23:59:59'"));
    EXPECT_EQ(w->DBGrid->footerText(column(*w, "je")), sums->valueAt(0, 0).toDecimal().toString());
    EXPECT_EQ(w->DBGrid->footerText(column(*w, "ssje")), sums->valueAt(0, 1).toDecimal().toString());
    EXPECT_EQ(w->DBGrid->footerText(column(*w, "stje")), sums->valueAt(0, 2).toDecimal().toString());
    EXPECT_EQ(w->DBGrid->footerText(column(*w, "JGName")), QStringLiteral("合计"));
}

// Thousands of small amounts whose sum in binary floating point drifts away
// from the cent: the grid's footer, the exported workbook's total row and the
// printed report's total row all hold the exact sum.
TEST_F(TillWindow, MoneyTotalsAreExactToTheCentOverManyRows)
{
    // Clears the month first so that the query returns the rows built below and nothing else; the
    // record count is later compared with exactly that number.
    site.db().execute(QStringLiteral("delete from cyBill where rq between '2026-03-01' and '2026-03-31 23:59:59'"));
    struct Column {
        const char* field;
        QVector<qint64> cents; // the amounts, repeated over the rows
        qint64 total = 0;
        double floating = 0; // the same sum in binary floating point
    };
    // Amounts in whole cents, cycled over the rows. With 3000 rows the three je amounts give 1000
    // x (-31) = -31000 cents, so -310.00; ssje gives 300.00, stje 310.00 and yj 210.00. The order
    // matters, because the insert below takes texts[0] to texts[3] by position.
    QVector<Column> columns{{"je", {-1, -10, -20}}, {"ssje", {10}}, {"stje", {20, 1, 10}}, {"yj", {7}}};
    const int rows = 3000;
    // Formats whole cents through a decimal with two places, so -1 becomes "-0.01" and no floating
    // point touches the text that is stored.
    const auto amount = [](qint64 cents) { return db::Decimal(cents, 2).toString().toLatin1(); };
    // One transaction around all the inserts, so that the rows are committed together rather than
    // one at a time.
    site.db().begin();
    for (int i = 0; i < rows; ++i) {
        // Owns the bytes that the bill row below points into. It has to live until InsertBill
        // returns, which is why the texts are kept here and not passed as temporaries.
        QVector<QByteArray> texts;
        for (Column& c : columns) {
            // Row i takes entry i modulo the list length, so a list with a single amount repeats
            // it in each row. Both running totals are fed from the same cents: the integer one
            // stays exact, the double one gathers rounding errors.
            const qint64 cents = c.cents[i % c.cents.size()];
            c.total += cents;
            c.floating += static_cast<double>(cents) / 100.0;
            texts << amount(cents);
        }
        // The row has to pass the detail query: a card above 10000 and a date in March. The serial
        // 1000 + i differs from row to row.
        tilltest::BillRow row{11,
                              10001,
                              6,
                              "2026-03-09 12:00:00",
                              texts[0].constData(),
                              "100.00",
                              "1",
                              10002,
                              1000 + i,
                              2,
                              "C002",
                              "P001",
                              "G001",
                              texts[1].constData(),
                              texts[2].constData(),
                              texts[3].constData()};
        tilltest::InsertBill(site.db(), row);
    }
    site.db().commit();
    // Without a drift in the double sum the later checks would pass even for a floating-point
    // total, so the test stops here if one of the columns happens to add up exactly. The exact
    // comparison of doubles is intended.
    for (const Column& c : columns) // the fixture does expose the drift
        ASSERT_NE(c.floating, db::Decimal(c.total, 2).toDouble()) << c.field;

    auto w = openWindow();
    w->query();
    ASSERT_EQ(w->Rep.recordCount(), rows);
    // Compares text with text, so the footer must also show two decimal places and not just the
    // right number.
    for (const Column& c : columns)
        EXPECT_EQ(w->DBGrid->footerText(QString::fromLatin1(c.field)), db::Decimal(c.total, 2).toString()) << c.field;

    // The workbook: the total row's numbers are the exact sums.
    QTemporaryDir dir;
    // The file answer has to be queued before exportData(), which asks for the path while it runs.
    prompter.chooseFile(dir.filePath(QStringLiteral("ledger.xls")));
    w->exportData();
    // Takes the rows of the first sheet, each one an array of cells in column order.
    const QJsonArray sheet = readWorkbook(dir.filePath(QStringLiteral("ledger.xls")), true)[QStringLiteral("sheets")]
                                 .toArray()[0]
                                 .toObject()[QStringLiteral("rows")]
                                 .toArray();
    // An ASSERT because the total row is addressed next as index rows + 1, the last of the 3002
    // lines: titles at 0, data from 1 to 3000, totals at 3001.
    ASSERT_EQ(sheet.size(), rows + 2); // titles, rows, totals
    const QJsonArray titles = sheet[0].toArray();
    const QJsonArray totals = sheet[rows + 1].toArray();
    for (const Column& c : columns) {
        // The sheet knows columns by title and not by field name, so the field is first turned
        // into its grid title and that title is searched in the first line. This keeps the check
        // independent of the column order in the sheet.
        const QString title = w->DBGrid->gridColumn(w->DBGrid->columnIndex(QString::fromLatin1(c.field))).title;
        int at = -1;
        for (int i = 0; i < titles.size(); ++i)
            if (titles[i].toString() == title)
                at = i;
        ASSERT_GE(at, 0) << c.field;
        // A number read from the workbook is a double, so it is compared with the double nearest
        // to the exact sum. A total added up in floating point would miss it, as the check on the
        // drift above has shown.
        EXPECT_EQ(totals[at].toDouble(), db::Decimal(c.total, 2).toDouble()) << c.field;
    }

    // The printed report's total row.
    report::Report rpt;
    // Loaded from the source tree, since the test site has no report files of its own; the print
    // test below relies on that absence.
    rpt.load(QStringLiteral(CANTEEN_SOURCE_DIR "/site/Rpt/CY/cyFJMX.frf"));
    rpt.setDataset(w->Rep);
    QVector<report::PageItem> sums;
    // The sum cells are taken from the last page in the order they are laid out, because the total
    // row is printed after the last data row.
    for (const report::PageItem& item : rpt.pages().last().items)
        if (item.kind == report::PageItem::Kind::SumCell)
            sums << item;
    const auto& printed = rpt.reportTemplate().columns;
    // One sum cell for each column of the template. The loop below uses the column's index to pick
    // the sum, so this has to hold before sums[at] is read.
    ASSERT_EQ(sums.size(), printed.size());
    for (const Column& c : columns) {
        int at = -1;
        for (int i = 0; i < printed.size(); ++i)
            if (printed[i].field == QLatin1String(c.field))
                at = i;
        ASSERT_GE(at, 0) << c.field;
        EXPECT_EQ(sums[at].text, db::Decimal(c.total, 2).toString()) << c.field;
    }
}

TEST_F(TillWindow, TitleClicksSortTheLoadedRowsExceptWhereThereIsNoTitleButton)
{
    auto w = openWindow();
    w->query();
    const int kh = column(*w, "kh");
    // The first click on a title sorts ascending and a second on the same title turns the order
    // round. The first row is checked as well as the sort text, so that a changed label without
    // moved rows would be noticed.
    ASSERT_TRUE(w->DBGrid->clickTitle(kh));
    EXPECT_EQ(w->Rep.sortText(), QStringLiteral("kh ASC"));
    EXPECT_EQ(w->Rep.valueAt(0, w->Rep.fieldIndex(QStringLiteral("kh"))).toInt(), 10001);
    ASSERT_TRUE(w->DBGrid->clickTitle(kh));
    EXPECT_EQ(w->Rep.sortText(), QStringLiteral("kh DESC"));
    EXPECT_EQ(w->Rep.valueAt(0, w->Rep.fieldIndex(QStringLiteral("kh"))).toInt(), 10002);
    // These columns refuse the click: clickTitle returns false.
    for (const char* field : {"JGName", "QYName", "Operator"})
        EXPECT_FALSE(w->DBGrid->clickTitle(column(*w, field))) << field;
}

TEST_F(TillWindow, FilterByTheCurrentColumnAndShowAllAgain)
{
    auto w = openWindow();
    w->query();
    const int all = w->Rep.recordCount();
    // The filter works on the column of the current cell, so the cell has to be set before the
    // menu caption is updated and before filterByColumn() is called.
    w->DBGrid->setCurrentCell(0, column(*w, "kh"));
    w->updatePopupCaption();
    EXPECT_EQ(w->N1->text(), QStringLiteral("按[卡号]查询"));
    // Copied out while the dialog is open, because it is closed by the time filterByColumn()
    // returns and the texts are compared.
    QString shownTitle, shownGroup;
    // Scripts the next modal dialog and so must be registered before the call that opens it. The
    // cast to a reference throws if a different dialog appears, which fails the test instead of
    // reading a wrong form.
    runner.then([&](QWidget& dialog) {
        auto& form = dynamic_cast<common::TForm_message&>(dialog);
        shownTitle = form.Label1->text();
        shownGroup = form.GroupBox1->title();
        form.ComboBox1->setCurrentText(QStringLiteral("等于"));
        form.Edit1->setText(QStringLiteral("10002"));
        form.accept();
    });
    w->filterByColumn();
    EXPECT_EQ(shownTitle, QStringLiteral("卡号"));
    EXPECT_EQ(shownGroup, QStringLiteral(" 查询选项 "));
    const int kh = w->Rep.fieldIndex(QStringLiteral("kh"));
    // Both limits are needed: with no rows the loop below would check nothing, and with as many
    // rows as before the filter would have had no effect.
    ASSERT_GT(w->Rep.recordCount(), 0);
    ASSERT_LT(w->Rep.recordCount(), all);
    for (int r = 0; r < w->Rep.recordCount(); ++r)
        EXPECT_EQ(w->Rep.valueAt(r, kh).toInt(), 10002);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = %1").arg(w->Rep.recordCount()));
    // Brings back the full count, which shows that filtering hid the rows of the loaded result and
    // did not lose them.
    w->ClearFilters();
    EXPECT_EQ(w->Rep.recordCount(), all);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = %1").arg(all));
}

TEST_F(TillWindow, DetailModeDecidesTheGridAndTheButtons)
{
    auto w = openWindow();
    // Any entry will do. It is chosen so that the reset to -1 by the switch to summary mode can be
    // seen; ComboHZ gets the same treatment before switching back.
    w->ComboBox1->setCurrentIndex(3);
    w->SetDetailMode(false);
    // isHidden() reads the widget's own flag. isVisible() would be false for both grids as long as
    // the window is not on the screen and could not tell them apart.
    EXPECT_TRUE(w->DBGrid->isHidden());
    EXPECT_FALSE(w->DBGrid2->isHidden());
    EXPECT_FALSE(w->ToolButton8->isEnabled());
    EXPECT_FALSE(w->btRef->isEnabled());
    EXPECT_EQ(w->ComboBox1->currentIndex(), -1);
    // Export and similar actions go through visibleGrid(), so it has to follow the mode together
    // with the hidden flags.
    EXPECT_EQ(w->visibleGrid(), w->DBGrid2);
    w->ComboHZ->setCurrentIndex(0);
    w->SetDetailMode(true);
    EXPECT_FALSE(w->DBGrid->isHidden());
    EXPECT_TRUE(w->ToolButton8->isEnabled());
    EXPECT_TRUE(w->btRef->isEnabled());
    EXPECT_EQ(w->ComboHZ->currentIndex(), -1);
}

TEST_F(TillWindow, ExportWritesTheVisibleGridWithTheRemarks)
{
    QTemporaryDir dir;
    auto w = openWindow();
    w->ComboBox1->setCurrentIndex(6);
    w->query();
    ASSERT_GT(w->Rep.recordCount(), 0);
    // The name ends in .txt on purpose. The export adds .xls behind it and does not replace the
    // ending, so ledger.txt becomes ledger.txt.xls; a name that already ends in .xls, as in the
    // money test, is used as it is.
    prompter.chooseFile(dir.filePath(QStringLiteral("ledger.txt")));
    w->exportData();
    ASSERT_EQ(prompter.records().size(), 1);
    // The message is the window title followed by the day of the test clock.
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("收支明细查询2026-12-30"));
    const QString written = dir.filePath(QStringLiteral("ledger.txt.xls"));
    ASSERT_TRUE(QFile::exists(written));
    const QJsonArray rows =
        readWorkbook(written, true)[QStringLiteral("sheets")].toArray()[0].toObject()[QStringLiteral("rows")].toArray();
    // One line of titles plus the data rows at least; a total row may follow. Data row r of the
    // sheet is therefore record r - 1 of the dataset, and the loop below starts at 1.
    ASSERT_GE(rows.size(), w->Rep.recordCount() + 1);
    EXPECT_EQ(rows[0].toArray().last().toString(), QStringLiteral("备注"));
    QStringList remarks;
    for (int r = 1; r <= w->Rep.recordCount(); ++r)
        remarks << rows[r].toArray().last().toString();
    // The remark is text worked out from the order's type, meal and date, so finding it in the
    // sheet shows that the export writes what the grid shows and not the bare field.
    EXPECT_TRUE(remarks.contains(QStringLiteral("2026-03-02午餐"))) << remarks.join(QLatin1Char(',')).toStdString();

    // An existing file is kept when the operator declines to replace it.
    const QByteArray before = fileContents(written);
    // Two answers are queued in the order they will be asked for: first the path, which now
    // exists, then No to replacing the file.
    prompter.chooseFile(written).answer(ui::Answer::No);
    w->query();
    w->exportData();
    // Compared byte by byte, so a file rewritten with the same rows but another time stamp inside
    // would be noticed too.
    EXPECT_EQ(fileContents(written), before);
    EXPECT_TRUE(prompter.problems().isEmpty());
}

TEST_F(TillWindow, PrintNeedsTheReportFileAndFillsItsTexts)
{
    auto w = openWindow();
    w->printReport(); // nothing queried: nothing happens
    EXPECT_TRUE(prompter.records().isEmpty());
    EXPECT_TRUE(runner.windows().isEmpty());

    w->query();
    w->printReport();
    // The site has no report file yet, so a print with loaded rows ends in this one error and no
    // preview is opened.
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("报表文件不存在！"));
    EXPECT_TRUE(runner.windows().isEmpty());

    // QFile::copy does not create directories, so the path has to exist first.
    QDir().mkpath(site.path(QStringLiteral("Rpt/CY")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CANTEEN_SOURCE_DIR "/site/Rpt/CY/cyFJMX.frf"),
                            site.path(QStringLiteral("Rpt/CY/cyFJMX.frf"))));
    bool foundRange = false, foundMaker = false;
    // The preview is searched inside the callback, while it is open, and the results are kept in
    // flags. Those stay false if the preview never opens, so the checks afterwards cover that case
    // as well.
    runner.then([&](QWidget& window) {
        auto& preview = dynamic_cast<report::PreviewWindow&>(window);
        // The range is written out from the two date boxes, which openWindow() left at 1 and 31
        // March.
        foundRange = preview.find(QStringLiteral("日期范围(2026-03-01 ～ 2026-03-31)"));
        foundMaker = preview.find(QStringLiteral("制表："));
    });
    w->printReport();
    EXPECT_TRUE(foundRange);
    EXPECT_TRUE(foundMaker);
    // Still the one message from the earlier attempt: the successful print adds none.
    EXPECT_EQ(prompter.records().size(), 1);
}

TEST_F(TillWindow, DesignOpensTheDesignerAlsoWithoutAFile)
{
    auto w = openWindow();
    QString path;
    // Keeps the path of the report that the designer was opened with. No file exists in the site
    // here, so the path must come from the window and not from a file that was found.
    runner.then([&](QWidget& window) { path = dynamic_cast<report::DesignerWindow&>(window).model().path(); });
    w->designReport();
    EXPECT_TRUE(path.endsWith(QStringLiteral("Rpt/CY/cyFJMX.frf"))) << path.toStdString();
    // The mode decides which report is designed: cyFJMX.frf for the details, cyFJHZ.frf for the
    // summary.
    w->SetDetailMode(false);
    runner.then([&](QWidget& window) { path = dynamic_cast<report::DesignerWindow&>(window).model().path(); });
    w->designReport();
    EXPECT_TRUE(path.endsWith(QStringLiteral("Rpt/CY/cyFJHZ.frf"))) << path.toStdString();
}

TEST_F(TillWindow, ClosingKeepsChosenColumnsAndFreesTheProgressDialog)
{
    {
        // The inner block ends this window's life before the saved layout is read back, and lets a
        // second window open on it further down.
        auto w = openWindow();
        runner.then([](QWidget& dialog) {
            auto& chooser = dynamic_cast<common::TfrmSelField&>(dialog);
            chooser.boxes().at(6)->setChecked(false); // 卡号
            chooser.accept();
        });
        w->chooseColumns();
        EXPECT_TRUE(w->LayoutChanged);
        EXPECT_FALSE(w->DBGrid->isColumnVisible(QStringLiteral("kh")));
        // Widened after the chooser was accepted. The chooser has already marked the layout as
        // changed, so this width is saved along with the hidden column.
        w->DBGrid->setColumnWidth(QStringLiteral("Name"), 77);
        // Makes sure that a progress dialog exists; otherwise the check after closing would pass
        // without anything having been freed.
        ASSERT_NE(common::WaitDialog(w.get()), nullptr);
        // Closes the window the way a user's close ends it. The window object itself lives on to
        // the end of the block, so the next line shows that closing frees the dialog and not the
        // destructor.
        w->done(QDialog::Rejected);
        EXPECT_EQ(common::ExistingWaitDialog(), nullptr); // freed with the window
    }
    // The hidden column stays in the layout table with sorh = 0; it is not deleted from it.
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select sorh from cyRepSZ_admin where zd = 'kh'")), 0);
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select width from cyRepSZ_admin where zd = 'Name'")), 77);

    // A cancelled chooser changes nothing, and nothing is saved on closing.
    auto w = openWindow();
    // The second window has read the layout the first one saved.
    EXPECT_FALSE(w->DBGrid->isColumnVisible(QStringLiteral("kh")));
    runner.then([](QWidget& dialog) { dynamic_cast<QDialog&>(dialog).reject(); });
    w->chooseColumns();
    EXPECT_FALSE(w->LayoutChanged);
    // A changed width alone does not count as a changed layout. LayoutChanged is still false after
    // the cancelled chooser, so this 33 is dropped on closing and the table keeps 77.
    w->DBGrid->setColumnWidth(QStringLiteral("Name"), 33);
    w->done(QDialog::Rejected);
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select width from cyRepSZ_admin where zd = 'Name'")), 77);
    EXPECT_TRUE(runner.problems().isEmpty());
}

TEST_F(TillWindow, RefreshConsolidatesAndQueriesAgain)
{
    auto w = openWindow();
    w->query();
    const int before = w->Rep.recordCount();
    addTerminalRecord(22);
    w->refresh();
    // The record became a bill and the bill is in the grid. Consolidating without querying again
    // would leave the count at its old value, and querying without consolidating would too.
    EXPECT_EQ(w->Rep.recordCount(), before + 1);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = %1").arg(before + 1));
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
}

// The cross join repeats each bill 20 x 20 = 400 times. The copies keep card, date and amount, so
// those in March pass the same limits as their originals, and count and sum can be compared with
// what the database itself calculates.
TEST_F(TillWindow, AMonthOfManyPagesArrivesWholeWithItsSumsAndRemarks)
{
    // 20 rows of the fixture copied 400 times each: far more than one page.
    site.db().execute(QStringLiteral(
        "insert into cyBill(empid, kh, type, rq, je, ye, czy, jh, lsh, bc, cc, wz, jg, bak) select a.empid, a.kh, "
        "a.type, a.rq, a.je, a.ye, a.czy, a.jh, a.lsh, a.bc, a.cc, a.wz, a.jg, a.bak from cyBill a cross join cyBill b "
        "cross join cyBill c where b.id <= 20 and c.id <= 20"));
    auto w = openWindow();
    w->query();
    const auto expected = site.db().query(QStringLiteral(
        "select count(*), sum(je) from cyBill where kh > 10000 and rq between '2026-03-01' and '2026-03-31 23:59:59'"));
    // Guards the purpose of the test: with fewer rows the result might fit into few pages and
    // prove nothing about joining them.
    ASSERT_GT(expected->valueAt(0, 0).toInt(), 4000);
    EXPECT_EQ(w->Rep.recordCount(), expected->valueAt(0, 0).toInt());
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = %1").arg(w->Rep.recordCount()));
    EXPECT_EQ(w->DBGrid->footerText(column(*w, "je")), expected->valueAt(0, 1).toDecimal().toString());
    // The remark is drawn also for rows of the last pages.
    const int type = w->Rep.fieldIndex(QStringLiteral("type"));
    // Walks back from the last row to the nearest one of type 11 or 12, the types that are given a
    // meal-order remark. If there is none, order ends at -1 and the assertion after the loop stops
    // the test.
    int order = w->Rep.recordCount() - 1;
    while (order >= 0 && w->Rep.valueAt(order, type).toInt() != 11 && w->Rep.valueAt(order, type).toInt() != 12)
        --order;
    // The row has to lie far down in the result, so that the remark is shown for rows that came
    // with later pages.
    ASSERT_GT(order, 2000);
    // The expected text is worked out from the row's own type, meal and date with the domain
    // function, so the test does not depend on which row the search stopped at.
    EXPECT_EQ(w->DBGrid->cellText(order, column(*w, "bak")),
              domain::MealOrderRemark(static_cast<int>(w->Rep.valueAt(order, type).toInt()),
                                      static_cast<int>(w->Rep.valueAt(order, w->Rep.fieldIndex(QStringLiteral("bc"))).toInt()),
                                      w->Rep.valueAt(order, w->Rep.fieldIndex(QStringLiteral("rq"))).toDateTime()));
    // Two empty texts would also have been equal, so the remark must have content.
    EXPECT_FALSE(w->DBGrid->cellText(order, column(*w, "bak")).isEmpty());
}

// The window on the screen paints the progress of its opening steps in the
// status line after every step of the consolidation, and a query's rows and
// count page by page while the fetch runs; a refresh shows its steps too.
TEST_F(TillWindow, TheWindowPaintsProgressWhileItsLongStepsRun)
{
    domain::SetDbKind(2);
    // The database kind is a global setting, and the guard puts it back to 0 on each way out of
    // the test, including a failed ASSERT that returns early.
    const auto kind = qScopeGuard([] { domain::SetDbKind(0); });
    site.db().execute(QStringLiteral(
        "insert into cyBill(empid, kh, type, rq, je, ye, czy, jh, lsh, bc, cc, wz, jg, bak) select a.empid, a.kh, "
        "a.type, a.rq, a.je, a.ye, a.czy, a.jh, a.lsh, a.bc, a.cc, a.wz, a.jg, a.bak from cyBill a cross join cyBill b "
        "cross join cyBill c where b.id <= 20 and c.id <= 20"));
    const qint64 total = scalar(site.db(), QStringLiteral("select count(*) from cyBill where kh > 10000 and rq between "
                                                          "'2026-03-01' and '2026-03-31 23:59:59'"));
    // Two full pages and a remainder are needed, because the counts after the first and second
    // page are expected below as steps before the final one.
    ASSERT_GT(total, 2 * common::kFetchPageRows);

    // openWindow() is not called here. Running the window modally at the end starts the opening
    // steps by itself, so they happen while the window is on the screen and can be painted.
    Tfrm_TillLedger w;
    w.attachConnection(&site.db());
    // Declared after the window, so it is destroyed first; its callbacks refer to the window's
    // widgets. It also gets the test clock, the busy state and the interval at which a busy run
    // lets events through.
    testsupport::PaintLog log(
        clock, [&] { return w.isBusy(); }, common::BusyRun::kPumpEveryMs);
    log.watch(w.StatusBar2, [&] { return w.StatusBar2->text(); });
    // A scrolling view draws its contents on the viewport, so that is the widget to watch. The
    // note records how many rows the dataset held at that paint.
    log.watch(w.DBGrid->viewport(), [&] { return QStringLiteral("grid %1").arg(w.Rep.recordCount()); });
    // The opening text and then one text for each of the 17 steps, with the step number and the
    // total filled in. Adding or removing a consolidation step means changing both 17s.
    QStringList steps{QString::fromUtf8(common::kConsolidatingText)};
    for (int n = 1; n <= 17; ++n)
        steps << QString::fromUtf8(common::kConsolidationStepText).arg(n).arg(17);
    // Runs once the window is up, when the opening steps are already finished: their paints are in
    // the log and the count stands at 0.
    runner.then([&](QWidget&) {
        // Receives the first text that was not found in order, so that a failure can name it.
        QString missing;
        EXPECT_TRUE(testsupport::InOrder(log.notes, steps, &missing))
            << missing.toStdString() << " not painted in: " << log.notes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w.StatusBar2->text(), QStringLiteral("记录数量 = 0"));
        EXPECT_TRUE(w.btCel->isEnabled());

        // Emptied before each action, otherwise texts from an earlier one could satisfy the next
        // check.
        log.notes.clear();
        w.bDate->setDate(QDate(2026, 3, 1));
        w.eDate->setDate(QDate(2026, 3, 31));
        w.btCel->click();
        // The click returns when the whole query is done, even though events were handled and
        // pages painted in between. All rows can be counted right away.
        EXPECT_EQ(w.Rep.recordCount(), total);
        // The counts appear as pages arrive: first the waiting text, then one page of rows, then
        // two. The final total is checked by itself below, as the last page need not be full.
        const QStringList status{QStringLiteral("正在查询，请稍候..."),
                                 QStringLiteral("记录数量 = %1").arg(common::kFetchPageRows),
                                 QStringLiteral("记录数量 = %1").arg(2 * common::kFetchPageRows)};
        const QStringList grid{QStringLiteral("grid %1").arg(common::kFetchPageRows),
                               QStringLiteral("grid %1").arg(2 * common::kFetchPageRows)};
        for (const QStringList& wanted : {status, grid})
            EXPECT_TRUE(testsupport::InOrder(log.notes, wanted, &missing))
                << missing.toStdString() << " not painted in: " << log.notes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w.StatusBar2->text(), QStringLiteral("记录数量 = %1").arg(total));

        log.notes.clear();
        w.btRef->click();
        EXPECT_TRUE(testsupport::InOrder(log.notes, steps, &missing))
            << missing.toStdString() << " not painted in: " << log.notes.join(QLatin1Char('|')).toStdString();
        // No terminal record is waiting, so the refresh goes through all steps and must end with
        // the same number of rows.
        EXPECT_EQ(w.Rep.recordCount(), total);

        // The summary by day shows each day done.
        site.db().execute(QStringLiteral("update cyJG set glk = '1,2' where JGBh = 'G001'"));
        // Together with the lines around it this gives each management card to one canteen. The
        // summary by day cannot be built while cards have no canteen or belong to two.
        site.db().execute(QStringLiteral("update cyJG set glk = '3' where JGBh = 'G002'"));
        site.db().execute(QStringLiteral("update cyJG set glk = '9' where JGBh = 'G003'"));
        log.notes.clear();
        w.bDate->setDate(QDate(2026, 3, 1));
        w.eDate->setDate(QDate(2026, 3, 3));
        w.ComboHZ->setCurrentIndex(1);
        // The summary ends in a modal results window. This empty script accounts for it, as its
        // contents are checked in another test.
        runner.then([](QWidget&) {});
        w.btEdit->click();
        // One text for each day of the range, first to last, both ends included.
        const QStringList days{QStringLiteral("正在汇总，请稍候... 2026-03-01"), QStringLiteral("正在汇总，请稍候... 2026-03-02"),
                               QStringLiteral("正在汇总，请稍候... 2026-03-03")};
        EXPECT_TRUE(testsupport::InOrder(log.notes, days, &missing))
            << missing.toStdString() << " not painted in: " << log.notes.join(QLatin1Char('|')).toStdString();
    });
    ui::ModalRunner::current().run(w);
    EXPECT_TRUE(runner.problems().isEmpty());
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(TillWindow, ClosingDuringAQueryStopsItAndClosesAfter)
{
    site.db().execute(QStringLiteral(
        "insert into cyBill(empid, kh, type, rq, je, ye, czy, jh, lsh, bc, cc, wz, jg, bak) select a.empid, a.kh, "
        "a.type, a.rq, a.je, a.ye, a.czy, a.jh, a.lsh, a.bc, a.cc, a.wz, a.jg, a.bak from cyBill a cross join cyBill b "
        "cross join cyBill c where b.id <= 20 and c.id <= 20"));
    Tfrm_TillLedger w;
    w.attachConnection(&site.db());
    // Set inside the callback and checked after the run, so the test also fails if the callback is
    // never reached.
    bool closedAfter = false;
    runner.then([&](QWidget&) {
        w.bDate->setDate(QDate(2026, 3, 1));
        w.eDate->setDate(QDate(2026, 3, 31));
        // The user closes the window as the query starts.
        QTimer::singleShot(0, &w, [&] { w.close(); });
        // The query handles events while it runs, so the close posted just above arrives in the
        // middle of this click and not after it.
        w.btCel->click();
        // The close was handled as the query started: its statement stopped
        // inside, before a page was read, with nothing reported.
        EXPECT_EQ(w.Rep.recordCount(), 0);
        EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
        // The close is put off while the query is still on the stack, since destroying or hiding
        // the window under it would pull away what it is working on. The event loop then carries
        // it out on the next turn.
        EXPECT_TRUE(w.isVisible());
        QCoreApplication::processEvents();
        closedAfter = !w.isVisible();
    });
    ui::ModalRunner::current().run(w);
    EXPECT_TRUE(closedAfter);
}

// The summary rows as the grid holds them, one line each.
std::string dumpSummary(const db::Dataset& hz)
{
    // The order fixes the expected strings below: canteen, location, terminal, then an amount and
    // a count for breakfast, lunch, dinner and night meal, the subtotal pair, and last the count
    // of free meals.
    static const char* fields[] = {"jg_bm", "wz_gh", "jh_kh", "zcje", "zccs", "wcje", "wccs",
                                   "wanJE", "wanCS", "yxje",  "yxcs", "hzje", "hzcs", "mfcs"};
    QStringList lines;
    for (int r = 0; r < hz.recordCount(); ++r) {
        QStringList cells;
        for (const char* f : fields) {
            const db::Value v = hz.valueAt(r, hz.requireField(QString::fromLatin1(f)));
            cells << (v.isNull() ? QString() : v.toString());
        }
        lines << cells.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TillWindow, SummaryByTerminalAndMealPeriod)
{
    // Kind 2 must be set before the window opens, because the opening steps already use the
    // database.
    domain::SetDbKind(2); // tables probed in the catalogue, as on the server
    const auto kind = qScopeGuard([] { domain::SetDbKind(0); });
    auto w = openWindow();
    // Nothing chosen: only the message.
    w->btEdit->click();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("请选择汇总方式！"));
    // With nothing chosen the mode is not switched, so the detail grid stays where it was.
    EXPECT_TRUE(w->ShowingDetails);

    // March: two terminals, each with its meal columns and subtotal (type 7
    // returns count in the amount only; the card below 10001 counts too),
    // then the total row.
    w->ComboHZ->setCurrentIndex(0);
    w->btEdit->click();
    EXPECT_FALSE(w->ShowingDetails);
    EXPECT_TRUE(w->DBGrid2->isVisibleTo(w.get()));
    EXPECT_EQ(w->ComboBox1->currentIndex(), -1);
    // The first terminal adds up to 5.00 + 10.00 + 6.00 = 21.00 over 1 + 2 + 1 = 4 meals, the
    // second to 8.00 over 2, one of them free. The total row is 29.00 over 6 and leaves the meal
    // columns empty.
    EXPECT_EQ(dumpSummary(w->HZ), std::string("第一食堂|一楼大厅|10002|5.00|1|10.00|2|||6.00|1|21.00|4|0\n"
                                              "第二食堂|南区|5000|0.00|1|||8.00|1|||8.00|2|1\n"
                                              "合计：|||||||||||29.00|6|"));
    // The dataset holds three rows, but the total row is not counted as a record.
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 2"));
    // The footer: the meal columns' sums, and under the subtotals the total
    // row's amount (their sum would count it twice).
    EXPECT_EQ(w->DBGrid2->footerText(QStringLiteral("zcje")), QStringLiteral("5.00"));
    EXPECT_EQ(w->DBGrid2->footerText(QStringLiteral("wanJE")), QStringLiteral("8.00"));
    // Adding up the column as it stands would give 21.00 + 8.00 + 29.00 = 58.00.
    EXPECT_EQ(w->DBGrid2->footerText(QStringLiteral("hzje")), QStringLiteral("29.00"));
    EXPECT_EQ(w->DBGrid2->footerText(QStringLiteral("jg_bm")), QStringLiteral("总计"));
    EXPECT_EQ(w->DBGrid2->displayText(0, w->DBGrid2->columnIndex(QStringLiteral("wcje"))), QStringLiteral("10.00"));

    // The trees narrow it: lunch only.
    ui::CheckTree::setChecked(w->CCTree->topLevelItem(0)->child(1), true);
    w->ComboHZ->setCurrentIndex(0);
    w->btEdit->click();
    // The second terminal had no lunch and drops out entirely; a row of empty cells is not kept
    // for it.
    EXPECT_EQ(dumpSummary(w->HZ), std::string("第一食堂|一楼大厅|10002|||10.00|2|||||10.00|2|0\n"
                                              "合计：|||||||||||10.00|2|"));
    ui::CheckTree::setChecked(w->CCTree->topLevelItem(0)->child(1), false);

    // Fixed meal prices asked for: the free breakfast costs 5.00 from now on.
    site.db().execute(QStringLiteral("insert into cyParam(ParaName, ParaValue) values ('CanCiJE', '1')"));
    w->ComboHZ->setCurrentIndex(0);
    w->btEdit->click();
    // The free breakfast now counts 5.00, so the second terminal rises from 8.00 to 13.00 and the
    // total from 29.00 to 34.00. The number of meals stays 6 and the count of free meals falls to
    // 0.
    EXPECT_EQ(dumpSummary(w->HZ), std::string("第一食堂|一楼大厅|10002|5.00|1|10.00|2|||6.00|1|21.00|4|0\n"
                                              "第二食堂|南区|5000|5.00|1|||8.00|1|||13.00|2|0\n"
                                              "合计：|||||||||||34.00|6|"));
    // The price was written into the bills themselves and not just into the summary, so no free
    // consumption is left in the ledger afterwards.
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select count(*) from cyBill where type = 6 and je = 0")), 0);

    // A month without consumption.
    w->bDate->setDate(QDate(2026, 6, 1));
    w->eDate->setDate(QDate(2026, 6, 30));
    w->ComboHZ->setCurrentIndex(0);
    w->btEdit->click();
    // Without any consumption there is no total row either.
    EXPECT_EQ(w->HZ.recordCount(), 0);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 0"));

    // A terminal number the registry does not know, whatever the dates: no summary.
    site.db().execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, jh, lsh) values "
                                     "(11, 10001, 6, '2025-01-05 12:00', -1, 1, 777, 500)"));
    // Back to the details first, so that the last check can tell that the refused summary did not
    // switch the mode. This also clears the choice in ComboHZ, which therefore has to be made
    // again.
    w->SetDetailMode(true);
    w->ComboHZ->setCurrentIndex(0);
    prompter.clear();
    w->btEdit->click();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Error);
    // The unknown terminal 777 has its bill in January 2025 while the window stands on June 2026.
    // The check looks at the whole ledger, not at the chosen range.
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("消费明细中存在找不到的机号[777]，无法汇总！\n\n"
                                                         "为解决此问题，请在设备管理中添加不存在的机号！"));
    EXPECT_TRUE(w->ShowingDetails);
}

// "按[…]查询" on the summary grid: the footers add up the rows shown (the
// total row "合计：", when shown, is not counted again).
TEST_F(TillWindow, SummaryFootersAreTheSumsOfTheRowsShown)
{
    domain::SetDbKind(2);
    const auto kind = qScopeGuard([] { domain::SetDbKind(0); });
    auto w = openWindow();
    w->ComboHZ->setCurrentIndex(0);
    w->btEdit->click();
    // Two terminals and the total row; the cases below count rows in the same way, with the total
    // row included when it passes the filter.
    ASSERT_EQ(w->HZ.recordCount(), 3);
    const auto footers = [&] {
        QStringList out;
        for (const char* field : {"jg_bm", "zcje", "wcje", "wanJE", "yxje", "hzje"})
            out << w->DBGrid2->footerText(QString::fromLatin1(field));
        return out.join(QLatin1Char('|')).toStdString();
    };
    // One filter and what it should leave. A null field stands for no filter, and rows is the
    // number of rows in the dataset after filtering.
    struct Case {
        const char* field;
        const char* comparison;
        const char* value;
        int rows;
        const char* footers; // 总计 | 早餐 | 午餐 | 晚餐 | 夜宵 | 小计(金额)
    };
    // The last case is the telling one: hzje of at least 20 keeps the terminal with 21.00 and also
    // the total row with 29.00. The footer must still say 21.00 and neither 29.00 nor 50.00. The
    // equality filters on the canteen's name leave the total row out.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 3, "总计|5.00|10.00|8.00|6.00|29.00"},
        {"jg_bm", "等于", "第一食堂", 1, "总计|5.00|10.00|0.00|6.00|21.00"},
        {"jg_bm", "等于", "第二食堂", 1, "总计|0.00|0.00|8.00|0.00|8.00"},
        {"jh_kh", "小于等于", "5000", 1, "总计|0.00|0.00|8.00|0.00|8.00"},
        {"hzje", "大于等于", "20", 2, "总计|5.00|10.00|0.00|6.00|21.00"},
    };
    for (const Case& c : cases) {
        // Each case starts again from all rows, otherwise the filters would add up from case to
        // case.
        w->ClearFilters();
        if (c.field) {
            w->DBGrid2->setCurrentCell(0, w->DBGrid2->columnIndex(QString::fromLatin1(c.field)));
            // Registered for the cases with a filter and no others, as the unfiltered case opens
            // no dialog.
            runner.then([&](QWidget& dialog) {
                auto& form = dynamic_cast<common::TForm_message&>(dialog);
                form.ComboBox1->setCurrentText(QString::fromUtf8(c.comparison));
                form.Edit1->setText(QString::fromUtf8(c.value));
                form.accept();
            });
            w->filterByColumn();
        }
        const std::string what = c.field ? std::string(c.field) + " " + c.comparison + " " + c.value : "no filter";
        EXPECT_EQ(w->HZ.recordCount(), c.rows) << what;
        EXPECT_EQ(footers(), c.footers) << what;
    }
    // Each scripted dialog was really opened; a script left over would mean that a filter was
    // applied without asking.
    EXPECT_EQ(runner.pending(), 0);
}

// The rows of a results window, one line each; numbers to the cent.
std::string dumpResults(const db::Dataset& ds)
{
    QStringList lines;
    QStringList titles;
    for (const db::Field& f : ds.fields())
        titles << f.name;
    lines << titles.join(QLatin1Char('|'));
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ds.fieldCount(); ++c) {
            const db::Value v = ds.valueAt(r, c);
            cells << (v.type() == db::ValueType::Double ? db::Decimal::fromDouble(v.toDouble(), 2).toString() : v.toString());
        }
        lines << cells.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TillWindow, SummaryByDayAndCanteen)
{
    domain::SetDbKind(2);
    const auto kind = qScopeGuard([] { domain::SetDbKind(0); });
    auto w = openWindow();
    w->bDate->setDate(QDate(2026, 3, 1));
    w->eDate->setDate(QDate(2026, 3, 3));
    // Clears the earlier messages first, so message() below speaks of the latest run alone.
    // Choosing the mode again each time makes the runs start alike.
    const auto run = [&] {
        prompter.clear();
        w->ComboHZ->setCurrentIndex(1);
        w->btEdit->click();
    };
    // An empty text stands for a run without messages, which is how the successful runs are
    // checked.
    const auto message = [&] { return prompter.records().isEmpty() ? QString() : prompter.records()[0].text; };

    // Three canteens, none with its management cards.
    run();
    EXPECT_EQ(message(), QStringLiteral("因系统存在多个食堂，但没有设置管理卡和食堂的对应关系,\r\n"
                                        "请先在[设置参数/设备位置/设置食堂管理卡]中完善[管理卡]资料."));
    // Operator 2 belongs to no canteen: the run stops there, operator 1's
    // transactions keep the canteen they got.
    site.db().execute(QStringLiteral("update cyJG set glk = '1' where JGBh = 'G001'"));
    site.db().execute(QStringLiteral("update cyJG set glk = '3' where JGBh = 'G002'"));
    site.db().execute(QStringLiteral("update cyJG set glk = '9' where JGBh = 'G003'"));
    run();
    EXPECT_EQ(message(), QStringLiteral("因消费明细中存在无法和食堂对应的管理卡[卡号=2],\r\n"
                                        "请在[设置参数/设备位置/设置食堂管理卡]中完善[管理卡]资料."));
    // The refused run is not rolled back: the canteen found for operator 1's recharge stays
    // written in cyBill. The next run goes on from there.
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select count(*) from cyBill where czy = 1 and jg = 'G001' and type = 2")), 1);
    site.db().execute(QStringLiteral("update cyJG set glk = '2,3' where JGBh = 'G002'"));

    // 1 to 3 March: one row per day and canteen, then the total.
    std::string shown;
    common::ChartData chart;
    // Everything is copied out while the results window is open, since the window is gone when
    // run() returns.
    runner.then([&](QWidget& window) {
        auto& results = dynamic_cast<common::TfrmRepEX&>(window);
        shown = dumpResults(results.Rep);
        EXPECT_EQ(results.windowTitle(), QStringLiteral("按日期综合汇总表"));
        EXPECT_FALSE(results.btnRySz->isVisibleTo(&results));
        chart = results.chart();
    });
    run();
    EXPECT_EQ(message(), QString());
    // Three days times three canteens give nine rows, with zeros for a canteen that had no
    // transactions, and then the total. Consumption is 10.00 + 25.00 + 8.00 = 43.00 and the count
    // 3 + 1 + 3 + 2 = 9. The subsidy of 30.00 is not part of the cash column, which shows the
    // recharge of 100.00 alone.
    EXPECT_EQ(shown, std::string("日期|食堂名称|充值金额|补助金额|退款金额|消费金额|现金收支|次数\n"
                                 "2026-03-01|第一食堂|100.00|30.00|0.00|0.00|100.00|3\n"
                                 "2026-03-01|第二食堂|0.00|0.00|0.00|-10.00|0.00|1\n"
                                 "2026-03-01|筹建食堂|0.00|0.00|0.00|0.00|0.00|0\n"
                                 "2026-03-02|第一食堂|0.00|0.00|0.00|-25.00|0.00|3\n"
                                 "2026-03-02|第二食堂|0.00|0.00|0.00|0.00|0.00|0\n"
                                 "2026-03-02|筹建食堂|0.00|0.00|0.00|0.00|0.00|0\n"
                                 "2026-03-03|第一食堂|0.00|0.00|0.00|0.00|0.00|0\n"
                                 "2026-03-03|第二食堂|0.00|0.00|0.00|-8.00|0.00|2\n"
                                 "2026-03-03|筹建食堂|0.00|0.00|0.00|0.00|0.00|0\n"
                                 "合计||100.00|30.00|0.00|-43.00|100.00|9"));
    // The chart: per day, each canteen's consumption (spent, so positive)
    // and recharges, adding up to the total row.
    EXPECT_EQ(chart.kind, common::ChartKind::DayCanteenMoney);
    EXPECT_EQ(chart.categories,
              (QStringList{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-02"), QStringLiteral("2026-03-03")}));
    // Two series, consumption and recharges, for each of the three canteens.
    EXPECT_EQ(chart.series.size(), 6);
    double spent = 0, recharged = 0;
    // The conditional picks the variable to add to: series whose name ends in the consumption
    // title go to spent, all others to recharged.
    for (const common::ChartSeries& s : chart.series)
        (s.name.endsWith(QStringLiteral("消费金额")) ? spent : recharged) += chart.total(s.name);
    EXPECT_DOUBLE_EQ(spent, 43.0);
    EXPECT_DOUBLE_EQ(recharged, 100.0);
    EXPECT_EQ(chart.series[2].name, QStringLiteral("第二食堂 消费金额"));
    // The second canteen's amounts of -10.00, 0.00 and -8.00 with the sign turned, one value for
    // each day even where nothing was sold.
    EXPECT_EQ(chart.series[2].values, (QVector<double>{10, 0, 8}));
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 0")); // the detail grid's, as before

    // A transaction at exactly midnight counts on the day it opens, and once.
    site.db().execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, czy, jh, lsh, cc, wz, jg) values "
                                     "(11, 10001, 6, '2026-03-02 00:00:00', -1, 1, 1, 10002, 40, 'C004', 'P001', 'G001')"));
    runner.then([&](QWidget& window) { shown = dumpResults(dynamic_cast<common::TfrmRepEX&>(window).Rep); });
    run();
    // The first day is unchanged while the second goes from 25.00 to 26.00 and from 3 to 4
    // transactions. Were midnight included at the end of one day and at the start of the next, the
    // total would have grown by 2 and not by 1.
    EXPECT_NE(shown.find("2026-03-01|第一食堂|100.00|30.00|0.00|0.00|100.00|3\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2026-03-02|第一食堂|0.00|0.00|0.00|-26.00|0.00|4\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("合计||100.00|30.00|0.00|-44.00|100.00|10"), std::string::npos) << shown;

    // With the table-list probes the column glk is found as well (an exact
    // comparison with another spelling would add it a second time).
    domain::SetDbKind(1);
    runner.then([&](QWidget& window) { shown = dumpResults(dynamic_cast<common::TfrmRepEX&>(window).Rep); });
    // Emptied so that the text of the earlier run cannot satisfy the search if no results window
    // opens this time.
    shown.clear();
    run();
    EXPECT_EQ(message(), QString());
    EXPECT_NE(shown.find("合计||100.00|30.00|0.00|-44.00|100.00|10"), std::string::npos) << shown;
    domain::SetDbKind(2);

    // Date ranges refused: reversed, 367 days; 366 days are accepted.
    w->bDate->setDate(QDate(2026, 3, 3));
    w->eDate->setDate(QDate(2026, 3, 1));
    run();
    EXPECT_EQ(message(), QStringLiteral("开始日期不能大于结束日期！"));
    // The limit is on the distance between the dates: 1 January 2025 to 1 January 2026 is 365
    // days, to 2 January 366, which passes, and to 3 January 367, which is refused.
    w->bDate->setDate(QDate(2025, 1, 1));
    w->eDate->setDate(QDate(2026, 1, 3));
    run();
    EXPECT_EQ(message(), QStringLiteral("日期范围不能超过1年！"));
    EXPECT_EQ(tillledger::DateRangeRefusal(QDate(2025, 1, 1), QDate(2026, 1, 2)), QString());
    // The refused runs had no script waiting, and the scripts of the successful ones were all
    // used.
    EXPECT_EQ(runner.pending(), 0);
    EXPECT_TRUE(runner.problems().isEmpty()) << runner.problems().join(QLatin1Char('|')).toStdString();
}

// The early-lunch statistics as built for the results window: without
// early lunches the total row alone, the cut-off time and the list created.
TEST_F(TillWindow, EarlyLunchStatisticsTotalRowAndChecks)
{
    domain::SetDbKind(2);
    const auto kind = qScopeGuard([] { domain::SetDbKind(0); });
    site.db().execute(QStringLiteral("drop table cyTqRs"));
    site.db().execute(QStringLiteral("delete from cyParam where ParaName = 'TqTime'"));
    // An empty text means success; otherwise the function returns the message to show. The
    // statistics themselves are left in the database and read with a separate query.
    EXPECT_EQ(tillledger::BuildEarlyLunchStatistics(site.db(), QDate(2026, 3, 1), QDate(2026, 3, 31)), QString());
    EXPECT_EQ(dumpResults(*site.db().query(tillledger::kEarlyLunchesShown)),
              std::string("部门|工号|姓名|可提前|提前次数|就餐次数|百分比\n合计||0人||0||"));
    // The missing parameter is not only assumed but written, so later runs and other readers find
    // the same cut-off time.
    EXPECT_EQ(site.db().query(QStringLiteral("select ParaValue from cyParam where ParaName = 'TqTime'"))->value(0).toString(),
              QStringLiteral("12:00"));
    EXPECT_EQ(scalar(site.db(), QStringLiteral("select count(*) from cyTqRs")), 0);
    EXPECT_EQ(tillledger::BuildEarlyLunchStatistics(site.db(), QDate(2026, 3, 31), QDate(2026, 3, 1)),
              QStringLiteral("开始日期不能大于结束日期！"));
    EXPECT_EQ(tillledger::BuildEarlyLunchStatistics(site.db(), QDate(2025, 1, 1), QDate(2026, 1, 3)),
              QStringLiteral("日期范围不能超过1年！"));

    // Rounded to two places with trailing zeros dropped: 2 of 3 gives 66.67, 1 of 8 gives 12.5 and
    // 3 of 3 gives 100. No meals at all gives an empty text, which avoids dividing by zero.
    EXPECT_EQ(tillledger::EarlyLunchShare(1, 3), QStringLiteral("33.33％"));
    EXPECT_EQ(tillledger::EarlyLunchShare(2, 3), QStringLiteral("66.67％"));
    EXPECT_EQ(tillledger::EarlyLunchShare(1, 8), QStringLiteral("12.5％"));
    EXPECT_EQ(tillledger::EarlyLunchShare(3, 3), QStringLiteral("100％"));
    EXPECT_EQ(tillledger::EarlyLunchShare(0, 0), QString());
}

// Through the window: one row per person with early lunches, then the
// total; the results window offers the early-lunch list.
TEST_F(TillWindow, EarlyLunchesPerPerson)
{
    domain::SetDbKind(2);
    const auto kind = qScopeGuard([] { domain::SetDbKind(0); });
    // With 11:45: a lunch at 11:44 is early, one at 11:45 is not. 李四 is on
    // the early-lunch list over the range.
    site.db().execute(QStringLiteral("delete from cyParam where ParaName = 'TqTime'"));
    site.db().execute(QStringLiteral("insert into cyParam(ParaName, ParaValue) values ('TqTime', '11:45')"));
    // The seconds show where the limit lies: 11:44:59 is one second early and 11:45:00 is already
    // on time. So 李四 has 3 lunches in the range, 1 of them early, which makes 33.33％.
    for (const char* at : {"2026-03-10 11:44:59", "2026-03-11 11:45:00", "2026-03-12 12:10:00"})
        site.db().execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, jh, lsh, cc, jg) values "
                                         "(12, 10002, 6, '%1', -10, 1, 10002, 50, 'C002', 'G001')")
                              .arg(QString::fromLatin1(at)));
    site.db().execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, jh, lsh, cc, jg) values "
                                     "(11, 10001, 6, '2026-03-20 11:00:00', -10, 1, 10002, 60, 'C002', 'G001')"));
    // The entry ends on 1 March, the first day of the range. This overlap of a single day is
    // enough for 是 in the result, although the early lunch itself was on 10 March.
    site.db().execute(QStringLiteral("insert into cyTqRs(EmpID, bDate, eDate) values (12, '2026-02-01', '2026-03-01')"));
    auto w = openWindow();
    std::string shown;
    common::ChartData chart;
    bool staffButton = false;
    runner.then([&](QWidget& window) {
        auto& results = dynamic_cast<common::TfrmRepEX&>(window);
        shown = dumpResults(results.Rep);
        staffButton = results.btnRySz->isVisibleTo(&results);
        EXPECT_EQ(results.windowTitle(), QStringLiteral("午餐提前消费统计"));
        chart = results.chart();
    });
    w->ComboHZ->setCurrentIndex(2);
    w->btEdit->click();
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(staffButton);
    const QStringList lines = QString::fromStdString(shown).split(QLatin1Char('\n'));
    // Titles, two persons and the total. The lines are addressed by index below, so a different
    // number has to stop the test here.
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    QStringList people = lines.mid(1, 2); // in the order the database gives them
    people.sort();
    EXPECT_EQ(people,
              (QStringList{QStringLiteral("餐饮部|1001|张三|否|1|2|50％"), QStringLiteral("餐饮部|1002|李四|是|1|3|33.33％")}));
    // The total row counts the persons, not the lunches, in the name column and leaves the lunch
    // count and the percentage empty.
    EXPECT_EQ(lines[3], QStringLiteral("合计||2人||2||"));
    // The chart: each person's share of the early lunches, the total row left out.
    EXPECT_EQ(chart.kind, common::ChartKind::EarlyLunchShare);
    QStringList persons = chart.categories;
    persons.sort();
    EXPECT_EQ(persons, (QStringList{QStringLiteral("张三 (1001)"), QStringLiteral("李四 (1002)")}));
    // Field 4 of the total row is the number of early lunches. The chart has to add up to the same
    // figure, which it would not if the total row were charted as one more person.
    EXPECT_EQ(QString::number(chart.total(QStringLiteral("提前次数"))), lines[3].split(QLatin1Char('|'))[4]);
}

TEST_F(TillWindow, ClosingWhileASummaryBuildsShowsNoResults)
{
    domain::SetDbKind(2);
    const auto kind = qScopeGuard([] { domain::SetDbKind(0); });
    site.db().execute(QStringLiteral("update cyJG set glk = '1,2' where JGBh = 'G001'"));
    site.db().execute(QStringLiteral("update cyJG set glk = '3' where JGBh = 'G002'"));
    // G003 keeps no card of G001's (its default '1' would give operator 1 two
    // canteens, and the canteen's subquery more than one row: an error)
    site.db().execute(QStringLiteral("update cyJG set glk = '9' where JGBh = 'G003'"));
    Tfrm_TillLedger w;
    w.attachConnection(&site.db());
    bool closedAfter = false;
    runner.then([&](QWidget&) {
        w.bDate->setDate(QDate(2026, 3, 1));
        w.eDate->setDate(QDate(2026, 3, 31));
        w.ComboHZ->setCurrentIndex(1);
        QTimer::singleShot(0, &w, [&] { w.close(); });
        // The build handles events between its steps, so the posted close arrives during this
        // click. As with a query, the window stays up until the click returns and closes on the
        // next turn of the event loop.
        w.btEdit->click();
        EXPECT_TRUE(w.isVisible());
        QCoreApplication::processEvents();
        closedAfter = !w.isVisible();
    });
    ui::ModalRunner::current().run(w);
    EXPECT_TRUE(closedAfter);
    // The list of windows that were run holds the main window alone, so the summary ended without
    // opening its results, and the next check shows that it ended without a message too.
    EXPECT_EQ(runner.windows(), QStringList{QStringLiteral("frm_TillLedger")}); // no results window
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(TillWindow, AFailedQueryLeavesTheGridEmptyAndSaysWhy)
{
    auto w = openWindow();
    w->query();
    // There must be rows from the first query, otherwise an empty grid after the second would say
    // nothing.
    ASSERT_GT(w->Rep.recordCount(), 0);
    site.db().execute(QStringLiteral("drop table cyType"));
    w->query();
    // The old rows are not left standing after the failure, since they could be taken for the
    // answer to the new query. The dataset is closed, the count goes back to 0 and one error is
    // shown.
    EXPECT_FALSE(w->Rep.isOpen());
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 0"));
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Error);
}

} // namespace
