// canteen-job --site DIR gather|time|blacklist|params [--jh N] [--operator TEXT] [--wait SECONDS]
// canteen-job --site DIR consolidate
//
// gather: gathers the records of every active consumption terminal of the
// site (or of the one with machine number N) into the site's database,
// through the terminal drivers in DIR/CY, and prints the result lines one a
// line. Exit statuses below.
//
// time: sets the clock of every active consumption terminal (or of the one
// with machine number N) to this computer's time. blacklist: brings the
// terminals' blacklists up to date with the lost and closed cards. Result
// lines and exit status as for gather.
//
// params: sends the canteen settings (periods, meal-order windows, card
// classes, discounts, the key and the security password) and the time to
// every terminal (or the one with machine number N). Result lines and exit
// status as for gather; also 1 when a refused step stopped the run or the
// settings' tables were refused (the reason on standard error). Its log
// rows name "同步设备参数" unless --operator says otherwise.
//
// Exit statuses of the terminal runs: 0 every terminal done; 1 a terminal
// failed or could not be reached; 2 wrong arguments, site or database
// error; 3 no terminal selected (or refused, below); 4 a terminal was in
// use by another run until the wait ended and was skipped (nothing else
// failed); 5 the database or its disk is full (the gather stopped there);
// 6 a terminal holds more records than one gather takes (65535). The
// reason of each failed terminal is on standard error. A terminal in use by
// another program (the window, another job) is waited for, 120 seconds
// unless --wait SECONDS says otherwise (0: skip it at once); the wait and
// the other program (name, process id, since when) are on standard output.
//
// With --jh N a run refuses, on standard error and with exit status 3, what
// the administration window refuses for one terminal: a machine number no
// terminal has, the card issuer or another terminal the program does not
// talk to (time, gather, blacklist), the card issuer (params).
//
// consolidate: builds the transaction table from the gathered records and
// the card, recharge, subsidy and closing tables, printing per step the
// rows it added or changed. Exit status 1 when a step failed (the step and
// the server's message are printed).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <optional>

#include "domain/ledger/consolidation.h"
#include "domain/ledger/record_store.h"
#include "domain/site/config.h"
#include "domain/site/site.h"
#include "domain/site/site_config.h"
#include "domain/terminals/blacklist.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/gathering.h"
#include "domain/terminals/param_sync.h"
#include "domain/terminals/terminal_run.h"
#include "domain/terminals/time_sync.h"
#include "platform/core/command_line.h"
#include "platform/core/site_log.h"
#include "platform/db/error.h"
#include "tools/job/job_streams.h"
#include "tools/job/report_command.h"

namespace {

using canteen::job::err;
using canteen::job::out;

// Result lines go to standard output as they come.
class LineSink : public canteen::domain::GatherSink {
public:
    void beginRun(const QString&, const QString&) override {}
    void addLine(const QString& line) override { out() << line << Qt::endl; }
    void setOperationText(const QString&) override {}
    void waitingForDatabase(const QString& text) override { out() << text << Qt::endl; }
    void waitingForTerminal(const QString&, const QStringList& lines) override
    {
        for (const QString& line : lines)
            out() << line << Qt::endl;
    }
    // A terminal's reason for failing goes to standard error, where a
    // scheduler looks for what went wrong.
    void failureReason(const QString& terminal, const QString& reason) override
    {
        err() << terminal << QStringLiteral("原因：") << reason << Qt::endl;
    }
    void endRun() override {}
};

// Exit statuses of the terminal runs, besides 0 (every terminal done), 2
// (arguments, site or database) and 3 (nothing to do).
constexpr int kExitTerminalFailed = 1; // a terminal failed or could not be reached
constexpr int kExitTerminalBusy = 4;   // a terminal in use by another run was skipped (nothing failed)
constexpr int kExitStorageFull = 5;    // the database is full: the gather stopped
constexpr int kExitTooManyRecords = 6; // a terminal holds more records than one gather takes

// The help text's description: the commands and the exit statuses.
QString description()
{
    return QStringLiteral("Scheduled jobs on a canteen site.\n"
                          "\n"
                          "Commands:\n"
                          "  gather       gather the records of the active consumption terminals (or of --jh N)\n"
                          "  time         set the terminals' clocks to this computer's time\n"
                          "  blacklist    bring the terminals' blacklists up to date\n"
                          "  params       send the canteen settings and the time to the terminals\n"
                          "  consolidate  build the transaction table from the gathered records\n"
                          "  report NAME  a report of the ledger windows to .xls, .xlsx or PDF (report --help, report --list)\n"
                          "\n"
                          "Exit status of gather, time, blacklist and params:\n"
                          "  0  every terminal done\n"
                          "  1  a terminal failed or could not be reached (the reason on standard error)\n"
                          "  2  wrong arguments, or the site or its database could not be used\n"
                          "  3  no terminal selected, or the one named by --jh refused (reason on standard error)\n"
                          "  4  a terminal was in use by another run until the wait ended and was skipped; nothing failed\n"
                          "  5  the database or its disk is full: the gather stopped, the records stay on the terminals\n"
                          "  6  a terminal holds more records than one gather takes (65,535): they stay on it\n"
                          "When several apply, the first of 5, 6, 1, 4 is given.\n"
                          "Exit status of consolidate: 0 done; 1 a step failed; 2 as above.");
}

int usage(const QString& problem = QString())
{
    if (!problem.isEmpty())
        err() << "canteen-job: " << problem << Qt::endl;
    err() << "usage: canteen-job --site DIR gather|time|blacklist|params [--jh N] [--operator TEXT] [--wait SECONDS]" << Qt::endl
          << "       canteen-job --site DIR consolidate" << Qt::endl
          << "       canteen-job --site DIR report NAME --from DATE --to DATE (--xls|--xlsx|--pdf FILE)" << Qt::endl
          << "       canteen-job --help | --version" << Qt::endl;
    return 2;
}

// Runs the consolidation and prints what each step did.
int consolidate(canteen::db::Connection& con)
{
    canteen::domain::ConsolidationReport report;
    const bool ok = canteen::domain::ConsolidateTransactions(con, &report);
    for (const auto& step : report.steps)
        out() << QStringLiteral("%1. %2: %3").arg(step.number).arg(step.name).arg(step.rows) << Qt::endl;
    if (report.questionRowsFailed > 0)
        err()
            << QStringLiteral("%1 question records not settled: %2").arg(report.questionRowsFailed).arg(report.questionFirstError)
            << Qt::endl;
    if (!ok) {
        err() << QStringLiteral("step %1 (%2) failed: %3").arg(report.failedStep).arg(report.failedStepName, report.message)
              << Qt::endl;
        if (report.undone)
            err() << "nothing of this run was kept: the transaction table is as it was before it" << Qt::endl;
        return 1;
    }
    return 0;
}

// The terminal run a command names; nullopt for others.
std::optional<canteen::domain::SingleTerminalRun> terminalRunOf(const QString& command)
{
    using canteen::domain::SingleTerminalRun;
    if (command == QLatin1String("time"))
        return SingleTerminalRun::Time;
    if (command == QLatin1String("params"))
        return SingleTerminalRun::Parameters;
    if (command == QLatin1String("gather"))
        return SingleTerminalRun::Gather;
    if (command == QLatin1String("blacklist"))
        return SingleTerminalRun::Blacklist;
    return std::nullopt;
}

// Why `run` may not work on the one terminal `machine`, as the
// administration window refuses it; empty when it may.
QString singleTerminalRefusal(canteen::db::Connection& con, canteen::domain::SingleTerminalRun run, int machine)
{
    using canteen::domain::SingleTerminalRefusal;
    const SingleTerminalRefusal refusal = canteen::domain::CheckSingleTerminal(con, machine, run);
    if (refusal == SingleTerminalRefusal::None)
        return QString();
    if (refusal == SingleTerminalRefusal::Unknown)
        return QStringLiteral("no terminal has machine number %1: %2").arg(machine).arg(canteen::domain::kNoGatherTerminalText);
    return QStringLiteral("terminal %1: %2").arg(machine).arg(canteen::domain::SingleTerminalRefusalText(refusal));
}

struct JobRequest {
    QString site;
    QString command;
    std::optional<canteen::domain::SingleTerminalRun> run; // nullopt: consolidate
    int machine = 0;
    QString operatorText;
};

// The job on its site, its lines also in the site's log; the exit status.
int runOnSite(const JobRequest& r)
{
    using canteen::domain::SingleTerminalRun;
    try {
        canteen::domain::Site s(r.site);
        s.makeHostFolder();
        if (canteen::SiteLog::install(s.folder(), QStringLiteral("canteen-job")))
            qCInfo(canteen::lcJob).noquote()
                << QStringLiteral("%1 started: %2").arg(r.command, QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')));
        const QStringList problems = canteen::domain::SiteConfigProblems(s.folder());
        for (const QString& problem : problems)
            err() << "canteen-job: " << problem << Qt::endl;
        if (!problems.isEmpty())
            return 2;
        auto con = s.connect();
        // Other programs waiting for this one see what it is doing.
        con->setWorkName(QStringLiteral("canteen-job ") + r.command);
        if (!r.run) {
            con->setBusyNotice([](const QString& text) { out() << text << Qt::endl; });
            return consolidate(*con);
        }
        canteen::domain::LoadSettings(false);
        if (r.machine > 0) {
            const QString refusal = singleTerminalRefusal(*con, *r.run, r.machine);
            if (!refusal.isEmpty()) {
                err() << "canteen-job: " << refusal << Qt::endl;
                return 3;
            }
        }
        LineSink sink;
        canteen::domain::TerminalRunOptions options;
        options.machine = r.machine;
        options.operatorName = r.operatorText;
        bool nothingSelected = false, anyFailed = false, anyBusy = false, storageFull = false, tooMany = false;
        auto take = [&](const auto& outcome) {
            nothingSelected = outcome.nothingSelected;
            anyFailed = outcome.anyFailed();
            anyBusy = outcome.busy > 0;
        };
        switch (*r.run) {
        case SingleTerminalRun::Gather: {
            const auto outcome = canteen::domain::RunGather(*con, sink, options);
            take(outcome);
            storageFull = outcome.storageFull;
            tooMany = outcome.tooManyRecords;
            break;
        }
        case SingleTerminalRun::Time: take(canteen::domain::RunTimeSync(*con, sink, options)); break;
        case SingleTerminalRun::Blacklist: take(canteen::domain::RunBlacklist(*con, sink, options)); break;
        case SingleTerminalRun::Parameters: {
            const auto outcome = canteen::domain::RunParameterSync(*con, sink, options);
            if (outcome.tableProblem != canteen::domain::TableProblem::None) {
                err() << canteen::domain::TableProblemText(outcome.tableProblem) << Qt::endl;
                return 1;
            }
            take(outcome);
            break;
        }
        }
        if (nothingSelected) {
            err() << canteen::domain::kNoGatherTerminalText << Qt::endl;
            return 3;
        }
        if (storageFull)
            return kExitStorageFull;
        if (tooMany)
            return kExitTooManyRecords;
        if (anyFailed)
            return kExitTerminalFailed;
        return anyBusy ? kExitTerminalBusy : 0;
    } catch (const canteen::db::DbError& e) {
        err() << "canteen-job: " << e.message() << Qt::endl;
        if (canteen::domain::IsStorageFull(e.message()))
            return kExitStorageFull;
    } catch (const std::exception& e) {
        err() << "canteen-job: " << QString::fromUtf8(e.what()) << Qt::endl;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    canteen::InstallQuietMessageHandler();
    if (canteen::job::IsReportCommand(argc, argv))
        return canteen::job::RunReportCommand(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("canteen-job"));
    QCoreApplication::setApplicationVersion(canteen::ProjectVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const canteen::StandardOptions standard = canteen::AddStandardOptions(parser);
    const QCommandLineOption siteOpt(QStringLiteral("site"), QStringLiteral("Site folder."), QStringLiteral("DIR"));
    const QCommandLineOption jhOpt(QStringLiteral("jh"), QStringLiteral("Only the terminal with this machine number."),
                                   QStringLiteral("N"));
    // Log rows of the scheduled job name the job, not whoever logged in last.
    const QCommandLineOption operatorOpt(QStringLiteral("operator"),
                                         QStringLiteral("Operator named in the log rows (default: the run's own name)."),
                                         QStringLiteral("TEXT"));
    const QCommandLineOption waitOpt(QStringLiteral("wait"),
                                     QStringLiteral("Seconds to wait for a terminal in use by another program "
                                                    "(default 120; 0: skip it at once)."),
                                     QStringLiteral("SECONDS"));
    parser.addOptions({siteOpt, jhOpt, operatorOpt, waitOpt});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("gather, time, blacklist, params or consolidate."));
    if (!parser.parse(app.arguments()))
        return usage(parser.errorText());
    if (canteen::AnswerHelpOrVersion(parser, standard))
        return 0;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usage();
    const QString site = parser.value(siteOpt);
    const QString command = positional.constFirst();
    int machine = 0;
    if (parser.isSet(jhOpt)) {
        bool ok = false;
        machine = parser.value(jhOpt).toInt(&ok);
        if (!ok || machine <= 0)
            return usage();
    }
    int waitSeconds = -1; // unset: the terminal runs' own limit
    if (parser.isSet(waitOpt)) {
        bool ok = false;
        waitSeconds = parser.value(waitOpt).toInt(&ok);
        if (!ok || waitSeconds < 0 || waitSeconds > 24 * 3600)
            return usage();
    }
    QString operatorText; // null until given: then the run's own name
    if (parser.isSet(operatorOpt)) {
        operatorText = parser.value(operatorOpt);
        if (operatorText.trimmed().isEmpty())
            return usage();
    }
    using canteen::domain::SingleTerminalRun;
    const std::optional<SingleTerminalRun> run = terminalRunOf(command);
    const bool terminalRun = run.has_value();
    const bool params = run == SingleTerminalRun::Parameters;
    if (operatorText.isNull())
        operatorText = params ? QStringLiteral("同步设备参数") : QStringLiteral("采集数据");
    if (site.isEmpty() || (!terminalRun && command != QLatin1String("consolidate")) || operatorText.trimmed().isEmpty() ||
        (!terminalRun && (machine != 0 || waitSeconds >= 0)))
        return usage();
    // Runs that wait for a terminal of this one see the job and its command.
    canteen::domain::SetTerminalWorkName(QStringLiteral("canteen-job ") + command);
    if (waitSeconds >= 0)
        canteen::domain::SetTerminalWaitLimit(waitSeconds * 1000);

    // Messages of the run (a missing driver, no terminal) go to standard error.
    canteen::domain::SetBridgeNotice([](const QString& text) { err() << text << Qt::endl; });
    const JobRequest request{site, command, run, machine, operatorText};
    const int status = runOnSite(request);
    if (!canteen::SiteLog::currentFile().isEmpty())
        qCInfo(canteen::lcJob).noquote() << QStringLiteral("%1 ended: exit status %2").arg(command).arg(status);
    return status;
}
