// canteen-sql: a console for the canteen database.
//
//   canteen-sql --db FILE --init [--demo [--seed N] [--network 127.A.B] [--months N]]
//   canteen-sql --db FILE [-e 'T-SQL' | -i script.sql | < script.sql]
//   canteen-sql --odbc 'CONNECTION STRING' …
//   canteen-sql --db FILE --backup OUT | --restore IN | --check
//
// --backup copies the embedded database into the new file OUT with SQLite's
// online backup (every committed transaction, also while others write);
// --restore replaces its content with the backup IN, refused while another
// program has the database open; --check runs SQLite's integrity check with
// this system's collation and functions, the type catalog's consistency and
// the canteen's own invariants (terminal records in cyBill, card balances).
// Exit status of these three: 0 done (check: no problem), 1 failed or the
// check found problems (one a line on standard output), 2 command line or
// connection, 3 restore refused because the database is in use.
//
// Scripts are split into batches at lines reading GO; each result set is
// printed as tab-separated text with a header line and an empty line after
// it. Errors go to stderr; the exit status is 1 when a batch failed (the
// following batches still run), 2 when the command line or the connection
// was wrong.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "domain/site/db_check.h"
#include "platform/core/command_line.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "tools/sqlcmd/sql_console.h"

#ifdef CANTEEN_SQL_WITH_SCHEMA
#include "platform/core/clock.h"
#include "schema/schema.h"
#endif

namespace {

void write(FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fflush(to);
}

void usage(FILE* to)
{
    write(to, QStringLiteral(
        "Usage: canteen-sql (--db FILE | --odbc CONNECTION-STRING) [options]\n"
        "  --db FILE        the embedded database file\n"
        "  --odbc STRING    an ODBC connection string instead of --db\n"
        "  --init           create a new canteen database (tables, views, base rows)\n"
        "  --demo           add the demo site's data\n"
        "  --seed N         seed of the demo data (default 1)\n"
        "  --network BLOCK  loopback block of the demo terminals, 127.A.B (default 127.0.0)\n"
        "  --months N       months of demo transactions up to yesterday (default 2; the demo site has 12)\n"
        "  --backup OUT     copy the embedded database into the new file OUT (online backup)\n"
        "  --restore IN     replace the embedded database with the backup IN (refused while in use: exit 3)\n"
        "  --check          integrity check and the canteen's invariants (exit 1 when a problem is found)\n"
        "  -e T-SQL         run this text (may be given more than once)\n"
        "  -i FILE          run this script file (UTF-8)\n"
        "  -h, --help, -?   print this help and exit\n"
        "  -v, --version    print the version and exit\n"
        "Without -e or -i (and without --init/--demo) the script is read from standard input.\n"
        "Batches are separated by lines reading GO.\n"
        "Exit status of scripts: 0 done; 1 a batch failed (the following batches still run); "
        "2 wrong command line or connection.\n"
        "Exit status of --backup, --restore, --check: 0 done (no problem found); 1 failed or problems found; "
        "2 wrong command line or connection; 3 restore refused because the database is in use.\n"));
}

QString decode(const QByteArray& bytes)
{
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    return QString::fromUtf8(b);
}

} // namespace

int main(int argc, char** argv)
{
    canteen::InstallQuietMessageHandler();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("canteen-sql"));
    QCoreApplication::setApplicationVersion(canteen::ProjectVersion());

    QCommandLineParser parser;
    const canteen::StandardOptions standard = canteen::AddStandardOptions(parser);
    const QCommandLineOption dbOpt(QStringLiteral("db"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption odbcOpt(QStringLiteral("odbc"), QString(), QStringLiteral("STRING"));
    const QCommandLineOption initOpt(QStringLiteral("init"), QString());
    const QCommandLineOption demoOpt(QStringLiteral("demo"), QString());
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QString(), QStringLiteral("N"));
    const QCommandLineOption networkOpt(QStringLiteral("network"), QString(), QStringLiteral("BLOCK"));
    const QCommandLineOption monthsOpt(QStringLiteral("months"), QString(), QStringLiteral("N"));
    const QCommandLineOption backupOpt(QStringLiteral("backup"), QString(), QStringLiteral("OUT"));
    const QCommandLineOption restoreOpt(QStringLiteral("restore"), QString(), QStringLiteral("IN"));
    const QCommandLineOption checkOpt(QStringLiteral("check"), QString());
    const QCommandLineOption execOpt(QStringLiteral("e"), QString(), QStringLiteral("T-SQL"));
    const QCommandLineOption inputOpt(QStringLiteral("i"), QString(), QStringLiteral("FILE"));
    parser.addOptions({dbOpt, odbcOpt, initOpt, demoOpt, seedOpt, networkOpt, monthsOpt, backupOpt, restoreOpt, checkOpt,
                       execOpt, inputOpt});
    // -e and -i are short options with a value: "-e TEXT", never letters run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(app.arguments())) {
        const QString error = parser.errorText();
        const qsizetype quote = error.indexOf(QLatin1Char('\''));
        if (!parser.unknownOptionNames().isEmpty())
            write(stderr, QStringLiteral("canteen-sql: unknown argument %1\n").arg(parser.unknownOptionNames().constFirst()));
        else if (error.startsWith(QLatin1String("Missing value")) && quote >= 0)
            write(stderr, QStringLiteral("canteen-sql: %1 needs a value\n")
                              .arg(error.mid(quote + 1, error.lastIndexOf(QLatin1Char('\'')) - quote - 1)));
        else
            write(stderr, QStringLiteral("canteen-sql: %1\n").arg(error));
        usage(stderr);
        return 2;
    }
    if (parser.isSet(standard.help) || (!standard.help.names().contains(QStringLiteral("?")) && parser.isSet(standard.question))) {
        usage(stdout);
        return 0;
    }
    if (parser.isSet(standard.version)) {
        write(stdout, QStringLiteral("canteen-sql %1\n").arg(canteen::ProjectVersion()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        write(stderr, QStringLiteral("canteen-sql: unknown argument %1\n").arg(parser.positionalArguments().constFirst()));
        usage(stderr);
        return 2;
    }

    const QString dbFile = parser.value(dbOpt), odbc = parser.value(odbcOpt);
    const bool init = parser.isSet(initOpt), demo = parser.isSet(demoOpt);
    int seed = 1;
    if (parser.isSet(seedOpt)) {
        bool ok = false;
        seed = parser.value(seedOpt).toInt(&ok);
        if (!ok) {
            write(stderr, QStringLiteral("canteen-sql: --seed needs a number\n"));
            return 2;
        }
    }
    int months = 2;   // of demo transactions
    if (parser.isSet(monthsOpt)) {
        bool ok = false;
        months = parser.value(monthsOpt).toInt(&ok);
        if (!ok || months < 1 || months > 36) {
            write(stderr, QStringLiteral("canteen-sql: --months needs a number from 1 to 36\n"));
            return 2;
        }
    }
    const QString network = parser.isSet(networkOpt) ? parser.value(networkOpt) : QStringLiteral("127.0.0");
    const QString backupFile = parser.value(backupOpt), restoreFile = parser.value(restoreOpt);
    const bool check = parser.isSet(checkOpt);
    // -e texts and -i files run in the order given.
    QStringList scripts;
    const QStringList texts = parser.values(execOpt), files = parser.values(inputOpt);
    qsizetype nextText = 0, nextFile = 0;
    for (const QString& name : parser.optionNames()) {
        if (name == QLatin1String("e")) {
            scripts << texts.value(nextText++);
        } else if (name == QLatin1String("i")) {
            const QString path = files.value(nextFile++);
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                write(stderr, QStringLiteral("canteen-sql: cannot read %1: %2\n").arg(path, f.errorString()));
                return 2;
            }
            scripts << decode(f.readAll());
        }
    }
    const bool haveScript = !scripts.isEmpty();
    if (dbFile.isEmpty() == odbc.isEmpty()) {
        write(stderr, QStringLiteral("canteen-sql: give exactly one of --db FILE and --odbc STRING\n"));
        usage(stderr);
        return 2;
    }

    const int maintenance = (backupFile.isEmpty() ? 0 : 1) + (restoreFile.isEmpty() ? 0 : 1) + (check ? 1 : 0);
    if (maintenance > 1 || (maintenance == 1 && (init || demo || haveScript))) {
        write(stderr, QStringLiteral("canteen-sql: --backup, --restore and --check go alone, one at a time\n"));
        return 2;
    }
    if ((!backupFile.isEmpty() || !restoreFile.isEmpty()) && dbFile.isEmpty()) {
        write(stderr, QStringLiteral("canteen-sql: --backup and --restore work on the embedded database (--db FILE)\n"));
        return 2;
    }

    std::unique_ptr<canteen::db::Connection> conn;
    try {
        // Only --init makes a new database file (and a restore, of a lost one).
        conn = canteen::db::openConnection(dbFile.isEmpty() ? QStringLiteral("odbc:") + odbc
                                                            : QStringLiteral("sqlite:") + dbFile,
                                           init || !restoreFile.isEmpty());
    } catch (const canteen::db::DbError& e) {
        write(stderr, QStringLiteral("canteen-sql: cannot open the database: %1\n").arg(e.message()));
        return 2;
    }

    if (maintenance == 1) {
        auto* sqlite = dynamic_cast<canteen::db::SqliteConnection*>(conn.get());
        try {
            if (!backupFile.isEmpty()) {
                sqlite->backupTo(backupFile);
                write(stdout, QStringLiteral("backup: %1\n").arg(backupFile));
                return 0;
            }
            if (!restoreFile.isEmpty()) {
                bool inUse = false;
                try {
                    sqlite->restoreFrom(restoreFile, &inUse);
                } catch (const canteen::db::DbError& e) {
                    write(stderr, QStringLiteral("canteen-sql: %1\n").arg(e.message()));
                    return inUse ? 3 : 1;
                }
                write(stdout, QStringLiteral("restored: %1 from %2\n").arg(dbFile, restoreFile));
                return 0;
            }
            QStringList problems = sqlite ? sqlite->integrityProblems() : QStringList();
            problems += canteen::domain::CanteenInvariantProblems(*conn);
            for (const QString& p : problems)
                write(stdout, p + QLatin1Char('\n'));
            write(stdout, problems.isEmpty() ? QStringLiteral("check: no problem found\n")
                                             : QStringLiteral("check: %1 problem(s)\n").arg(problems.size()));
            return problems.isEmpty() ? 0 : 1;
        } catch (const canteen::db::DbError& e) {
            write(stderr, QStringLiteral("canteen-sql: %1\n").arg(e.message()));
            return 1;
        }
    }

    if (init || demo) {
#ifdef CANTEEN_SQL_WITH_SCHEMA
        try {
            if (init)
                canteen::schema::createDatabase(*conn);
            if (demo)
                canteen::schema::fillDemoData(*conn, seed, canteen::Clock::current().now().date().addDays(-1),
                                              network, months);
            conn->makeDurable();
        } catch (const canteen::db::DbError& e) {
            write(stderr, QStringLiteral("canteen-sql: %1 failed: %2\n")
                              .arg(init ? QStringLiteral("--init") : QStringLiteral("--demo"), e.message()));
            return 1;
        }
#else
        write(stderr, QStringLiteral("canteen-sql: --init and --demo need the schema library, which this build lacks\n"));
        return 2;
#endif
    }

    if (!haveScript && !init && !demo) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            write(stderr, QStringLiteral("canteen-sql: cannot read standard input\n"));
            return 2;
        }
        scripts << decode(in.readAll());
    }

    bool ok = true;
    for (const QString& script : scripts) {
        ok = canteen::tools::runScript(
                 *conn, script, [](const QString& t) { write(stdout, t); },
                 [](const QString& t) { write(stderr, QStringLiteral("canteen-sql: ") + t); })
            && ok;
    }
    return ok ? 0 : 1;
}
