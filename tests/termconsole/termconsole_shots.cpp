// Renders the TermConsole settings windows on a demo database to PNG files,
// with "English" after the folder in English:
//   termconsole_shots <folder> [English]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <functional>

#include "common/localise.h"
#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "schema/schema.h"
#include "termconsole/crform/record_panel.h"
#include "termconsole/main_window.h"
#include "termconsole/orgs/console_window.h"
#include "termconsole/orgs/orgs_window.h"
#include "termconsole/registry/registry_window.h"
#include "termconsole/settings/card_class_page.h"
#include "termconsole/settings/location_page.h"
#include "termconsole/settings/meal_order_page.h"
#include "termconsole/settings/meal_page.h"
#include "termconsole/settings/other_page.h"
#include "termconsole/settings/set_meal_page.h"
#include "termconsole/settings/settings_window.h"
#include "termconsole/terminal_actions.h"
#include "test_site.h"

using namespace canteen;
using namespace canteen::termconsole;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont f = QApplication::font();
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), f.family()});
    QApplication::setFont(f);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    const bool english = argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("English");
    if (english)
        domain::Module().settings.languageName = QStringLiteral("English");
    // What the module's runner does before it shows a window.
    auto localise = [](QWidget& w) { common::LocaliseWindow(w); };

    testsupport::TestSite site;
    schema::fillDemoData(site.db(), 1, QDate(2026, 12, 30));
    // As the demo site has them.
    site.setConfig(QStringLiteral("app_para"), QStringLiteral("sbcsdm"), QStringLiteral("2"));
    site.setConfig(QStringLiteral("cy_para"), QStringLiteral("FKJ_JH"), QStringLiteral("65021"));
    site.setConfig(QStringLiteral("cy_para"), QStringLiteral("PRINT_TITLE"), QStringLiteral("第一食堂 欢迎光临"));
    site.setConfig(QStringLiteral("cy_para"), QStringLiteral("PRINT_END"), QStringLiteral("谢谢惠顾，请妥善保管餐卡"));
    ui::HeadlessPrompter prompter;
    ui::ScopedPrompter prompterGuard(prompter);

    auto shoot = [&](QWidget& w, const QString& name) {
        w.show();
        QApplication::processEvents();
        ui::grabWindowToPng(w, out + QLatin1Char('/') + name + QStringLiteral(".png"));
        w.hide();
    };

    {
        // An initialisation waiting for a terminal another run holds.
        TerminalWaitWindow waiting(nullptr); // its lines are the run's, in Chinese here
        waiting.show({QStringLiteral("D001[127.0.0.11]正被其他程序使用，等待其完成（最多120秒）……"),
                      QStringLiteral("占用者：canteen-svc（进程 4711，自 2027-01-04 09:30:00 起）")});
        QApplication::processEvents();
        ui::grabWindowToPng(*waiting.dialog(), out + QStringLiteral("/terminal-wait.png"));
    }
    {
        // The administration window with the demo site's terminals.
        domain::SetDbKind(1);
        Tfrm_TermConsole main;
        main.attachConnection(&site.db());
        localise(main);
        main.setWindowTitle(english ? QStringLiteral("Terminal administration")
                                    : QStringLiteral("设备管理")); // the host's caption
        shoot(main, QStringLiteral("main-window"));
        domain::SetDbKind(0);
    }
    {
        TfrmZdSet registry;
        registry.attachConnection(&site.db());
        localise(registry);
        registry.openQuery();
        shoot(registry, QStringLiteral("registry-list"));
        registry.QY.moveTo(1);
        registry.Panel->editRow();
        shoot(registry, QStringLiteral("registry-detail"));
        registry.Panel->cancelRow();
    }
    {
        Tfrm_Cy_SetParam settings;
        settings.attachConnection(&site.db());
        localise(settings);
        settings.load();
        settings.basePage->toggleCardTest();
        for (int page = 0; page < settings.PSet->count(); ++page) {
            settings.PSet->setCurrentIndex(page);
            if (page == kCardClassPage)
                settings.cardClassPage->tvClass->setCurrentItem(settings.cardClassPage->tvClass->topLevelItem(0));
            shoot(settings, QStringLiteral("settings-%1").arg(page));
        }
    }
    {
        // A site whose security password is not set yet, a password being typed.
        site.db().execute(QStringLiteral("update cyParam set ParaValue = '' where ParaName = 'SYSMM'"));
        Tfrm_Cy_SetParam settings;
        settings.attachConnection(&site.db());
        localise(settings);
        settings.load();
        settings.basePage->edtPwd1->setText(QStringLiteral("135790"));
        settings.basePage->edtPwd2->setText(QStringLiteral("1357"));
        shoot(settings, QStringLiteral("settings-0-password"));
    }
    // The window with the message box it shows while `action` runs, the box
    // drawn over the middle of the window as the user sees them.
    auto shootWithBox = [&](QWidget& w, const std::function<void()>& action, const QString& name) {
        ui::QtPrompter qtPrompter;
        ui::ScopedPrompter qtGuard(qtPrompter);
        const QString windowPng = out + QStringLiteral("/.window.png");
        const QString boxPng = out + QStringLiteral("/.box.png");
        bool boxSeen = false;
        QTimer::singleShot(300, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box == &w)
                return;
            boxSeen = true;
            ui::grabWindowToPng(w, windowPng);
            ui::grabWindowToPng(*box, boxPng);
            box->close();
        });
        action();
        if (!boxSeen) {
            std::fprintf(stderr, "no message box for %s\n", qPrintable(name));
            return;
        }
        QImage image(windowPng);
        const QImage boxImage(boxPng);
        QPainter painter(&image);
        painter.drawImage((image.width() - boxImage.width()) / 2, (image.height() - boxImage.height()) / 2, boxImage);
        painter.end();
        image.save(out + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
        QFile::remove(windowPng);
        QFile::remove(boxPng);
        w.hide();
    };
    {
        // Six wide characters typed as the security password: refused.
        site.db().execute(QStringLiteral("update cyParam set ParaValue = '' where ParaName = 'SYSMM'"));
        Tfrm_Cy_SetParam settings;
        settings.attachConnection(&site.db());
        localise(settings);
        settings.load();
        settings.show();
        QApplication::processEvents();
        settings.basePage->edtPwd1->setText(QStringLiteral("密码密码密码"));
        settings.basePage->edtPwd2->setText(QStringLiteral("密码密码密码"));
        shootWithBox(
            settings, [&] { settings.basePage->saveSecurityPassword(); }, QStringLiteral("settings-0-password-refused"));
    }
    {
        // A site where an older version stored that password: told on opening.
        site.db().execute(QStringLiteral("update cyParam set ParaValue = ? where ParaName = 'SYSMM'"),
                          {QString::fromLatin1(QStringLiteral("密码密码密码").toUtf8().toBase64())});
        Tfrm_Cy_SetParam settings;
        settings.attachConnection(&site.db());
        localise(settings);
        shootWithBox(
            settings,
            [&] {
                settings.show();
                QApplication::processEvents();
            },
            QStringLiteral("settings-0-password-unusable"));
        settings.show();
        QApplication::processEvents();
        shoot(settings, QStringLiteral("settings-0-password-unusable-after"));
    }
    {
        TfrmSeJG orgs;
        orgs.attachConnection(&site.db());
        localise(orgs);
        orgs.openQuery();
        shoot(orgs, QStringLiteral("organisations"));
    }
    {
        TFsql console;
        console.attachConnection(&site.db());
        localise(console);
        console.setWindowState(Qt::WindowNoState);
        console.resize(1000, 600);
        console.loadTables();
        console.openTable(QStringLiteral("cyDevice"));
        // The demo site keeps the shipped administrator code: the notice shows.
        shoot(console, QStringLiteral("console"));
    }
    {
        // A statement that runs long, drawn while it runs (the window handles
        // its events inside it), then stopped with the stop button.
        site.db().execute(QStringLiteral("create table n (i int)"));
        site.db().execute(QStringLiteral("insert into n values (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)"));
        site.db().execute(QStringLiteral("insert into n select a.i from n a, n b"));
        TFsql console;
        console.attachConnection(&site.db());
        localise(console);
        console.setWindowState(Qt::WindowNoState);
        console.resize(1000, 600);
        console.show();
        console.loadTables();
        console.Memo1->setPlainText(QStringLiteral("select count(*) from n a, n b, n c, n d, n e"));
        QTimer::singleShot(200, &console, [&] {
            ui::grabWindowToPng(console, out + QStringLiteral("/console-running.png"));
            console.btnStop->click();
        });
        console.runText();
        shoot(console, QStringLiteral("console-stopped"));
    }
    return 0;
}
