// Renders the transaction detail window on a demo site with a year of
// transactions to PNG files, as a user would see it: the month's detail,
// the person search, the column chooser, an exported workbook's first
// rows as read back by xlrd, and the five summaries of "汇总". Not a test:
// run by hand. With "English" after the folder, the windows in English.
//
//   QT_QPA_PLATFORM=offscreen txn_shots OUTPUT-FOLDER [English]
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <utility>

#include "common/dialogs.h"
#include "common/entry.h"
#include "common/localise.h"
#include "common/reports/busy_run.h"
#include "common/reports/results_window.h"
#include "domain/ledger/record_store.h"
#include "domain/site/config.h"
#include "domain/terminals/gathering.h"
#include "platform/db/dataset.h"
#include "platform/report/preview.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "schema/schema.h"
#include "shots.h"
#include "sim/termsim/termsim.h"
#include "support/progress_shot.h"
#include "test_site.h"
#include "tests/platform/xls/xlrd_reader.h"
#include "txnledger/main_window.h"
#include "txnledger/meal_order_window.h"

using namespace canteen;

int main(int argc, char** argv)
{
    testsupport::renderOffscreenByDefault();
    QApplication app(argc, argv);
    const QString out = testsupport::shotFolder(argc, argv, 1, "txn_shots OUTPUT-FOLDER");
    if (out.isEmpty())
        return 2;
    testsupport::TestSite site;
    // The demo site as its script makes it: a year up to yesterday, and the
    // day's records of the consumption terminals gathered.
    schema::fillDemoData(site.db(), 1, Clock::current().now().date().addDays(-1), sim::runLoopbackBlock(), 12);
    sim::TermSim terminals;
    {
        QString error;
        if (!sim::installDrivers(site.folder() + QStringLiteral("CY"), &error) || !terminals.startSite(site.folder(), &error)) {
            std::fprintf(stderr, "terminals: %s\n", qPrintable(error));
            return 1;
        }
        QList<sim::FillRequest> fills;
        for (int jh : {10002, 10003, 10004, 10005, 10006})
            fills.append({jh, 40, static_cast<quint32>(jh), 7});
        terminals.fillTerminals(fills);
        struct Sink : domain::GatherSink {
            void beginRun(const QString&, const QString&) override {}
            void addLine(const QString&) override {}
            void setOperationText(const QString&) override {}
            void endRun() override {}
        } sink;
        domain::SetStoreVariant(domain::StoreVariant::Administration);
        const domain::GatherOutcome gathered = domain::RunGather(site.db(), sink);
        std::printf("the day's gather: %lld records\n", gathered.records);
    }
    domain::SetStoreVariant(domain::StoreVariant::Report);
    ui::ScriptedPrompter prompter;
    ui::Prompter::install(&prompter);
    ui::ScriptedModalRunner runner;
    ui::ModalRunner::install(&runner);

    domain::Module().companyName = common::CompanyName(site.db());
    // The program's clock moves on as the window paints, so the progress of
    // the opening steps and of the query is painted step by step.
    FixedClock clock(Clock::current().now());
    ScopedClock useClock(clock);
    const bool english = argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("English");
    if (english)
        domain::Module().settings.languageName = QStringLiteral("English");
    common::ScopedLocalising localising;
    Tfrm_TxnLedger w;
    w.attachConnection(&site.db());
    common::LocaliseWindow(w);
    w.setWindowTitle(english ? QStringLiteral("Transaction Details") : QStringLiteral("消费明细"));
    w.setWindowState(Qt::WindowNoState);
    w.resize(1366, 768);
    testsupport::ProgressShot shot(w, *w.StatusProgress, clock, common::BusyRun::kPumpEveryMs);
    shot.arm(out + QStringLiteral("opening-progress.png"),
             [](const QString& text) { return text.endsWith(QStringLiteral(" 9/17")); });
    QElapsedTimer t;
    t.start();
    w.show(); // the opening steps run once the window is on the screen
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    std::printf("opening steps: %lld ms\n", static_cast<long long>(t.restart()));
    w.resize(1366, 768); // shown, the window was fitted to the offscreen screen
    QCoreApplication::processEvents();
    t.restart();
    w.TreeView1->expandToDepth(0);
    shot.arm(out + QStringLiteral("query-progress.png"),
             [](const QString& text) { return text == QString::fromUtf8(common::kRowsReadText).arg(2000); });
    w.doQuery();
    for (const QString& f : shot.written)
        std::printf("%s\n", qPrintable(f));
    std::printf("detail of the month: %lld ms, %d rows\n", static_cast<long long>(t.elapsed()), w.Rep.recordCount());
    testsupport::saveShot(w, out + QStringLiteral("detail-month.png"), false);

    // The person search: a name typed, Enter.
    const auto someone = site.db().query(QStringLiteral("select top 1 Name from empinfo where Gonghao = '1150'"));
    w.edtFind->setText(someone->value(0).toString());
    w.doFind();
    testsupport::saveShot(w, out + QStringLiteral("tree-search.png"), false);

    // The column chooser, as it opens.
    runner.then([&](QWidget& dialog) {
        testsupport::saveShot(dialog, out + QStringLiteral("column-chooser.png"), false);
        static_cast<QDialog&>(dialog).reject();
    });
    w.doChooseColumns();

    // An export of the month, read back.
    const QString xls = out + QStringLiteral("detail-month.xls");
    QFile::remove(xls);
    prompter.chooseFile(xls);
    w.doExport();
    const QJsonObject book = readWorkbook(xls, true);
    const QJsonObject sheet = book.value(QStringLiteral("sheets")).toArray().at(0).toObject();
    const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
    QWidget view;
    auto* layout = new QVBoxLayout(&view);
    layout->addWidget(new QLabel(QStringLiteral("%1 — %2 行 × %3 列（xlrd 读回的前 20 行）")
                                     .arg(QFileInfo(xls).fileName())
                                     .arg(sheet.value(QStringLiteral("nrows")).toInt())
                                     .arg(sheet.value(QStringLiteral("ncols")).toInt())));
    auto* table = new QTableWidget(std::min<int>(20, rows.size()), sheet.value(QStringLiteral("ncols")).toInt());
    for (int r = 0; r < table->rowCount(); ++r) {
        const QJsonArray cells = rows.at(r).toArray();
        for (int c = 0; c < cells.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(cells.at(c).toVariant().toString()));
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    view.resize(1366, 620);
    view.show();
    testsupport::saveShot(view, out + QStringLiteral("export-read-back.png"), false);

    // The five summaries of "汇总" over the month: three in the window's
    // grids, two in the results window.
    const auto summarise = [&](int kind) {
        w.ComboBox2->setCurrentIndex(kind);
        t.restart();
        w.btEdit->click();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        std::printf("%s: %lld ms, %s\n", qPrintable(w.ComboBox2->itemText(kind)), static_cast<long long>(t.elapsed()),
                    qPrintable(w.StatusBar2->text()));
    };
    w.TreeView1->setAllChecked(false);
    prompter.answer(ui::Answer::Yes); // persons deleted from empinfo: go on
    const char* mainShots[] = {"summary-person-meals.png", "summary-departments.png", "summary-person-balances.png"};
    for (int kind = 0; kind < 3; ++kind) {
        summarise(kind);
        if (kind == 0) {
            // The total row at the end of the list.
            w.DBGrid2->setCurrentCell(w.DBGrid2->gridModel()->rowCount() - 1, 0);
            ui::grabWindowToPng(w, out + QStringLiteral("summary-person-meals-end.png"));
            std::printf("%s\n", qPrintable(out + QStringLiteral("summary-person-meals-end.png")));
            w.DBGrid2->setCurrentCell(0, 0);
        }
        if (kind == 2) {
            w.DBGrid4->setCurrentCell(w.DBGrid4->gridModel()->rowCount() - 1, 0);
        }
        ui::grabWindowToPng(w, out + QString::fromLatin1(mainShots[kind]));
        std::printf("%s\n", qPrintable(out + QString::fromLatin1(mainShots[kind])));
    }
    // The person balance summary of last month, from its first rows: a remark
    // under "备注" would be an imbalance.
    {
        const QDate today = Clock::current().now().date();
        const QDate last(today.addMonths(-1).year(), today.addMonths(-1).month(), 1);
        w.setDateRange(last, last.addMonths(1).addDays(-1));
        summarise(2);
        w.DBGrid4->setCurrentCell(0, 0);
        ui::grabWindowToPng(w, out + QStringLiteral("summary-person-balances-last-month.png"));
        std::printf("%s\n", qPrintable(out + QStringLiteral("summary-person-balances-last-month.png")));
        int remarks = 0;
        for (int r = 0; r < w.DBGrid4->gridModel()->rowCount(); ++r)
            remarks += !w.RSHZ.valueAt(r, w.RSHZ.requireField(QStringLiteral("bak"))).toString().isEmpty();
        std::printf("person balances of %s: %d rows with a remark\n", qPrintable(last.toString(QStringLiteral("yyyy-MM"))),
                    remarks);
    }
    for (const auto& [kind, name] : {std::pair{3, "summary-daily-meals.png"}, std::pair{4, "summary-department-meals.png"}}) {
        // The results window at the size of the main window (the offscreen
        // screen is smaller than a maximised window would be).
        const QString path = out + QString::fromLatin1(name);
        runner.then([&](QWidget& results) {
            results.setWindowState(Qt::WindowNoState);
            results.resize(1366, 768);
            results.show();
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            ui::grabWindowToPng(results, path);
            std::printf("%s\n", qPrintable(path));
            // The chart beside the grid, and its print preview on the page after the table.
            auto& window = static_cast<common::TfrmRepEX&>(results);
            window.tabResults->setCurrentIndex(1);
            QString chartPath = path;
            chartPath.replace(QStringLiteral(".png"), QStringLiteral("-chart.png"));
            testsupport::saveShot(results, chartPath, false);
            runner.then([&](QWidget& preview) {
                auto& pw = static_cast<report::PreviewWindow&>(preview);
                pw.resize(1100, 800);
                pw.show();
                pw.lastPage();
                QString previewPath = path;
                previewPath.replace(QStringLiteral(".png"), QStringLiteral("-print.png"));
                testsupport::saveShot(pw, previewPath, false);
                pw.reject();
            });
            window.ToolButton7->click();
            static_cast<QDialog&>(results).reject();
        });
        summarise(kind);
    }

    // The meal-order summary and its chart of the meals per day.
    runner.then([&](QWidget& dialog) {
        auto& bc = static_cast<TfrmBccx&>(dialog);
        bc.show();
        testsupport::saveShot(bc, out + QStringLiteral("meal-orders.png"), false);
        bc.RzPageBc->setCurrentIndex(4);
        testsupport::saveShot(bc, out + QStringLiteral("meal-orders-chart.png"), false);
        runner.then([&](QWidget& preview) {
            auto& pw = static_cast<report::PreviewWindow&>(preview);
            pw.resize(1100, 800);
            pw.show();
            pw.lastPage();
            testsupport::saveShot(pw, out + QStringLiteral("meal-orders-print.png"), false);
            pw.reject();
        });
        bc.btnPrint->click();
        bc.reject();
    });
    w.doMealOrderSummary();

    // On a screen 800 pixels wide.
    w.SetViewMode(0);
    w.resize(800, 600);
    QCoreApplication::processEvents();
    testsupport::saveShot(w, out + QStringLiteral("narrow-800.png"), true);
    std::printf("minimum width: %d\n", w.minimumSizeHint().width());

    for (const auto& m : prompter.records())
        std::printf("message: %s: %s\n", qPrintable(m.title), qPrintable(m.text));
    ui::ModalRunner::install(nullptr);
    ui::Prompter::install(nullptr);
    return 0;
}
