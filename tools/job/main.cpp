// canteen-job --site DIR gather [--jh N] [--operator TEXT]
//
// Gathers the records of every active consumption terminal of the site (or
// of the one with machine number N) into the site's database, through the
// terminal drivers in DIR/CY, and prints the result lines one a line.
// Exit status: 0 every terminal gathered, 1 a terminal failed or could not
// be reached, 2 wrong arguments, site or database error, 3 no terminal
// selected.

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <exception>

#include "common/config.h"
#include "common/gathering.h"
#include "host/site.h"
#include "platform/db/error.h"
#include "platform/ui/prompter.h"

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
class LineSink : public canteen::common::GatherSink {
public:
    void beginRun(const QString&, const QString&) override {}
    void addLine(const QString& line) override { out() << line << Qt::endl; }
    void setOperationText(const QString&) override {}
    void endRun() override {}
};

// Messages of the run (a missing driver, no terminal) go to standard error.
class JobPrompter : public canteen::ui::HeadlessPrompter {
public:
    void message(canteen::ui::MessageKind, const QString&, const QString& text) override
    {
        err() << text << Qt::endl;
    }
};

int usage()
{
    err() << "usage: canteen-job --site DIR gather [--jh N] [--operator TEXT]" << Qt::endl;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString site, command;
    int machine = 0;
    // Log rows of the scheduled job name the job, not whoever logged in last.
    QString operatorText = QStringLiteral("采集数据");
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
    if (site.isEmpty() || command != QLatin1String("gather") || operatorText.trimmed().isEmpty())
        return usage();

    JobPrompter prompter;
    canteen::ui::ScopedPrompter scopedPrompter(prompter);
    try {
        canteen::host::Site s(site);
        auto con = s.connect();
        canteen::common::LoadSettings(false);
        LineSink sink;
        canteen::common::GatherOptions options;
        options.machine = machine;
        options.operatorName = operatorText;
        const auto outcome = canteen::common::RunGather(*con, sink, options);
        if (outcome.nothingSelected)
            return 3;
        return outcome.anyFailed() ? 1 : 0;
    } catch (const canteen::db::DbError& e) {
        err() << "canteen-job: " << e.message() << Qt::endl;
    } catch (const std::exception& e) {
        err() << "canteen-job: " << QString::fromUtf8(e.what()) << Qt::endl;
    }
    return 2;
}
