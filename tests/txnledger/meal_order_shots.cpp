// Renders the meal-order summary window (its four tabs, the date tab also
// by department) and the anomaly list of the transaction window on a demo
// site with a year of transactions, over the last full month of the demo,
// to PNG files. Not a test: run by hand.
//
//   QT_QPA_PLATFORM=offscreen meal_order_shots OUTPUT-FOLDER
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QToolButton>
#include <cstdio>

#include "common/entry.h"
#include "domain/ledger/record_store.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "schema/schema.h"
#include "shots.h"
#include "test_site.h"
#include "txnledger/main_window.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/meal_order_window.h"

using namespace canteen;
using namespace canteen::txnledger;

int main(int argc, char** argv)
{
    // Has to precede QApplication, whose constructor picks the platform plugin.
    testsupport::renderOffscreenByDefault();
    QApplication app(argc, argv);
    const QString out = testsupport::shotFolder(argc, argv, 1, "meal_order_shots OUTPUT-FOLDER");
    if (out.isEmpty())
        return 2;
    testsupport::TestSite site;
    schema::fillDemoData(site.db(), 1, 12);
    domain::SetStoreVariant(domain::StoreVariant::Report);
    ui::ScriptedPrompter prompter;
    // Prompter and runner are installed before the window exists, so no message or modal dialog
    // waits for a user who is not there.
    ui::Prompter::install(&prompter);
    ui::ScriptedModalRunner runner;
    ui::ModalRunner::install(&runner);
    domain::Module().companyName = common::CompanyName(site.db());

    const auto orders =
        site.db().query(QStringLiteral("select count(*), min(rq), max(rq) from cybill where type in (11,12) and bc > 0"));
    std::printf("meal orders in the demo: %lld (%s .. %s)\n", static_cast<long long>(orders->value(0).toInt()),
                qPrintable(orders->value(1).toString()), qPrintable(orders->value(2).toString()));

    Tfrm_TxnLedger w;
    w.attachConnection(&site.db());
    w.setWindowTitle(QStringLiteral("消费明细"));
    w.setWindowState(Qt::WindowNoState);
    w.resize(1366, 768);
    w.show(); // the opening steps run once the window is on the screen
    // Several rounds, because handlers run in one round may post further events.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Sets the picture size again in case the opening steps changed it.
    w.resize(1366, 768);
    // The last full month of the demo.
    const QDate today = Clock::current().now().date();
    // On 15 March 2026 this is 1 February, and the range ends one day before 1 March, on 28
    // February. In January it falls in December of the year before.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    w.setDateRange(first, first.addMonths(1).addDays(-1));
    QCoreApplication::processEvents();

    // Queued before the click below, which opens the summary window and hands it to this lambda.
    runner.then([&](QWidget& shown) {
        // The cast is unchecked: the next modal window has to be the summary.
        auto& bc = static_cast<TfrmBccx&>(shown);
        // Taken before the loop touches the tabs, so it shows the tab the window opens on.
        testsupport::saveShot(bc, out + QStringLiteral("summary-by-canteen.png"), true);
        const struct {
            int tab;
            const char* file;
        } tabs[] = {
            {kByTerminal, "summary-by-terminal.png"}, {kByPerson, "summary-by-person.png"}, {kByDate, "summary-by-date.png"}};
        for (const auto& t : tabs) {
            // The tab is switched before its rows are counted and its picture is saved.
            bc.RzPageBc->setCurrentIndex(t.tab);
            std::printf("tab %d: %d rows\n", t.tab, bc.gridOf(t.tab)->dataset()->recordCount());
            testsupport::saveShot(bc, out + QString::fromLatin1(t.file), true);
            if (t.tab == kByPerson) {
                // The closing "合计：" row.
                bc.DBGridEh2->scrollToBottom();
                testsupport::saveShot(bc, out + QStringLiteral("summary-by-person-end.png"), true);
            }
        }
        // The date tab comes last in `tabs`, so it is the current one here; another order would
        // render a different tab by department.
        bc.chkShowDept->setChecked(true);
        std::printf("by department: %d rows\n", bc.bccx.recordCount());
        testsupport::saveShot(bc, out + QStringLiteral("summary-by-department.png"), true);
    });
    // Runs the queued lambda; all summary pictures are saved by the time it returns.
    w.btnBCHZ->click();

    // findText gives -1 for a missing entry, which would clear the selection, so the text must
    // match the list exactly.
    w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(QStringLiteral("报餐异常")));
    w.doQuery();
    std::printf("anomalies: %s\n", qPrintable(w.StatusBar2->text()));
    testsupport::saveShot(w, out + QStringLiteral("anomaly-list.png"), false);

    // One person who ordered lunches: what was not eaten shows as well.
    const auto orderer = site.db().query(QStringLiteral("select top 1 gh from #cybc where ycyy = '未消餐' order by gh"));
    // With nobody marked '未消餐' the one-person picture is left out and the run still ends with 0.
    if (!orderer->isEmpty()) {
        const QString gh = orderer->value(0).toString();
        // A person without a node in the tree is skipped the same way.
        if (QTreeWidgetItem* node = w.TreeView1->findByKey(gh)) {
            w.TreeView1->selectByKey(gh);
            ui::CheckTree::setChecked(node, true);
            w.doQuery();
            std::printf("anomalies of %s: %s\n", qPrintable(gh), qPrintable(w.StatusBar2->text()));
            testsupport::saveShot(w, out + QStringLiteral("anomaly-list-one-person.png"), false);
        }
    }

    // The scripted prompter puts nothing on the screen, so the messages are listed here.
    for (const auto& m : prompter.records())
        std::printf("message: %s: %s\n", qPrintable(m.title), qPrintable(m.text));
    for (const QString& p : runner.problems())
        std::printf("runner: %s\n", qPrintable(p));
    w.close();
    // Both objects are locals of main, so the installed pointers are cleared before they go out of
    // scope, and after the window that may use them has closed.
    ui::ModalRunner::install(nullptr);
    ui::Prompter::install(nullptr);
    return 0;
}
