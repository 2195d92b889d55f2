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
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "domain/db_check.h"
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
        "Without -e or -i (and without --init/--demo) the script is read from standard input.\n"
        "Batches are separated by lines reading GO.\n"));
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
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QString dbFile, odbc;
    bool init = false, demo = false;
    int seed = 1;
    QString network = QStringLiteral("127.0.0");
    int months = 2;   // of demo transactions
    QStringList scripts;
    bool haveScript = false;
    QString backupFile, restoreFile;
    bool check = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto needValue = [&]() -> QString {
            if (i + 1 >= args.size()) {
                write(stderr, QStringLiteral("canteen-sql: %1 needs a value\n").arg(a));
                std::exit(2);
            }
            return args[++i];
        };
        if (a == QLatin1String("--db")) {
            dbFile = needValue();
        } else if (a == QLatin1String("--odbc")) {
            odbc = needValue();
        } else if (a == QLatin1String("--init")) {
            init = true;
        } else if (a == QLatin1String("--demo")) {
            demo = true;
        } else if (a == QLatin1String("--seed")) {
            bool ok = false;
            seed = needValue().toInt(&ok);
            if (!ok) {
                write(stderr, QStringLiteral("canteen-sql: --seed needs a number\n"));
                return 2;
            }
        } else if (a == QLatin1String("--months")) {
            bool ok = false;
            months = needValue().toInt(&ok);
            if (!ok || months < 1 || months > 36) {
                write(stderr, QStringLiteral("canteen-sql: --months needs a number from 1 to 36\n"));
                return 2;
            }
        } else if (a == QLatin1String("--network")) {
            network = needValue();
        } else if (a == QLatin1String("--backup")) {
            backupFile = needValue();
        } else if (a == QLatin1String("--restore")) {
            restoreFile = needValue();
        } else if (a == QLatin1String("--check")) {
            check = true;
        } else if (a == QLatin1String("-e")) {
            scripts << needValue();
            haveScript = true;
        } else if (a == QLatin1String("-i")) {
            const QString path = needValue();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                write(stderr, QStringLiteral("canteen-sql: cannot read %1: %2\n").arg(path, f.errorString()));
                return 2;
            }
            scripts << decode(f.readAll());
            haveScript = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            usage(stdout);
            return 0;
        } else {
            write(stderr, QStringLiteral("canteen-sql: unknown argument %1\n").arg(a));
            usage(stderr);
            return 2;
        }
    }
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
