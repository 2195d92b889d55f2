// Renders the income/expense window, the summary results window and the
// early-lunch list on a site's database to PNG files, as a user would see
// them: a month's detail with terminals and meal periods checked.
//
//   till_screens SITE_FOLDER OUTPUT_FOLDER [yyyy-MM]
//
// The site's Config.ini and database are used as they are (a demo site).

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>

#include "common/dialogs.h"
#include "common/entry.h"
#include "common/reports/busy_run.h"
#include "common/reports/early_lunch_window.h"
#include "common/reports/results_window.h"
#include "domain/common/dbhelpers.h"
#include "domain/common/sqltext.h"
#include "domain/site/config.h"
#include "platform/core/host_environment.h"
#include "platform/db/connection.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "progress_shot.h"
#include "screens_site.h"
#include "shots.h"
#include "tillledger/main_window.h"

using namespace canteen;

namespace {

void checkCodes(ui::CheckTree& tree, const QStringList& codes)
{
    tree.forEachNode([&](QTreeWidgetItem* n) {
        if (codes.contains(n->data(0, Tfrm_TillLedger::CodeRole).toString()))
            ui::CheckTree::setChecked(n, true);
        return true;
    });
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::renderOffscreenByDefault();
    QApplication app(argc, argv);
    const QString out = testsupport::shotFolder(argc, argv, 2, "till_screens SITE_FOLDER OUTPUT_FOLDER [yyyy-MM]");
    if (out.isEmpty())
        return 1;
    auto con = testsupport::openScreensSite(argv[1]);
    ui::HeadlessPrompter prompter;
    ui::Prompter::install(&prompter);

    // The program's clock moves on as the window paints, so the progress of
    // the opening steps and of the query is painted step by step.
    FixedClock clock(Clock::current().now());
    ScopedClock useClock(clock);

    Tfrm_TillLedger w;
    w.attachConnection(con.get());
    w.resize(1400, 820);
    testsupport::ProgressShot shot(w, *w.StatusBar2, clock, common::BusyRun::kPumpEveryMs);
    shot.arm(out + QStringLiteral("tillledger-opening-progress.png"),
             [](const QString& text) { return text.endsWith(QStringLiteral(" 9/17")); });
    w.show(); // opening steps, once on the screen
    settle();
    QDate month = w.bDate->date();
    if (argc > 3)
        month = QDate::fromString(QString::fromLatin1(argv[3]) + QStringLiteral("-01"), Qt::ISODate);
    w.bDate->setDate(month);
    w.eDate->setDate(month.addMonths(1).addDays(-1));
    // Every transaction of the month, shot while its pages arrive.
    w.ComboBox1->setCurrentIndex(0);
    shot.arm(out + QStringLiteral("tillledger-query-progress.png"),
             [](const QString& text) { return text == QStringLiteral("记录数量 = 2000"); });
    w.query();
    settle();
    std::printf("  whole month: %s\n", qPrintable(w.StatusBar2->text()));
    for (const QString& f : shot.written)
        std::printf("%s\n", qPrintable(f));

    // Two meal periods and the terminals of the first canteen.
    checkCodes(*w.CCTree, {QStringLiteral("C001"), QStringLiteral("C002")});
    if (QTreeWidgetItem* root = w.JGTree->root(); root && root->childCount() > 0)
        ui::CheckTree::setChecked(root->child(0), true);
    w.ComboBox1->setCurrentIndex(7);
    w.query();
    settle();
    ui::grabWindowToPng(w, out + QStringLiteral("tillledger-detail.png"));
    std::printf("%s\n  condition: %s\n  %s\n", qPrintable(out + QStringLiteral("tillledger-detail.png")),
                qPrintable(w.SelectionCondition()), qPrintable(w.StatusBar2->text()));

    // The summary by terminal and meal period of the whole month.
    w.JGTree->forEachNode([](QTreeWidgetItem* n) {
        ui::CheckTree::setChecked(n, false);
        return true;
    });
    w.CCTree->forEachNode([](QTreeWidgetItem* n) {
        ui::CheckTree::setChecked(n, false);
        return true;
    });
    w.ComboHZ->setCurrentIndex(0);
    w.btEdit->click();
    settle();
    ui::grabWindowToPng(w, out + QStringLiteral("tillledger-summary-by-terminal.png"));
    std::printf("%s\n  %s\n", qPrintable(out + QStringLiteral("tillledger-summary-by-terminal.png")),
                qPrintable(w.StatusBar2->text()));

    // "按[机构]查询" on the first row's canteen, through the query dialog:
    // the footers add up the rows left.
    if (w.HZ.recordCount() > 1) {
        w.DBGrid2->setCurrentCell(0, w.DBGrid2->columnIndex(QStringLiteral("jg_bm")));
        w.updatePopupCaption();
        const QString canteen = w.DBGrid2->cellText(0, w.DBGrid2->columnIndex(QStringLiteral("jg_bm")));
        ui::ScriptedModalRunner askFilter;
        askFilter.then([&](QWidget& dialog) {
            auto& form = dynamic_cast<common::TForm_message&>(dialog);
            form.ComboBox1->setCurrentText(QStringLiteral("等于"));
            form.Edit1->setText(canteen);
            form.accept();
        });
        ui::ModalRunner::install(&askFilter);
        w.filterByColumn();
        ui::ModalRunner::install(nullptr);
        settle();
        ui::grabWindowToPng(w, out + QStringLiteral("tillledger-summary-filtered.png"));
        QStringList footers;
        for (const char* field : {"zcje", "wcje", "wanJE", "yxje", "hzje"})
            footers << w.DBGrid2->footerText(QString::fromLatin1(field));
        std::printf("%s\n  %s: %s, footers %s\n", qPrintable(out + QStringLiteral("tillledger-summary-filtered.png")),
                    qPrintable(w.N1->text() + QLatin1Char(' ') + canteen), qPrintable(w.StatusBar2->text()),
                    qPrintable(footers.join(QStringLiteral(" | "))));
        w.ClearFilters();
    }

    // The results window, its grid and its chart: the summary by day and
    // canteen for the first week of the month, the early lunches of the month.
    const auto shootResults = [&](const QString& name) {
        ui::ScriptedModalRunner results;
        results.then([&](QWidget& window) {
            auto& r = static_cast<common::TfrmRepEX&>(window);
            r.setWindowState(Qt::WindowNoState);
            r.resize(1280, 760);
            r.show();
            testsupport::saveShot(r, out + name + QStringLiteral(".png"));
            r.tabResults->setCurrentIndex(1);
            testsupport::saveShot(r, out + name + QStringLiteral("-chart.png"));
            r.reject();
        });
        ui::ModalRunner::install(&results);
        w.btEdit->click();
        ui::ModalRunner::install(nullptr);
    };
    const QDate monthEnd = w.eDate->date();
    w.eDate->setDate(w.bDate->date().addDays(6));
    w.ComboHZ->setCurrentIndex(1);
    shootResults(QStringLiteral("results-window"));
    w.eDate->setDate(monthEnd);
    w.ComboHZ->setCurrentIndex(2);
    shootResults(QStringLiteral("early-lunch-statistics"));

    // The early-lunch list with a department checked.
    common::TfrmRqSet list(&w);
    list.setConnection(con.get());
    list.bDate->setDate(w.bDate->date());
    list.eDate->setDate(w.eDate->date());
    list.resize(1100, 680);
    list.show();
    settle();
    // The persons of the first department that has some.
    list.TreeView1->forEachNode([&](QTreeWidgetItem* n) {
        if (!n->text(0).startsWith(QLatin1Char('(')) || n->childCount() == 0 ||
            !n->child(0)->text(0).startsWith(QLatin1Char('[')))
            return true;
        ui::CheckTree::setChecked(n, true);
        for (QTreeWidgetItem* p = n; p; p = p->parent())
            p->setExpanded(true);
        return false;
    });
    list.treeClicked();
    settle();
    ui::grabWindowToPng(list, out + QStringLiteral("early-lunch-list.png"));
    std::printf("%s\n  %s  %s\n", qPrintable(out + QStringLiteral("early-lunch-list.png")), qPrintable(list.StaRS->text()),
                qPrintable(list.StatusBar2->text()));
    ui::ModalRunner::install(nullptr);
    ui::Prompter::install(nullptr);
    return 0;
}
