// canteen-host: opens a site, logs an operator in and runs the modules.
//
//   canteen-host --site DIR
//   canteen-host --site DIR --set-password WORKNUMBER [--authorize ADMIN]
//       The new password is the first line of standard input. Once the site
//       has any password, the second line must be the operator's current
//       password, or (with --authorize) the password of an administrator.
//   canteen-host --site DIR --set-admin-code [--authorize ADMIN]
//       The site's administrator code, kept as a salted hash in the
//       database. The new code is the first line of standard input; the
//       second is the code in force (the shipped one until the site sets
//       its own) or, with --authorize, the password of an administrator.
//   canteen-host --new-site DIR
//       A new site in DIR (a new or empty folder): Config.ini, the language
//       files, report templates, driver folder and a new database. The
//       first administrator's password is the first line of standard input,
//       the terminals' security password (six characters) the second.
//   canteen-host --site DIR --module 702|732|733 --operator WORKNUMBER --screenshot FILE.png [--click NAMES]
//   canteen-host --list-plugins
//       Loads the three plug-ins as the host finds them (an installation's
//       plug-in folder, else beside the program) and lists them.
//
// --click: buttons of the main window (object names, comma-separated) that
// are clicked in order before it is rendered; the other windows it then
// shows (a progress dialog) are rendered too, as FILE-<object name>.png.
//
// The scripted form checks the operator's password too; it is read from the
// environment variable CANTEEN_PASSWORD, or from standard input.
#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <iostream>

#include "common/localise.h"
#include "domain/site/admin_code.h"
#include "domain/site/config.h"
#include "domain/site/site.h"
#include "domain/site/site_config.h"
#include "host/host_window.h"
#include "host/login.h"
#include "host/module_loader.h"
#include "host/new_site.h"
#include "host/passwords.h"
#include "platform/core/command_line.h"
#include "platform/core/console_input.h"
#include "platform/core/site_log.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"

using namespace canteen::host;
using canteen::domain::Site;

namespace {

QString readLineFromStdin()
{
    static QTextStream in(stdin); // one stream: a second one would miss what the first read ahead
    return in.readLine();
}

// A secret from standard input: on a terminal it is asked for (on standard
// error), typed without echo and, with `confirm`, typed twice; nullopt when
// the two differ.
std::optional<QString> readSecretFromStdin(const QString& prompt, bool confirm = false)
{
    if (!canteen::stdinIsTerminal())
        return readLineFromStdin();
    canteen::EchoOff echoOff;
    std::cerr << prompt.toStdString() << ": " << std::flush;
    const QString first = readLineFromStdin();
    if (!confirm)
        return first;
    std::cerr << prompt.toStdString() << " (again): " << std::flush;
    if (readLineFromStdin() != first)
        return std::nullopt;
    return first;
}

int fail(const QString& text)
{
    std::cerr << "canteen-host: " << text.toStdString() << std::endl;
    return 2;
}

// Logs the operator in: password checked, person found, operator record written.
std::optional<Operator> loginAs(canteen::db::Connection& con, const Site& site, const QString& number, const QString& password)
{
    PasswordStore store(con);
    if (!store.verify(number, password))
        return std::nullopt;
    auto op = findOperator(con, number);
    if (op && !completeLogin(con, site.configPath(), *op))
        return std::nullopt;
    return op;
}

} // namespace

// True when the command line asks for a mode that shows no window to a user.
bool scriptedMode(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--set-password") || a.startsWith("--new-site") || a.startsWith("--set-admin-code") ||
            a.startsWith("--screenshot") || a.startsWith("--list-plugins"))
            return true;
    }
    return false;
}

int main(int argc, char** argv)
{
    canteen::InstallQuietMessageHandler();
    if ((scriptedMode(argc, argv) || canteen::AsksForHelpOrVersion(argc, argv)) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("canteen-host"));
    QApplication::setApplicationVersion(canteen::ProjectVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Canteen suite host\n"
                       "Exit status: 0 done; 1 the login was cancelled, a --click button does not exist, "
                       "or a plug-in of --list-plugins could not be loaded; "
                       "2 wrong arguments, or the site, its Config.ini or its database could not be used, "
                       "or a refused --new-site, --set-password, --set-admin-code or login; "
                       "3 --module rendered no window."));
    const canteen::StandardOptions standard = canteen::AddStandardOptions(parser);
    const QCommandLineOption siteOpt(QStringLiteral("site"), QStringLiteral("Site folder."), QStringLiteral("DIR"));
    const QCommandLineOption setPwOpt(QStringLiteral("set-password"), QStringLiteral("Set an operator's password."),
                                      QStringLiteral("WORKNUMBER"));
    const QCommandLineOption authorizeOpt(
        QStringLiteral("authorize"),
        QStringLiteral("Administrator who allows --set-password or --set-admin-code (password on the second line)."),
        QStringLiteral("WORKNUMBER"));
    const QCommandLineOption moduleOpt(QStringLiteral("module"), QStringLiteral("Module to open (702, 732, 733)."),
                                       QStringLiteral("CODE"));
    const QCommandLineOption operatorOpt(QStringLiteral("operator"), QStringLiteral("Operator's work number."),
                                         QStringLiteral("WORKNUMBER"));
    const QCommandLineOption shotOpt(QStringLiteral("screenshot"), QStringLiteral("Render the module's window to a PNG."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption adminCodeOpt(
        QStringLiteral("set-admin-code"),
        QStringLiteral("Set the site's administrator code (new code, then the current code or --authorize's password)."));
    const QCommandLineOption clickOpt(QStringLiteral("click"),
                                      QStringLiteral("Buttons to click before the window is rendered (object names)."),
                                      QStringLiteral("NAMES"));
    const QCommandLineOption newSiteOpt(QStringLiteral("new-site"),
                                        QStringLiteral("Make a new site in DIR (the administrator's password, then the "
                                                       "terminals' six-character security password, on standard input)."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption listPluginsOpt(
        QStringLiteral("list-plugins"), QStringLiteral("Load each module's plug-in and list it: code, library, caption, path."));
    parser.addOptions(
        {siteOpt, newSiteOpt, setPwOpt, authorizeOpt, adminCodeOpt, moduleOpt, operatorOpt, shotOpt, clickOpt, listPluginsOpt});
    parser.process(app);
    canteen::ShowHelpIfAsked(parser, standard);

    if (parser.isSet(listPluginsOpt)) {
        bool allLoaded = true;
        for (const ModuleInfo& module : modules()) {
            try {
                moduleEntry(module);
                std::cout << module.code.toStdString() << ' ' << module.library.toStdString() << ' '
                          << module.caption.toStdString() << ' ' << pluginPath(module).toStdString() << std::endl;
            } catch (const std::exception& e) {
                std::cerr << "canteen-host: " << module.code.toStdString() << ' ' << e.what() << std::endl;
                allLoaded = false;
            }
        }
        return allLoaded ? 0 : 1;
    }

    if (parser.isSet(newSiteOpt)) {
        if (parser.isSet(siteOpt))
            return fail(QStringLiteral("give --new-site DIR or --site DIR, not both"));
        const auto adminPassword =
            readSecretFromStdin(QStringLiteral("password of the administrator %1").arg(QLatin1String(kFirstAdministrator)), true);
        if (!adminPassword)
            return fail(QStringLiteral("site not made: the two passwords differ"));
        const auto securityPassword =
            readSecretFromStdin(QStringLiteral("security password of the terminals (6 characters)"), true);
        if (!securityPassword)
            return fail(QStringLiteral("site not made: the two security passwords differ"));
        const QString dir = parser.value(newSiteOpt);
        const QString refusal = CreateSite(dir, SiteTemplateFolder(), SiteDriverFolder(), *adminPassword, *securityPassword);
        if (!refusal.isEmpty())
            return fail(QStringLiteral("site not made: ") + refusal);
        if (canteen::SiteLog::install(dir, QStringLiteral("canteen-host")))
            qCInfo(canteen::lcHost).noquote() << QStringLiteral("site made in %1").arg(QDir(dir).absolutePath());
        std::cout << "site: " << QDir(dir).absolutePath().toStdString() << "\n"
                  << "operator: " << kFirstAdministrator << "\n"
                  << "open it with: canteen-host --site " << QDir(dir).absolutePath().toStdString() << std::endl;
        return 0;
    }

    if (!parser.isSet(siteOpt))
        return fail(QStringLiteral("--site DIR is required"));

    try {
        Site site(parser.value(siteOpt));
        site.makeHostFolder();
        canteen::SiteLog::install(site.folder(), QStringLiteral("canteen-host"));
        // A site whose Config.ini the modules would refuse is refused here, naming the key.
        const QStringList problems = canteen::domain::SiteConfigProblems(site.folder());
        if (!problems.isEmpty()) {
            if (!scriptedMode(argc, argv) && !parser.isSet(moduleOpt))
                canteen::ui::Prompter::current().error(QString::fromLatin1(canteen::domain::kConfigErrorTitle),
                                                       problems.join(QLatin1Char('\n')));
            return fail(problems.join(QStringLiteral("\ncanteen-host: ")));
        }
        canteen::domain::LoadSiteSettings(site.configPath());
        // The host's own windows and the modules' captions in the site's language.
        QString language;
        if (canteen::domain::ReadConfigValue(site.configPath(), QStringLiteral("Config"), QStringLiteral("Language"), language)) {
            canteen::domain::Module().settings.languageName = canteen::domain::LanguageName(language);
            canteen::common::InstallQtTranslations(canteen::domain::Module().settings.languageName);
        }

        auto con = site.connect();

        if (parser.isSet(adminCodeOpt)) {
            const QString code = *readSecretFromStdin(QStringLiteral("new administrator code"));
            const QString authorizing =
                *readSecretFromStdin(QStringLiteral("administrator code in force (or the --authorize password)"));
            QString refusal = adminCodeChangeRefusal(*con, parser.value(authorizeOpt), authorizing);
            if (refusal.isEmpty())
                refusal = canteen::domain::AdminCodeRefusal(*con, code);
            if (!refusal.isEmpty())
                return fail(QStringLiteral("administrator code not changed: ") + refusal);
            canteen::domain::SetAdminCode(*con, code, parser.value(authorizeOpt).trimmed());
            qCInfo(canteen::lcHost).noquote() << QStringLiteral("administrator code changed");
            std::cout << "administrator code set" << std::endl;
            return 0;
        }

        if (parser.isSet(setPwOpt)) {
            const QString number = parser.value(setPwOpt).trimmed();
            if (!findOperator(*con, number))
                return fail(QStringLiteral("no person with work number %1").arg(number));
            const QString password = *readSecretFromStdin(QStringLiteral("new password"));
            if (password.isEmpty())
                return fail(QStringLiteral("empty password"));
            // The second line is read only when it is needed.
            const QString authorizing =
                PasswordStore(*con).anyPassword()
                    ? *readSecretFromStdin(QStringLiteral("current password (or the --authorize password)"))
                    : QString();
            const QString refusal = passwordChangeRefusal(*con, number, parser.value(authorizeOpt), authorizing);
            if (!refusal.isEmpty())
                return fail(QStringLiteral("password not changed: ") + refusal);
            PasswordStore(*con).setPassword(number, password);
            qCInfo(canteen::lcHost).noquote() << QStringLiteral("password set for %1").arg(number);
            std::cout << "password set for " << number.toStdString() << std::endl;
            return 0;
        }

        if (parser.isSet(moduleOpt)) {
            const ModuleInfo* module = findModule(parser.value(moduleOpt));
            if (!module)
                return fail(QStringLiteral("unknown module %1").arg(parser.value(moduleOpt)));
            if (!parser.isSet(operatorOpt))
                return fail(QStringLiteral("--operator is required with --module"));
            QString password = qEnvironmentVariable("CANTEEN_PASSWORD");
            if (password.isEmpty())
                password = *readSecretFromStdin(QStringLiteral("password"));
            const auto op = loginAs(*con, site, parser.value(operatorOpt).trimmed(), password);
            if (!op) {
                qCWarning(canteen::lcHost).noquote() << QStringLiteral("login refused for %1").arg(parser.value(operatorOpt));
                return fail(QStringLiteral("login refused for %1").arg(parser.value(operatorOpt)));
            }
            canteen::ui::HeadlessPrompter prompter;
            canteen::ui::HeadlessModalRunner runner(parser.value(shotOpt));
            QStringList extraShots;
            bool missingButton = false;
            if (parser.isSet(clickOpt)) {
                const QStringList names = parser.value(clickOpt).split(QLatin1Char(','), Qt::SkipEmptyParts);
                const QFileInfo shot(parser.value(shotOpt));
                runner.setBeforeGrab([&, names, shot](QWidget& window) {
                    for (const QString& name : names) {
                        auto* button = window.findChild<QAbstractButton*>(name.trimmed());
                        if (!button) {
                            std::cerr << "canteen-host: --click: the window has no button " << name.trimmed().toStdString()
                                      << std::endl;
                            missingButton = true;
                            continue;
                        }
                        button->click();
                    }
                    if (shot.fileName().isEmpty())
                        return;
                    for (QWidget* other : QApplication::topLevelWidgets()) {
                        if (other == &window || !other->isVisible() || other->objectName().isEmpty())
                            continue;
                        const QString path = shot.dir().filePath(shot.completeBaseName() + QLatin1Char('-') +
                                                                 other->objectName() + QStringLiteral(".png"));
                        if (canteen::ui::grabWindowToPng(*other, path))
                            extraShots << path;
                    }
                });
            }
            canteen::ui::Prompter::install(&prompter);
            canteen::ui::ModalRunner::install(&runner);
            runModule(*module, app, *con, op->workNumber);
            canteen::ui::ModalRunner::install(nullptr);
            canteen::ui::Prompter::install(nullptr);
            for (const QString& f : extraShots + runner.written())
                std::cout << "window: " << f.toStdString() << std::endl;
            if (missingButton)
                return 1;
            return runner.written().isEmpty() ? 3 : 0;
        }

        LoginDialog login(*con);
        if (canteen::ui::ModalRunner::current().run(login) != QDialog::Accepted || !login.loggedIn())
            return 1;
        if (!completeLogin(*con, site.configPath(), *login.loggedIn()))
            return fail(QStringLiteral("cannot write %1").arg(site.configPath()));
        HostWindow window(app, *con, *login.loggedIn());
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
