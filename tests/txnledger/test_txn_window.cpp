// The detail window's behaviour around its query: the texts it sends are the
// statement corpus's, the category list follows the registry, the column
// chooser's layout is kept per operator, exports follow the view mode,
// filters, sorting, find, refresh, and the paged fetch.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <thread>

#include "common/dialogs.h"
#include "common/grid_support.h"
#include "common/reports/busy_run.h"
#include "corpus/corpus_reader.h"
#include "domain/ledger/record_store.h"
#include "domain/ledger/report_steps.h"
#include "forwarding_connection.h"
#include "paint_log.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/report/designer.h"
#include "platform/report/preview.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "test_app.h"
#include "test_site.h"
#include "tests/platform/xls/xlrd_reader.h"
#include "txn_fixture.h"
#include "txnledger/main_window.h"
#include "txnledger/txn_queries.h"

using namespace canteen;

namespace {

// The corpus files and the report templates the print test copies are both looked up below this
// compiled-in folder, so the tests need the source tree in place when they run, not just the built
// program.
const QString kSource = QStringLiteral(CANTEEN_SOURCE_DIR);

// The statement texts of a corpus file.
QStringList corpusStatements(const QString& file)
{
    const QStringList out = testsupport::corpusTexts(kSource + QStringLiteral("/tests/corpus/") + file);
    // A non-fatal check: an empty corpus is named here by its file, before the caller's lookups
    // fail one statement after another.
    EXPECT_FALSE(out.isEmpty()) << file.toStdString();
    return out;
}

// Texts are compared whole, so a change of one blank in a statement fails here until the corpus
// holds the same text. The category loop ends before kAnomalyCategory, whose statement is
// therefore not checked by this test.
TEST(TxnQueries, TheWindowSendsTheCorpusTexts)
{
    const QStringList detail = corpusStatements(QStringLiteral("txndetail.sql"));
    // The dates and the employee numbers are the sample values of the comparison: where a
    // statement carries them in its text, the corpus must hold it with the same values.
    const QDate start(2026, 12, 1);
    const QDate end(2026, 12, 31);
    for (int category = 0; category < txnledger::kAnomalyCategory; ++category) {
        for (const QString& filter : {QString(), QStringLiteral("Empid In('12','15','23')")}) {
            const QString sql = txnledger::DetailStatement(category, filter, start, end);
            EXPECT_TRUE(detail.contains(sql)) << sql.toStdString();
        }
    }
    using namespace txnledger::sql;
    for (const char* text : {kMealOrderTerminals, kSummaryAmount1, kSummaryAmount3, kHasSetMealColumn, kAddSetMealColumn,
                             kOperatorList, kDropAnomalyTable, kWidenings[0], kWidenings[1], kWidenings[2]})
        EXPECT_TRUE(detail.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(detail.contains(LayoutRows(QStringLiteral("admin"))));

    const QStringList base = corpusStatements(QStringLiteral("reportbase.sql"));
    namespace rs = domain::report_sql;
    // Statements built from arguments are compared for one sample each, and FindPerson for two
    // kinds of input: a number with blanks around it, and a name.
    for (const QString& sql :
         {QString::fromUtf8(rs::kLastLogId), QString::fromUtf8(rs::kCreateLastLogId),
          QString::fromUtf8(rs::kUncheckedCorrections), rs::StoreLastLogId(1532), rs::PreviousTransaction(10023, 57),
          rs::FindPerson(QStringLiteral(" 1023 ")), rs::FindPerson(QStringLiteral("王芳"))})
        EXPECT_TRUE(base.contains(sql)) << sql.toStdString();
}

TEST(TxnQueries, MealSlotNamesAndLayoutTableNames)
{
    const ui::ValueNames names = common::MealSlotValueNames();
    // The slots checked here fit four meals a day over seven days. For 13, (13 - 1) / 4 gives 3
    // whole days with remainder 0, so it is the first meal of day 4; 28 is the fourth meal of day
    // 7. The fatal size check comes first because the lookups after it dereference the result, and
    // find gives null for an unknown number.
    ASSERT_EQ(names.size(), 28);
    EXPECT_EQ(*names.find(db::Value(6)), QStringLiteral("次日午餐"));
    EXPECT_EQ(*names.find(db::Value(13)), QStringLiteral("早餐（4）"));
    EXPECT_EQ(*names.find(db::Value(28)), QStringLiteral("夜宵（7）"));
    EXPECT_EQ(names.find(db::Value(29)), nullptr);
    // The operator number becomes part of a table name: nothing else may.
    EXPECT_THROW(txnledger::sql::LayoutTable(QStringLiteral("a; drop table cyBill")), db::DbError);
}

// With the root checked, up to 500 persons are listed by number; from 501 on the filter is empty
// and the count 0, which leaves the query without a person condition. Both sides of the limit are
// checked, as is the unchecked root, which switches the limit off.
TEST(PersonFilter, FiveHundredRule)
{
    using domain::PersonNodeState;
    // Builds a root, one checked department and the wanted number of checked persons. The second
    // field of a person is what ends up in the filter, so two persons give '100' and '101'. Root
    // and department are not counted: 500 persons give a count of 500 although both of them are
    // checked too.
    const auto nodes = [](int persons, bool rootChecked) {
        QVector<PersonNodeState> out{{QStringLiteral("公司"), 0, rootChecked}, {QStringLiteral("(01)部"), 1, true}};
        for (int i = 0; i < persons; ++i)
            out.push_back({QStringLiteral("[%1]人").arg(i), 100 + i, true});
        return out;
    };
    EXPECT_EQ(domain::BuildPersonFilter(nodes(500, true)).count, 500);
    EXPECT_TRUE(domain::BuildPersonFilter(nodes(501, true)).filter.isEmpty());
    EXPECT_EQ(domain::BuildPersonFilter(nodes(501, true)).count, 0);
    // Without the root the list stays, however long.
    EXPECT_EQ(domain::BuildPersonFilter(nodes(501, false)).count, 501);
    EXPECT_EQ(domain::BuildPersonFilter(nodes(2, false)).filter, QStringLiteral("Empid In('100','101')"));
    // No nodes give an empty filter as well, so the filter text alone does not tell a large
    // company from an empty selection.
    EXPECT_TRUE(domain::BuildPersonFilter({}).filter.isEmpty());
}

class WindowTest : public testsupport::TxnWindowTest {
protected:
    void SetUp() override
    {
        // The scripts run in the order listed. prepare() also switches the record store to the
        // Report variant before any window is made.
        prepare(
            {QStringLiteral("tests/txnledger/golden/base.sql"), QStringLiteral("tests/txnledger/golden/categories/fixture.sql")});
    }
    // The window comes back with its opening steps done by doShow() and its range set to May 2026,
    // but without a call of show(). Data the opening should meet must be in the site before this
    // call, and a test that needs a visible window shows it itself.
    std::unique_ptr<Tfrm_TxnLedger> openWindow() { return openMay(); }
};

// A consolidation that fails is reported with the database's message; the
// gathered record stays where it was and the window stays usable.
TEST_F(WindowTest, AFailingConsolidationIsReported)
{
    // Inserted before the window opens, because the opening itself consolidates and this record
    // gives it something to move.
    site.db().execute(
        QStringLiteral("INSERT INTO cyBillRecord (nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                       "VALUES (6, 10002, 9, 7, 228, 12, 66, '2026-05-20 12:10')"));
    // Without this table the consolidation fails, and the message is expected to name it.
    site.db().execute(QStringLiteral("DROP TABLE cyQiYu"));
    auto w = openWindow();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Error);
    EXPECT_TRUE(prompter.records()[0].text.contains(QStringLiteral("cyQiYu"), Qt::CaseInsensitive))
        << prompter.records()[0].text.toStdString();
    // The record's nKh and nSerial would arrive in cyBill as kh and lsh. A count of 0 shows that
    // the failed run left no row of it behind.
    EXPECT_EQ(site.db().query(QStringLiteral("select count(*) from cyBill where kh = 10002 and lsh = 9"))->value(0).toInt(), 0);
    // A failed run must end like a good one: not busy any more, the query button enabled and the
    // progress text cleared. Otherwise the user would be left with a window that takes no further
    // query.
    EXPECT_FALSE(w->isBusy());
    EXPECT_TRUE(w->btCel->isEnabled());
    EXPECT_TRUE(w->StatusProgress->text().isEmpty());
}

TEST_F(WindowTest, CategoryListFollowsTheMealOrderTerminals)
{
    auto w = openWindow();
    EXPECT_EQ(w->ComboBox1->count(), 9);
    EXPECT_EQ(w->ComboBox1->itemText(w->ComboBox1->count() - 1), QStringLiteral("离职销户"));
    site.db().execute(QStringLiteral("INSERT INTO cyDevice (DeviceNO, JH, DevType) VALUES ('0009', 65021, '报餐机')"));
    // The changed registry is checked on a newly opened window. The extra category is appended at
    // index 9, after the nine that were there, so the earlier ones keep their indexes.
    auto again = openWindow();
    EXPECT_EQ(again->ComboBox1->count(), 10);
    EXPECT_EQ(again->ComboBox1->itemText(9), QStringLiteral("报餐异常"));
    // isVisibleTo() asks whether the button would show if its window did. The window is not on the
    // screen here, so isVisible() would be false for a button that is not hidden as well.
    EXPECT_FALSE(again->btnGather->isVisibleTo(again.get()));
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(WindowTest, ColumnChooserLayoutIsKeptPerOperator)
{
    auto w = openWindow();
    // The layout table was made at opening from the designed grid.
    EXPECT_TRUE(w->DBGrid->isColumnVisible(QStringLiteral("kh")));
    // The handler must be queued before the call that opens the dialog: the runner hands it the
    // dialog while doChooseColumns() is still running.
    runner.then([](QWidget& dialog) {
        auto& chooser = static_cast<common::TfrmSelField&>(dialog);
        for (QCheckBox* box : chooser.boxes())
            if (box->text() == QStringLiteral("卡号"))
                box->setChecked(false);
        chooser.accept();
    });
    w->doChooseColumns();
    EXPECT_TRUE(w->LayoutChanged);
    EXPECT_FALSE(w->DBGrid->isColumnVisible(QStringLiteral("kh")));
    // Closing is what stores the changed layout; the next window reads it back from the site's
    // database.
    w->close();
    EXPECT_EQ(runner.windows().value(0), QStringLiteral("frmSelField"));

    auto reopened = openWindow();
    EXPECT_FALSE(reopened->DBGrid->isColumnVisible(QStringLiteral("kh")));
    // Cancel keeps the layout and does not save on closing.
    runner.then([](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    reopened->doChooseColumns();
    // This flag tells whether closing has a layout to save, so a cancelled chooser must leave it
    // false.
    EXPECT_FALSE(reopened->LayoutChanged);
    // Shown and closed with Esc: the layout chosen is kept as well.
    runner.then([](QWidget& dialog) {
        auto& chooser = static_cast<common::TfrmSelField&>(dialog);
        for (QCheckBox* box : chooser.boxes())
            box->setChecked(true);
        chooser.accept();
    });
    reopened->doChooseColumns();
    reopened->show();
    // Esc reaches a QDialog as reject() and not as close(), so the layout has to be kept on this
    // path too.
    reopened->reject();
    EXPECT_FALSE(reopened->isVisible());
    // A third window shows what reject() stored: with every box checked, the column type must be
    // visible on opening.
    EXPECT_TRUE(openWindow()->DBGrid->isColumnVisible(QStringLiteral("type")));
}

TEST_F(WindowTest, ExportProposesTheNameOfTheViewMode)
{
    QTemporaryDir out;
    auto w = openWindow();
    // The title is set by hand because the detail's proposed file name is made of it and the date
    // of the fixed clock, 2026-06-10.
    w->setWindowTitle(QStringLiteral("消费明细"));
    w->doQuery();
    // The name is chosen without an extension, and the workbook is then read from detail.xls: the
    // export has to add the ending itself.
    prompter.chooseFile(out.filePath(QStringLiteral("detail")));
    w->doExport();
    // The shown columns, the rows as the grid formats them, the totals last.
    const QJsonObject book = readWorkbook(out.filePath(QStringLiteral("detail.xls")), true);
    const QJsonObject sheet = book.value(QStringLiteral("sheets")).toArray().at(0).toObject();
    const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
    // Two rows more than the records: the titles at the top and the totals at the end.
    ASSERT_EQ(rows.size(), w->Rep.recordCount() + 2);
    const QJsonArray titles = rows.at(0).toArray();
    EXPECT_EQ(titles.at(0).toString(), QStringLiteral("部门"));
    EXPECT_FALSE(titles.contains(QStringLiteral("类型编号"))); // hidden
    // The column is looked up by its title because hidden columns are left out of the workbook, so
    // its place there may differ from its place in the grid. The check after it keeps a title not
    // found, -1, from being used as an index.
    const int je = titles.toVariantList().indexOf(QStringLiteral("交易金额"));
    ASSERT_GE(je, 0);
    EXPECT_EQ(rows.at(rows.size() - 1).toArray().at(0).toString(), QStringLiteral("合计"));
    EXPECT_DOUBLE_EQ(rows.at(rows.size() - 1).toArray().at(je).toDouble(), 201.5);
    w->SetViewMode(2);
    // A cancelled choice is recorded with its proposed name just the same, so the second name can
    // be checked without writing a file.
    prompter.cancelFile();
    w->doExport();
    const auto proposed = prompter.recordsOf(ui::MessageKind::SaveFile);
    ASSERT_EQ(proposed.size(), 2);
    EXPECT_EQ(proposed[0].text, QStringLiteral("消费明细2026-06-10"));
    EXPECT_EQ(proposed[1].text, QStringLiteral("分部门汇总2026-06-10"));
}

// "打印" goes through the template of the grid in view, filled with the
// company, the date range and the operator; the detail of leavers through
// its own template when the site has one, else through the detail's.
TEST_F(WindowTest, PrintUsesTheTemplateOfTheGridInView)
{
    auto w = openWindow();
    w->doPrint(); // nothing queried: nothing happens
    EXPECT_TRUE(prompter.records().isEmpty());
    EXPECT_TRUE(runner.windows().isEmpty());

    w->doQuery();
    w->doPrint();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("报表文件不存在！"));
    EXPECT_TRUE(runner.windows().isEmpty());

    // QFile::copy() does not create folders, so the target folder has to be there before the first
    // template is installed.
    QDir().mkpath(site.path(QStringLiteral("Rpt/CY")));
    // The assertion returns from this lambda and not from the test, so after a failed copy the
    // test runs on and the prints below fail too. QFile::copy() does not overwrite, so a template
    // can be installed just once.
    const auto install = [&](const char* name) {
        ASSERT_TRUE(QFile::copy(kSource + QStringLiteral("/site/Rpt/CY/") + QLatin1String(name),
                                site.path(QStringLiteral("Rpt/CY/")) + QLatin1String(name)));
    };
    install("cyRSMX.frf");
    // What a preview shows: which of the texts asked for it holds.
    const auto printed = [&](const QStringList& texts) {
        QStringList found;
        runner.then([&](QWidget& window) {
            auto& preview = dynamic_cast<report::PreviewWindow&>(window);
            for (const QString& t : texts)
                if (preview.find(t))
                    found << t;
        });
        w->doPrint();
        return found;
    };
    const QStringList texts = {QStringLiteral("消费明细表"), QStringLiteral("离职销户明细表"),
                               QStringLiteral("日期范围(2026-05-01 ～ 2026-05-31)"), QStringLiteral("制表：")};
    EXPECT_EQ(printed(texts), (QStringList{texts[0], texts[2], texts[3]}));

    // Leavers without their own template: the detail's; with it: theirs.
    w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(QStringLiteral("离职销户")));
    w->doQuery();
    EXPECT_EQ(printed(texts), (QStringList{texts[0], texts[2], texts[3]}));
    // Nothing is queried or reopened between installing this template and printing, so the choice
    // between the two templates must be made at each print.
    install("cyRSTKMX.frf");
    EXPECT_EQ(printed(texts), (QStringList{texts[1], texts[2], texts[3]}));
    // Still the one message from the print without a template; the fallback for leavers reports
    // nothing.
    EXPECT_EQ(prompter.records().size(), 1);
}

// "设计报表" opens the template of the grid in view, also before a query.
TEST_F(WindowTest, DesignOpensTheTemplateOfTheGridInView)
{
    auto w = openWindow();
    const struct {
        int mode;
        const char* file;
    } cases[] = {{0, "Rpt/CY/cyRSMX.frf"},
                 {1, "Rpt/CY/cyRSHZ.frf"},
                 {2, "Rpt/CY/cyBMHZ.frf"},
                 {3, "Rpt/CY/cyRSHZ_FQ.frf"},
                 {4, "Rpt/CY/cyRSBC.frf"}};
    for (const auto& c : cases) {
        w->SetViewMode(c.mode);
        QString path;
        // The path starts with the folder of the test's site, so just its end is compared. If no
        // designer opens, the path stays empty and the check fails with the mode's number.
        runner.then([&](QWidget& window) { path = dynamic_cast<report::DesignerWindow&>(window).model().path(); });
        w->doDesign();
        EXPECT_TRUE(path.endsWith(QLatin1String(c.file))) << c.mode << ": " << path.toStdString();
    }
}

TEST_F(WindowTest, FieldQueryFiltersTheRowsAndShowAllRestoresThem)
{
    auto w = openWindow();
    w->doQuery();
    const int all = w->Rep.recordCount();
    // With three rows or fewer in the whole result, the filter below could match them all and
    // prove nothing.
    ASSERT_GT(all, 3);
    // The field query works on the column of the current cell, so the cell has to be set first;
    // the dialog's label confirms which column was taken.
    w->DBGrid->setCurrentCell(0, w->DBGrid->columnIndex(QStringLiteral("jylx")));
    runner.then([](QWidget& dialog) {
        auto& query = static_cast<common::TForm_message&>(dialog);
        EXPECT_EQ(query.Label1->text(), QStringLiteral("类型"));
        query.ComboBox1->setCurrentText(QStringLiteral("等于"));
        query.Edit1->setText(QStringLiteral("销户"));
        query.accept();
    });
    w->doFieldQuery();
    // The count of records and the status line must both follow the filter, here and after it is
    // cleared.
    EXPECT_EQ(w->Rep.recordCount(), 3);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = 3"));
    w->ClearFilters();
    EXPECT_EQ(w->Rep.recordCount(), all);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = %1").arg(all));
}

TEST_F(WindowTest, SortingByTitlesButNotByOperator)
{
    auto w = openWindow();
    w->doQuery();
    // A false result means that the title does not sort. For the amount, the first click sorts
    // upwards, with -40.00 on top, and the second downwards, with 200.00 on top.
    EXPECT_FALSE(w->DBGrid->clickTitle(w->DBGrid->columnIndex(QStringLiteral("Operator"))));
    ASSERT_TRUE(w->DBGrid->clickTitle(w->DBGrid->columnIndex(QStringLiteral("je"))));
    EXPECT_EQ(w->DBGrid->cellText(0, w->DBGrid->columnIndex(QStringLiteral("je"))), QStringLiteral("-40.00"));
    ASSERT_TRUE(w->DBGrid->clickTitle(w->DBGrid->columnIndex(QStringLiteral("je"))));
    EXPECT_EQ(w->DBGrid->cellText(0, w->DBGrid->columnIndex(QStringLiteral("je"))), QStringLiteral("200.00"));
}

TEST_F(WindowTest, FindSelectsThePersonNode)
{
    auto w = openWindow();
    // The blanks around the name must not matter. The same field takes a name or a number.
    w->edtFind->setText(QStringLiteral(" 李四 "));
    w->doFind();
    ASSERT_NE(w->TreeView1->currentItem(), nullptr);
    EXPECT_EQ(w->TreeView1->currentItem()->text(0), QStringLiteral("[1002]李四"));
    w->edtFind->setText(QStringLiteral("1001"));
    w->doFind();
    EXPECT_EQ(w->TreeView1->currentItem()->text(0), QStringLiteral("[1001]张三"));
    w->edtFind->setText(QStringLiteral("无此人"));
    w->doFind();
    // A search without a match leaves the selection where the last successful one put it.
    EXPECT_EQ(w->TreeView1->currentItem()->text(0), QStringLiteral("[1001]张三"));
}

TEST_F(WindowTest, RefreshConsolidatesAndQueriesAgain)
{
    auto w = openWindow();
    // The record added below has to fall into this category and into May, or the row count could
    // not grow by one.
    w->ComboBox1->setCurrentIndex(7); // 消费明细
    w->doQuery();
    const int before = w->Rep.recordCount();
    // A gathered record not yet in cyBill.
    site.db().execute(
        QStringLiteral("INSERT INTO cyBillRecord (nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                       "VALUES (6, 10002, 9, 7, 228, 12, 66, '2026-05-20 12:10')"));
    w->doRefresh();
    EXPECT_EQ(w->Rep.recordCount(), before + 1);
    EXPECT_EQ(w->StatusBar2->text(), QStringLiteral("记录数量 = %1").arg(before + 1));
    // Not in the summary modes.
    w->SetViewMode(1);
    EXPECT_FALSE(w->btRef->isEnabled());
    w->doRefresh();
    // The earlier result is no longer open, and the direct call did not open a new one:
    // doRefresh() itself holds back in this mode, not just its disabled button.
    EXPECT_FALSE(w->Rep.isOpen());
}

// The site's connection, passing everything on; it notes what the window's
// status line shows each time the connection tells the window it waits.
class StatusSpy : public testsupport::ForwardingConnection {
public:
    // Takes the address of the window's label pointer and not the label, so the label is looked up
    // at the moment of each notice.
    StatusSpy(db::Connection& inner, const QLabel* const* status) : ForwardingConnection(inner), status_(status) {}
    QStringList shown;
    void setBusyNotice(BusyNotice notice) override
    {
        // An empty notice means that none is wanted and is passed on as empty. Wrapped like the
        // others, it would give the inner connection a callable that in turn calls an empty one.
        if (!notice) {
            inner_.setBusyNotice({});
            return;
        }
        inner_.setBusyNotice([this, notice](const QString& text) {
            // The window's own notice runs first because it writes the status line that is read
            // next; the other way round the text from before the wait would be noted.
            notice(text);
            shown << (*status_)->text();
        });
    }

private:
    const QLabel* const* status_;
};

// Another program holds the database for a while: the refresh waits for it,
// its status line says so (naming the other work), and then it goes on.
TEST_F(WindowTest, RefreshWaitsForAnotherWriterAndSaysSo)
{
    // Built by hand instead of through openWindow(), because the spy needs the window's label and
    // has to be attached before doShow() uses the connection.
    Tfrm_TxnLedger w;
    StatusSpy spy(site.db(), const_cast<const QLabel* const*>(&w.StatusProgress));
    w.attachConnection(&spy);
    w.doShow();
    w.setDateRange(QDate(2026, 5, 1), QDate(2026, 5, 31));
    w.ComboBox1->setCurrentIndex(7); // 消费明细
    w.doQuery();
    const int before = w.Rep.recordCount();
    site.db().execute(
        QStringLiteral("INSERT INTO cyBillRecord (nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                       "VALUES (6, 10002, 9, 7, 228, 12, 66, '2026-05-20 12:10')"));

    auto holder = db::openConnection(QStringLiteral("sqlite:") + site.databasePath());
    holder->setWorkName(QStringLiteral("canteen-job gather"));
    holder->begin();
    // An open transaction with a write in it keeps other writers out of the SQLite file. It is
    // made before the thread starts, so the refresh is sure to meet the lock.
    holder->execute(QStringLiteral("update cyParam set ParaValue = '300' where ParaName = 'PauseSvr'"));
    // The commit has to come from another thread, since doRefresh() keeps this one waiting for the
    // lock. The 2.5 seconds must outlast the delay before the wait is announced and stay below the
    // time at which the connection gives up.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        holder->commit();
    });
    w.doRefresh();
    release.join();
    EXPECT_EQ(w.Rep.recordCount(), before + 1);
    // One notice for the whole wait, not one for each new attempt.
    ASSERT_EQ(spy.shown.size(), 1);
    EXPECT_TRUE(spy.shown[0].contains(QStringLiteral("canteen-job gather")) && spy.shown[0].contains(QStringLiteral("等待")))
        << spy.shown[0].toStdString();
    EXPECT_TRUE(w.StatusProgress->text().isEmpty());
}

TEST_F(WindowTest, ClosingDuringAFetchStopsItAndClosesAfter)
{
    site.db().execute(QStringLiteral("DELETE FROM cyBill"));
    // One transaction around the inserts, so that the thousands of rows are not committed one by
    // one.
    site.db().begin();
    for (int i = 0; i < 2 * common::TfrmRep::kFetchPageRows + 10; ++i)
        site.db().execute(QStringLiteral("INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh) VALUES (2, 10001, 6, "
                                         "'2026-05-21 12:00:00', -1, 1, 12, ?)"),
                          {100 + i});
    site.db().commit();
    auto w = openWindow();
    runner.then([&](QWidget&) {});
    w->show(); // the opening steps ran already
    QCoreApplication::processEvents();
    // The user closes the window as the query starts: its statement stops
    // inside, before a page was read, with nothing reported.
    QTimer::singleShot(0, w.get(), [&] { w->close(); });
    // The zero timer fires when the query first handles events, so close() arrives in the middle
    // of it. The query then returns without rows, and the window is still visible at that point:
    // the closing itself waits for the next round of events.
    w->doQuery();
    EXPECT_EQ(w->Rep.recordCount(), 0);
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(w->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
}

// The window on the screen paints the progress of its opening steps after
// every step of the consolidation, and a query's rows and count page by page
// while the fetch runs; events posted meanwhile are handled before the end.
TEST_F(WindowTest, TheWindowPaintsProgressWhileItsLongStepsRun)
{
    // Two full pages and a rest of 10 rows, so the fetch has page boundaries at which progress can
    // be painted.
    const int total = 2 * common::kFetchPageRows + 10;
    site.db().execute(QStringLiteral("DELETE FROM cyBill"));
    site.db().begin();
    for (int i = 0; i < total; ++i)
        site.db().execute(QStringLiteral("INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh) VALUES (2, 10001, 6, "
                                         "'2026-05-21 12:00:00', -1, 1, 12, ?)"),
                          {100 + i});
    site.db().commit();

    Tfrm_TxnLedger w;
    w.attachConnection(&site.db());
    testsupport::PaintLog log(
        clock, [&] { return w.isBusy(); }, common::BusyRun::kPumpEveryMs);
    log.watch(w.StatusProgress, [&] { return w.StatusProgress->text(); });
    // A scrolling Qt view paints its contents on the viewport, so that is the widget to watch. The
    // text is made at the time of painting and holds the row count of that moment.
    log.watch(w.DBGrid->viewport(), [&] { return QStringLiteral("grid %1").arg(w.Rep.recordCount()); });
    QStringList handledWhileBusy;
    // This handler runs from the modal run further down, once the window is shown; the opening
    // steps have painted by then.
    runner.then([&](QWidget&) {
        // The opening steps ran once the window was shown.
        QStringList steps{QString::fromUtf8(common::kConsolidatingText)};
        // The number of consolidation steps is fixed here as 17, so adding or removing a step
        // means changing this test.
        for (int n = 1; n <= 17; ++n)
            steps << QString::fromUtf8(common::kConsolidationStepText).arg(n).arg(17);
        QString missing;
        EXPECT_TRUE(testsupport::InOrder(log.notes, steps, &missing))
            << missing.toStdString() << " not painted in: " << log.notes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(w.StatusProgress->text().isEmpty());
        EXPECT_TRUE(w.btCel->isEnabled());

        // Clears the notes of the opening, which could otherwise satisfy the checks of the query.
        log.notes.clear();
        w.setDateRange(QDate(2026, 5, 1), QDate(2026, 5, 31));
        w.ComboBox1->setCurrentIndex(7); // 消费明细
        // Posted before the click, so it is waiting when the query starts. Handled during the
        // query it notes busy=1; left until afterwards it would note busy=0.
        QTimer::singleShot(0, &w, [&] { handledWhileBusy << QStringLiteral("timer busy=%1").arg(w.isBusy()); });
        w.btCel->click();
        EXPECT_EQ(w.Rep.recordCount(), total);
        // The status line and the grid are painted in either order within a pump.
        const QStringList status{QString::fromUtf8(common::kQueryingText),
                                 QString::fromUtf8(common::kRowsReadText).arg(common::kFetchPageRows),
                                 QString::fromUtf8(common::kRowsReadText).arg(2 * common::kFetchPageRows)};
        const QStringList grid{QStringLiteral("grid %1").arg(common::kFetchPageRows),
                               QStringLiteral("grid %1").arg(2 * common::kFetchPageRows)};
        // The two sequences are checked separately, each in its own order, so it does not matter
        // which of the two widgets paints first.
        for (const QStringList& wanted : {status, grid})
            EXPECT_TRUE(testsupport::InOrder(log.notes, wanted, &missing))
                << missing.toStdString() << " not painted in: " << log.notes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w.StatusBar2->text(), QStringLiteral("记录数量 = %1").arg(total));
    });
    ui::ModalRunner::current().run(w);
    // Exactly one entry is expected, so this also fails if the handler with the checks above did
    // not run at all.
    EXPECT_EQ(handledWhileBusy, QStringList{QStringLiteral("timer busy=1")});
    EXPECT_TRUE(runner.problems().isEmpty());
}

TEST_F(WindowTest, PagedFetchShowsRowsAsTheyAreReadAndCanStop)
{
    for (int i = 0; i < 25; ++i)
        site.db().execute(QStringLiteral("INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh) VALUES (2, 10001, 6, "
                                         "'2026-05-21 12:00:00', -1, 1, 12, ?)"),
                          {100 + i});
    db::Dataset ds;
    QVector<int> pages;
    ds.openInPages(site.db(), QStringLiteral("select lsh from cyBill where lsh >= 100 order by lsh"), {}, 10, [&](int rows) {
        pages << rows;
        return true;
    });
    // The callback gets the running total and not the size of the page: 25 rows in pages of 10
    // give 10, 20 and 25.
    EXPECT_EQ(pages, (QVector<int>{10, 20, 25}));
    EXPECT_EQ(ds.recordCount(), 25);
    EXPECT_EQ(ds.valueAt(24, 0).toInt(), 124);
    // A sort and a filter in force apply to every page.
    ds.setSort(QStringLiteral("lsh DESC"));
    ds.setFilter(QStringLiteral("lsh < 115"));
    pages.clear();
    ds.openInPages(site.db(), QStringLiteral("select lsh from cyBill where lsh >= 100 order by lsh"), {}, 10, [&](int rows) {
        pages << rows;
        return true;
    });
    // The filter lets 100 to 114 through: the first page adds 10 rows, the second, 110 to 119,
    // adds 5, and the third, 120 to 124, adds none but is still reported. The descending sort then
    // puts 114 first and 100 last.
    EXPECT_EQ(pages, (QVector<int>{10, 15, 15}));
    EXPECT_EQ(ds.valueAt(0, 0).toInt(), 114);
    EXPECT_EQ(ds.valueAt(14, 0).toInt(), 100);
    // Filter and sort stay with the dataset from one opening to the next, so they are cleared
    // before the last checks.
    ds.setFilter(QString());
    ds.setSort(QString());
    // Stopping keeps the rows read; the connection stays usable.
    ds.openInPages(site.db(), QStringLiteral("select lsh from cyBill where lsh >= 100 order by lsh"), {}, 10,
                   [](int) { return false; });
    // A false result after the first page ends the fetch with the 10 rows read so far. The count
    // on the same connection then shows that no unfinished statement blocks it.
    EXPECT_EQ(ds.recordCount(), 10);
    EXPECT_EQ(site.db().query(QStringLiteral("select count(*) from cyBill where lsh >= 100"))->value(0).toInt(), 25);
    // A failing statement throws with the server's message.
    EXPECT_THROW(ds.openInPages(site.db(), QStringLiteral("select nothing from cyBill"), {}, 10, {}), db::DbError);
}

} // namespace

// An office screen 800 pixels wide shows the whole window: every tool
// button, label and list at its full width, the summary kinds readable.
TEST_F(WindowTest, FitsAnEightHundredPixelScreen)
{
    auto w = openMay();
    EXPECT_LE(w->minimumSizeHint().width(), 800);
    // The maximised state has to go first, or the window might not take the size set next.
    w->setWindowState(Qt::WindowNoState);
    w->resize(800, 600);
    w->show();
    // Lets the layout settle at the new size before positions are measured.
    QCoreApplication::processEvents();
    const QRect inside = w->rect();
    for (QWidget* c : w->findChildren<QWidget*>()) {
        // Hidden widgets take no room on the screen, and unnamed ones could not be told apart in a
        // message.
        if (!c->isVisible() || c->objectName().isEmpty())
            continue;
        if (!qobject_cast<QAbstractButton*>(c) && !qobject_cast<QLabel*>(c) && !qobject_cast<QComboBox*>(c) &&
            !qobject_cast<QDateEdit*>(c))
            continue;
        // A widget's own position counts from its parent, which may be a nested panel, so it is
        // mapped to the window before the comparison.
        const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
        EXPECT_TRUE(inside.contains(r)) << c->objectName().toStdString() << " lies outside the window";
        EXPECT_GE(c->width(), c->minimumSizeHint().width()) << c->objectName().toStdString() << " is cut off";
    }
    // The summary kinds and categories are read whole in their lists.
    for (QComboBox* list : {w->ComboBox1, w->ComboBox2}) {
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
        // Measured over every entry and not just the current one, with 20 pixels to spare beside
        // the text. If the widest entry takes 90 pixels, the list must be at least 110 wide.
        EXPECT_GE(list->width(), widest + 20) << list->objectName().toStdString();
    }
}
