// canteen-svc --site DIR [--rounds N]
//
// The background gathering service of a site: gathers the active terminals
// on the schedule of Config.ini [Service] (GatherSeconds), keeps each
// terminal's DevState and IsBusy, consolidates the transaction table after
// each round, steps aside while a terminal operation raises PauseSvr, makes
// the daily backup of the embedded database (BackupTime, BackupKeep,
// BackupFolder) and prints a line per round and terminal on standard
// output (with its time) and in the site's log (DIR/log/canteen.log). Stops at the next terminal on SIGTERM (or SIGINT), after the
// terminal in hand is gathered and merged. One service runs per site.
//
// Exit statuses: 0 stopped on request (or after --rounds N); 2 wrong
// arguments, or the site, its settings or its database could not be used;
// 3 another service runs on the site.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <exception>

#include "domain/site/config.h"
#include "domain/site/site.h"
#include "domain/site/site_config.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/terminal_run.h"
#include "platform/core/clock.h"
#include "platform/core/command_line.h"
#include "platform/core/owner_lock.h"
#include "platform/core/site_log.h"
#include "platform/core/stop_request.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "tools/svc/gathering_service.h"
#include "tools/svc/service_settings.h"

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// Standard error, its lines also in the site's log.
QTextStream& err()
{
    static canteen::SiteLogTee device(stderr, canteen::lcService, true);
    static QTextStream s(&device);
    return s;
}

constexpr int kExitUsage = 2;
constexpr int kExitRunning = 3;

QString description()
{
    return QStringLiteral("The background gathering service of a canteen site.\n"
                          "\n"
                          "Gathers the site's active terminals every GatherSeconds (Config.ini [Service], default 300),\n"
                          "keeps each terminal's state (DevState, IsBusy) for the terminal window, consolidates the\n"
                          "transaction table after each round, waits while a terminal operation raises PauseSvr, and\n"
                          "makes a daily backup of the embedded database from BackupTime (default 02:00; empty: none)\n"
                          "into BackupFolder (default backup/), keeping the newest BackupKeep (default 7).\n"
                          "A line per round and terminal goes to standard output. SIGTERM stops it once the terminal\n"
                          "in hand is gathered and merged.\n"
                          "\n"
                          "Exit status:\n"
                          "  0  stopped on request, or after --rounds N\n"
                          "  2  wrong arguments, or the site, its settings or its database could not be used\n"
                          "  3  another service runs on the site");
}

} // namespace

int main(int argc, char** argv)
{
    canteen::InstallQuietMessageHandler();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("canteen-svc"));
    QCoreApplication::setApplicationVersion(canteen::ProjectVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const canteen::StandardOptions standard = canteen::AddStandardOptions(parser);
    const QCommandLineOption siteOpt(QStringLiteral("site"), QStringLiteral("Site folder."), QStringLiteral("DIR"));
    const QCommandLineOption roundsOpt(QStringLiteral("rounds"),
                                       QStringLiteral("Stop after N rounds (default: run until stopped)."), QStringLiteral("N"));
    parser.addOptions({siteOpt, roundsOpt});
    if (!parser.parse(app.arguments())) {
        err() << "canteen-svc: " << parser.errorText() << Qt::endl;
        return kExitUsage;
    }
    if (canteen::AnswerHelpOrVersion(parser, standard))
        return 0;
    int rounds = 0;
    if (parser.isSet(roundsOpt)) {
        bool ok = false;
        rounds = parser.value(roundsOpt).toInt(&ok);
        if (!ok || rounds <= 0) {
            err() << "canteen-svc: --rounds takes a whole number above 0" << Qt::endl;
            return kExitUsage;
        }
    }
    if (parser.value(siteOpt).isEmpty() || !parser.positionalArguments().isEmpty()) {
        err() << "usage: canteen-svc --site DIR [--rounds N]" << Qt::endl << "       canteen-svc --help | --version" << Qt::endl;
        return kExitUsage;
    }
    canteen::InstallStopRequest();
    canteen::domain::SetTerminalWorkName(QStringLiteral("canteen-svc"));
    canteen::domain::SetBridgeNotice([](const QString& text) { err() << text << Qt::endl; });
    try {
        canteen::domain::Site site(parser.value(siteOpt));
        site.makeHostFolder();
        canteen::SiteLog::install(site.folder(), QStringLiteral("canteen-svc"));
        QStringList problems = canteen::domain::SiteConfigProblems(site.folder());
        const canteen::svc::ServiceSettings settings = canteen::svc::ReadServiceSettings(site.folder(), &problems);
        for (const QString& problem : problems)
            err() << "canteen-svc: " << problem << Qt::endl;
        if (!problems.isEmpty())
            return kExitUsage;
        // One service per site: a second would gather the same terminals
        // in the other's rhythm and only meet its locks.
        canteen::OwnerLock self;
        const QString lockName = QStringLiteral("service.lock");
        const QByteArray note = QStringLiteral("canteen-svc\n%1\n").arg(canteen::OwnerLock::processId()).toUtf8();
        const canteen::OwnerLock::Result taken = self.tryTake(canteen::domain::TerminalLockFolder(), lockName, note);
        if (taken == canteen::OwnerLock::Result::Busy) {
            err() << "canteen-svc: another service runs on this site: "
                  << QString::fromUtf8(canteen::OwnerLock::readNote(canteen::domain::TerminalLockFolder(), lockName)).simplified()
                  << Qt::endl;
            return kExitRunning;
        }
        if (taken == canteen::OwnerLock::Result::Failed) {
            err() << "canteen-svc: " << self.error() << Qt::endl;
            return kExitUsage;
        }
        auto con = site.connect();
        con->setWorkName(QStringLiteral("canteen-svc"));
        canteen::domain::LoadSettings(false);
        // Each line of the rounds on standard output (the journal) with its
        // time, and in the site's log.
        const auto log = [](const QString& line) {
            out() << canteen::Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) << line << Qt::endl;
            qCInfo(canteen::lcService).noquote() << line;
        };
        canteen::svc::GatheringService service(*con, settings, log);
        log(QStringLiteral("canteen-svc on %1: a round every %2 s; ").arg(site.folder()).arg(settings.gatherSeconds) +
            (settings.dailyBackup ? QStringLiteral("daily backup from %1 into %2, %3 kept")
                                        .arg(settings.backupTime.toString(QStringLiteral("HH:mm")), settings.backupFolder)
                                        .arg(settings.backupKeep)
                                  : QStringLiteral("no daily backup")));
        service.run(rounds);
        return 0;
    } catch (const canteen::db::DbError& e) {
        err() << "canteen-svc: " << e.message() << Qt::endl;
    } catch (const std::exception& e) {
        err() << "canteen-svc: " << QString::fromUtf8(e.what()) << Qt::endl;
    }
    return kExitUsage;
}
