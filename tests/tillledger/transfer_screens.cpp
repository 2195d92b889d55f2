// Renders the transfer records window on a site's database to PNG files, as
// a user would see it: the condition dialog, the records of the last three
// months, the statistics by department and by canteen.
//
//   transfer_screens SITE_FOLDER OUTPUT_FOLDER
//
// The site's Config.ini and database are used as they are (a demo site).

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <cstdio>

#include "common/entry.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/core/host_environment.h"
#include "platform/db/connection.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "screens_site.h"
#include "shots.h"
#include "tillledger/transfer_window.h"

using namespace canteen;

namespace {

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
    const QString out = testsupport::shotFolder(argc, argv, 2, "transfer_screens SITE_FOLDER OUTPUT_FOLDER");
    if (out.isEmpty())
        return 1;
    auto con = testsupport::openScreensSite(argv[1]);
    ui::HeadlessPrompter prompter;
    ui::Prompter::install(&prompter);
    ui::ScriptedModalRunner runner;
    ui::ModalRunner::install(&runner);

    TfrmCZDJ w;
    w.setConnection(con.get());
    w.resize(1360, 760);
    w.show(); // opening steps, once on the screen
    settle();
    // The first division opened down to its staff.
    if (QTreeWidgetItem* root = w.TreeView1->root(); root && root->childCount() > 1) {
        for (QTreeWidgetItem* n = root->child(1); n; n = n->childCount() ? n->child(0) : nullptr)
            n->setExpanded(true);
    }
    settle();

    const QDate today = Clock::current().now().date();
    const QDate from = QDate(today.year(), today.month(), 1).addMonths(-2);
    runner.then([&](QWidget& window) {
        auto& dialog = dynamic_cast<TfrmQuery2&>(window);
        dialog.chkDjrq->setChecked(true);
        dialog.dtpDjrq1->setDate(from);
        dialog.dtpDjrq2->setDate(today);
        settle();
        ui::grabWindowToPng(dialog, out + QStringLiteral("transfer-condition-dialog.png"));
        std::printf("%s\n", qPrintable(out + QStringLiteral("transfer-condition-dialog.png")));
        dialog.btnOK->click();
    });
    w.btnQuery->click();
    settle();
    ui::grabWindowToPng(w, out + QStringLiteral("transfer-records.png"));
    std::printf("%s\n  %s\n  %s\n", qPrintable(out + QStringLiteral("transfer-records.png")),
                qPrintable(w.frmQuery2->DialogCondition), qPrintable(w.lblRecCount->text()));

    const auto confirm = [](QWidget& window) { dynamic_cast<TfrmQuery2&>(window).btnOK->click(); };
    runner.then(confirm);
    w.btnBmtj->click();
    settle();
    ui::grabWindowToPng(w, out + QStringLiteral("transfer-department-statistics.png"));
    std::printf("%s\n  %s\n", qPrintable(out + QStringLiteral("transfer-department-statistics.png")),
                qPrintable(w.lblRecCount->text()));

    runner.then(confirm);
    w.btnSttj->click();
    settle();
    ui::grabWindowToPng(w, out + QStringLiteral("transfer-canteen-statistics.png"));
    std::printf("%s\n  %s\n", qPrintable(out + QStringLiteral("transfer-canteen-statistics.png")),
                qPrintable(w.lblRecCount->text()));

    for (const QString& p : runner.problems())
        std::fprintf(stderr, "problem: %s\n", qPrintable(p));
    ui::ModalRunner::install(nullptr);
    ui::Prompter::install(nullptr);
    return 0;
}
