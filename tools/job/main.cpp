// canteen-job --site DIR gather|time|blacklist|params [--jh N] [--operator TEXT]
// canteen-job --site DIR consolidate
//
// gather: gathers the records of every active consumption terminal of the
// site (or of the one with machine number N) into the site's database,
// through the terminal drivers in DIR/CY, and prints the result lines one a
// line. Exit status: 0 every terminal gathered, 1 a terminal failed or could
// not be reached, 2 wrong arguments, site or database error, 3 no terminal
// selected.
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
// consolidate: builds the transaction table from the gathered records and
// the card, recharge, subsidy and closing tables, printing per step the
// rows it added or changed. Exit status 1 when a step failed (the step and
// the server's message are printed).

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <exception>

#include "domain/blacklist.h"
#include "domain/bridge.h"
#include "domain/config.h"
#include "domain/consolidation.h"
#include "domain/gathering.h"
#include "domain/param_sync.h"
#include "domain/time_sync.h"
#include "host/site.h"
#include "platform/db/error.h"

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

// Result lines go to standard output as they come.
class LineSink : public canteen::domain::GatherSink {
public:
    void beginRun(const QString&, const QString&) override {}
    void addLine(const QString& line) override { out() << line << Qt::endl; }
    void setOperationText(const QString&) override {}
    void waitingForDatabase(const QString& text) override { out() << text << Qt::endl; }
    void endRun() override {}
};

int usage()
{
    err() << "usage: canteen-job --site DIR gather|time|blacklist|params [--jh N] [--operator TEXT]" << Qt::endl
          << "       canteen-job --site DIR consolidate" << Qt::endl;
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
        err() << QStringLiteral("%1 question records not settled: %2").arg(report.questionRowsFailed).arg(report.questionFirstError)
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString site, command;
    int machine = 0;
    // Log rows of the scheduled job name the job, not whoever logged in last.
    QString operatorText;   // null until given: then the run's own name
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--site") && i + 1 < args.size())
            site = args[++i];
        else if (a == QLatin1String("--jh") && i + 1 < args.size()) {
            bool ok = false;
            machine = args[++i].toInt(&ok);
            if (!ok || machine <= 0)
                return usage();
        } else if (a == QLatin1String("--operator") && i + 1 < args.size())
            operatorText = args[++i];
        else if (command.isEmpty() && !a.startsWith(QLatin1String("--")))
            command = a;
        else
            return usage();
    }
    const bool gather = command == QLatin1String("gather");
    const bool params = command == QLatin1String("params");
    const bool terminalRun =
        gather || params || command == QLatin1String("time") || command == QLatin1String("blacklist");
    if (operatorText.isNull())
        operatorText = params ? QStringLiteral("同步设备参数") : QStringLiteral("采集数据");
    if (site.isEmpty() || (!terminalRun && command != QLatin1String("consolidate")) ||
        operatorText.trimmed().isEmpty() || (!terminalRun && machine != 0))
        return usage();

    // Messages of the run (a missing driver, no terminal) go to standard error.
    canteen::domain::SetBridgeNotice([](const QString& text) { err() << text << Qt::endl; });
    try {
        canteen::host::Site s(site);
        auto con = s.connect();
        // Other programs waiting for this one see what it is doing.
        con->setWorkName(QStringLiteral("canteen-job ") + command);
        if (!terminalRun) {
            con->setBusyNotice([](const QString& text) { out() << text << Qt::endl; });
            return consolidate(*con);
        }
        canteen::domain::LoadSettings(false);
        LineSink sink;
        canteen::domain::TerminalRunOptions options;
        options.machine = machine;
        options.operatorName = operatorText;
        bool nothingSelected = false, anyFailed = false;
        if (gather) {
            const auto outcome = canteen::domain::RunGather(*con, sink, options);
            nothingSelected = outcome.nothingSelected;
            anyFailed = outcome.anyFailed();
        } else if (params) {
            const auto outcome = canteen::domain::RunParameterSync(*con, sink, options);
            if (outcome.tableProblem != canteen::domain::TableProblem::None) {
                err() << canteen::domain::TableProblemText(outcome.tableProblem) << Qt::endl;
                return 1;
            }
            nothingSelected = outcome.nothingSelected;
            anyFailed = outcome.anyFailed();
        } else {
            const auto outcome = command == QLatin1String("time") ? canteen::domain::RunTimeSync(*con, sink, options)
                                                                  : canteen::domain::RunBlacklist(*con, sink, options);
            nothingSelected = outcome.nothingSelected;
            anyFailed = outcome.anyFailed();
        }
        if (nothingSelected) {
            err() << canteen::domain::kNoGatherTerminalText << Qt::endl;
            return 3;
        }
        return anyFailed ? 1 : 0;
    } catch (const canteen::db::DbError& e) {
        err() << "canteen-job: " << e.message() << Qt::endl;
    } catch (const std::exception& e) {
        err() << "canteen-job: " << QString::fromUtf8(e.what()) << Qt::endl;
    }
    return 2;
}
