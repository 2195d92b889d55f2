// canteen-sql: a console for the canteen database.
//
//   canteen-sql --db FILE --init [--demo [--seed N] [--network 127.A.B] [--months N]]
//   canteen-sql --db FILE [-e 'T-SQL' | -i script.sql | < script.sql] [options]
//   canteen-sql --odbc 'CONNECTION STRING' …
//   canteen-sql --db FILE --backup OUT | --restore IN | --check
//
// --backup copies the embedded database into the new file OUT with SQLite's
// online backup (every committed transaction, also while others write);
// --restore replaces its content with the backup IN, refused while another
// program has the database open; --check runs SQLite's integrity check with
// this system's collation and functions, the type catalog's consistency and
// the canteen's own invariants (terminal records in cyBill, card balances).
//
// Scripts are split into batches at lines reading GO (GO N runs the batch N
// times); each result set is printed as tab-separated text (tabs, line ends
// and backslashes in values escaped) or as CSV, with a header line. On a
// terminal without a script the console prompts line by line. Ctrl+C and
// --timeout stop the statement running through the connection's progress
// hook. The exit statuses are in the help text below.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <cstdio>
#include <optional>

#include "domain/site/db_check.h"
#include "platform/core/command_line.h"
#include "platform/core/console_input.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "platform/text/codepage.h"
#include "tools/sqlcmd/sql_console.h"

#ifdef CANTEEN_SQL_WITH_SCHEMA
#include "platform/core/clock.h"
#include "schema/schema.h"
#endif

namespace {

namespace text = canteen::text;

// Writes messages, help text and prompts as UTF-8, whatever output code page -f names; query
// results go through Output instead. The flush after each call keeps lines on standard output and
// standard error in the order they were written when both end up in the same place.
void write(FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fflush(to);
}

// The caller picks the stream: help that was asked for goes to standard output with exit status 0,
// while a wrong command line gets the same text on standard error with status 2. The options in
// main are declared with empty descriptions, so this text is the help; a new or changed option has
// to be edited in both places.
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
                  "  -i FILE          run this script file (may be given more than once)\n"
                  "  -f CODEPAGE      code page of the scripts and of standard input: 65001 (UTF-8, the default) or\n"
                  "                   936 (GBK); also i:CODEPAGE[,o:CODEPAGE] with o: the code page of the output\n"
                  "  -o FILE          write the results to FILE (made anew) instead of standard output; errors stay\n"
                  "                   on standard error\n"
                  "  -b               stop at the first batch that fails (exit status 1)\n"
                  "  --csv            results as comma-separated values (RFC 4180: fields with a comma, a quote or a\n"
                  "                   line end quoted, quotes doubled, lines ended by CR LF; NULL an empty field)\n"
                  "  -h N, --headers N  -1: no header lines; N: the header before every N rows (default: once)\n"
                  "  --row-counts     \"(N rows affected)\" after each result set and each statement that changed rows\n"
                  "  -t S, --timeout S  stop a batch that runs longer than S seconds (it fails with \"Timeout expired\");\n"
                  "                   on the embedded database (--db)\n"
                  "  -h, --help, -?   print this help and exit\n"
                  "  -v, --version    print the version and exit\n"
                  "Without -e or -i (and without --init/--demo) the script is read from standard input; on a terminal\n"
                  "the console prompts for lines (1>, 2>, ...): GO runs the lines typed, EXIT or QUIT ends.\n"
                  "Batches are separated by lines reading GO; GO N runs the batch N times. A line EXIT or QUIT ends the script.\n"
                  "Tab-separated values are escaped: \\\\ for a backslash, \\t, \\n and \\r for a tab, a line feed and a\n"
                  "carriage return; NULL is shown as NULL.\n"
                  "A script that is not valid in its code page (UTF-8 unless -f says otherwise) is refused with the line\n"
                  "that holds the bad bytes, and nothing runs.\n"
                  "Ctrl+C stops the statement running: a script ends (exit status 130), the prompt comes back; a second\n"
                  "Ctrl+C ends the program at once. Ctrl+C and --timeout stop statements of the embedded database.\n"
                  "Exit status of scripts: 0 done; 1 a batch failed or ran out of time (without -b the following batches\n"
                  "still run, with -b none does); 2 wrong command line, connection or script (not valid in its code\n"
                  "page, unreadable): nothing ran; 130 stopped by Ctrl+C. At the prompt: 0, or 1 when -b ended it.\n"
                  "Exit status of --backup, --restore, --check: 0 done (no problem found); 1 failed or problems found; "
                  "2 wrong command line or connection; 3 restore refused because the database is in use.\n"));
}

// The output sink: standard output or the -o file, in the output code page.
struct Output {
    // main fills both fields from -f and -o before it hands the object to the console. The struct
    // does not own the file: closing it is left to the scope guard in main, which spares standard
    // output.
    FILE* file = stdout;
    text::CodePage codePage = text::CodePage::Utf8;
    void operator()(const QString& text) const
    {
        // The parameter named text does not hide the namespace here, because a name in front of ::
        // is looked up among namespaces and types and not among variables.
        const QByteArray bytes = text::encode(text, codePage);
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
        std::fflush(file);
    }
};

// -f: "936", "GBK", "65001", "i:936", "i:936,o:65001", "o:936".
bool parseCodePages(const QString& value, std::optional<text::CodePage>* input, text::CodePage* output)
{
    // A part without a prefix names the input. "936" therefore sets the input to GBK and leaves
    // the output at its UTF-8 default, while "i:936,o:936" changes both. When a side is named
    // twice the later part wins. A part that cannot be parsed ends the loop with false after
    // earlier parts may already have been stored, so the results are not to be used after a
    // failure; main exits then.
    for (const QString& part : value.split(QLatin1Char(','))) {
        QString name = part.trimmed();
        bool out = false;
        if (name.startsWith(QLatin1String("i:"), Qt::CaseInsensitive)) {
            name = name.mid(2);
        } else if (name.startsWith(QLatin1String("o:"), Qt::CaseInsensitive)) {
            name = name.mid(2);
            out = true;
        }
        // The page is parsed into a local first, so a bad name leaves the target of its own part
        // unchanged. With "o:936" alone the input stays empty, which decodeInput passes on as no
        // code page given.
        text::CodePage page{};
        if (!text::parseCodePage(name, &page))
            return false;
        if (out)
            *output = page;
        else
            *input = page;
    }
    return true;
}

// Script bytes as text; bytes not valid in the code page are refused with
// their line, so that no mangled text runs.
bool decodeInput(const QByteArray& bytes, std::optional<text::CodePage> codePage, const QString& name, QString* script)
{
    // Filled by decodeScript when it refuses the bytes, and used for the message below.
    int line = 0;
    if (canteen::tools::decodeScript(bytes, codePage, script, &line))
        return true;
    // The line number is filled in first, then the name and the code page together in one call.
    // The two-argument form replaces both places in one pass, so a path that happens to contain %3
    // is not taken for a placeholder. Without -f the message names UTF-8.
    write(stderr, QStringLiteral("canteen-sql: line %1 of %2 is not valid %3; nothing ran (give the script's code page "
                                 "with -f, e.g. -f 936 for GBK)\n")
                      .arg(line)
                      .arg(name, text::codePageName(codePage.value_or(text::CodePage::Utf8))));
    return false;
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
    const QCommandLineOption codePageOpt(QStringLiteral("f"), QString(), QStringLiteral("CODEPAGE"));
    const QCommandLineOption outputOpt(QStringLiteral("o"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption stopOpt(QStringLiteral("b"), QString());
    const QCommandLineOption csvOpt(QStringLiteral("csv"), QString());
    const QCommandLineOption headersOpt(QStringLiteral("headers"), QString(), QStringLiteral("N"));
    const QCommandLineOption rowCountsOpt(QStringLiteral("row-counts"), QString());
    const QCommandLineOption timeoutOpt(QStringList{QStringLiteral("t"), QStringLiteral("timeout")}, QString(),
                                        QStringLiteral("SECONDS"));
    parser.addOptions({dbOpt, odbcOpt, initOpt, demoOpt, seedOpt, networkOpt, monthsOpt, backupOpt, restoreOpt, checkOpt, execOpt,
                       inputOpt, codePageOpt, outputOpt, stopOpt, csvOpt, headersOpt, rowCountsOpt, timeoutOpt});
    // -e and -i are short options with a value: "-e TEXT", never letters run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Texts reach the database as given: an argument that is not valid
    // UTF-8 would arrive mangled.
    for (int i = 1; i < argc; ++i) {
        // The check looks at the raw argv bytes, since app.arguments() holds texts that are
        // already converted. The number in the message counts from 1 for the first argument after
        // the program name.
        if (!text::isValidUtf8(QByteArrayView(argv[i]))) {
            write(stderr, QStringLiteral("canteen-sql: argument %1 is not valid UTF-8\n").arg(i));
            return 2;
        }
    }
    // "-h N" sets the header lines; "-h" alone asks for the help.
    QStringList arguments = app.arguments();
    // The optional sign lets "-h -1" count as a header setting. "-h 50" becomes "--headers 50";
    // "-h --csv" does not match and stays a request for help, as does an -h in last place, which
    // the loop bound leaves out. "-h 0" is turned into --headers as well and is then refused by
    // the range check further down.
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d+$"));
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("-h") && number.match(arguments[i + 1]).hasMatch())
            arguments[i] = QStringLiteral("--headers");
    // parse() is used and not process(), which would print Qt's own message and end the program
    // with its own exit status. Here a wrong command line has to give this program's usage text
    // and status 2.
    if (!parser.parse(arguments)) {
        const QString error = parser.errorText();
        // Qt reports a missing value as "Missing value after '-e'." The text between the first and
        // the last quote is the option: with the quotes at positions 20 and 23, two characters
        // from position 21 are taken, giving "-e". Where the error text has another form, the last
        // branch prints it unchanged.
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
    // The separate option for -? is asked for only where the help option does not itself answer to
    // that name. Help and version are handled before the values are checked, so "--help --seed x"
    // still prints the help with status 0.
    if (parser.isSet(standard.help) ||
        (!standard.help.names().contains(QStringLiteral("?")) && parser.isSet(standard.question))) {
        usage(stdout);
        return 0;
    }
    if (parser.isSet(standard.version)) {
        write(stdout, QStringLiteral("canteen-sql %1\n").arg(canteen::ProjectVersion()));
        return 0;
    }
    // Nothing is taken by position. This catches unquoted SQL: "-e SELECT 1" gives -e the text
    // SELECT and leaves 1 over, which is refused before a database is opened.
    if (!parser.positionalArguments().isEmpty()) {
        write(stderr, QStringLiteral("canteen-sql: unknown argument %1\n").arg(parser.positionalArguments().constFirst()));
        usage(stderr);
        return 2;
    }

    // value() is empty for an option that was not given, and the checks below rely on that: an
    // empty --db, --odbc, --backup or --restore counts as absent.
    const QString dbFile = parser.value(dbOpt), odbc = parser.value(odbcOpt);
    const bool init = parser.isSet(initOpt), demo = parser.isSet(demoOpt);
    // The number is checked even when --demo is missing, so a mistyped value is reported instead
    // of being ignored. Negative seeds pass.
    int seed = 1;
    if (parser.isSet(seedOpt)) {
        bool ok = false;
        seed = parser.value(seedOpt).toInt(&ok);
        if (!ok) {
            write(stderr, QStringLiteral("canteen-sql: --seed needs a number\n"));
            return 2;
        }
    }
    int months = 2; // of demo transactions
    if (parser.isSet(monthsOpt)) {
        bool ok = false;
        months = parser.value(monthsOpt).toInt(&ok);
        // The limits hold whether or not --demo is given: 1 and 36 pass, 0 and 37 are refused.
        // toInt also clears ok for text that is no number or does not fit an int.
        if (!ok || months < 1 || months > 36) {
            write(stderr, QStringLiteral("canteen-sql: --months needs a number from 1 to 36\n"));
            return 2;
        }
    }
    const QString network = parser.isSet(networkOpt) ? parser.value(networkOpt) : QStringLiteral("127.0.0");
    const QString backupFile = parser.value(backupOpt), restoreFile = parser.value(restoreOpt);
    const bool check = parser.isSet(checkOpt);

    // Empty means that -f named no input code page, which is passed on as such to the decoding and
    // to the prompt.
    std::optional<text::CodePage> inputCodePage;
    Output output;
    if (parser.isSet(codePageOpt) && !parseCodePages(parser.value(codePageOpt), &inputCodePage, &output.codePage)) {
        write(stderr, QStringLiteral("canteen-sql: -f takes 65001 (UTF-8) or 936 (GBK), or i:CODEPAGE,o:CODEPAGE, not %1\n")
                          .arg(parser.value(codePageOpt)));
        return 2;
    }
    canteen::tools::RunOptions options;
    options.stopOnError = parser.isSet(stopOpt);
    options.output.format = parser.isSet(csvOpt) ? canteen::tools::OutputFormat::Csv : canteen::tools::OutputFormat::Tabbed;
    options.output.rowCounts = parser.isSet(rowCountsOpt);
    if (parser.isSet(headersOpt)) {
        bool ok = false;
        options.output.headerEvery = parser.value(headersOpt).toInt(&ok);
        // -1 turns the headers off and positive numbers set the interval; 0 has no meaning as an
        // interval and is refused, together with anything below -1. Without the option the default
        // of RunOptions stays in force.
        if (!ok || options.output.headerEvery < -1 || options.output.headerEvery == 0) {
            write(stderr, QStringLiteral("canteen-sql: -h takes -1 (no header lines) or a number of rows from 1 up\n"));
            return 2;
        }
    }
    if (parser.isSet(timeoutOpt)) {
        bool ok = false;
        options.timeoutSeconds = parser.value(timeoutOpt).toInt(&ok);
        // Values below 1 are refused here, so further down a timeoutSeconds above 0 can be read as
        // "a limit was asked for".
        if (!ok || options.timeoutSeconds < 1) {
            write(stderr, QStringLiteral("canteen-sql: --timeout takes a number of seconds from 1 up\n"));
            return 2;
        }
    }

    // -e texts and -i files run in the order given; a file not valid in its
    // code page is refused before anything runs.
    struct Script {
        QString text;
        QString name; // the file's, for errors
    };
    std::vector<Script> scripts;
    // values() returns the texts of one option in order but loses how -e and -i were mixed.
    // optionNames() repeats a name for each time it was met, so walking it with one counter per
    // list restores the order: "-e A -i f.sql -e B" gives the names e, i, e and the scripts A,
    // f.sql, B.
    const QStringList texts = parser.values(execOpt), files = parser.values(inputOpt);
    qsizetype nextText = 0, nextFile = 0;
    for (const QString& name : parser.optionNames()) {
        if (name == QLatin1String("e")) {
            scripts.push_back({texts.value(nextText++), QString()});
        } else if (name == QLatin1String("i")) {
            const QString path = files.value(nextFile++);
            QFile f(path);
            // Files are read and decoded here, before the database is opened. A missing or badly
            // encoded file therefore ends the program with status 2 before --init has created
            // anything.
            if (!f.open(QIODevice::ReadOnly)) {
                write(stderr, QStringLiteral("canteen-sql: cannot read %1: %2\n").arg(path, f.errorString()));
                return 2;
            }
            Script script{QString(), path};
            if (!decodeInput(f.readAll(), inputCodePage, path, &script.text))
                return 2;
            scripts.push_back(script);
        }
    }
    const bool haveScript = !scripts.empty();
    // The two tests are equal both when neither option is given and when both are, so one
    // comparison refuses either case.
    if (dbFile.isEmpty() == odbc.isEmpty()) {
        write(stderr, QStringLiteral("canteen-sql: give exactly one of --db FILE and --odbc STRING\n"));
        usage(stderr);
        return 2;
    }

    // Counts the maintenance commands asked for. "--backup A --check" counts 2 and is refused; a
    // single one is refused too when --init, --demo, -e or -i comes with it. Since that branch
    // returns before standard input is looked at, a maintenance command does not wait for a
    // script.
    const int maintenance = (backupFile.isEmpty() ? 0 : 1) + (restoreFile.isEmpty() ? 0 : 1) + (check ? 1 : 0);
    if (maintenance > 1 || (maintenance == 1 && (init || demo || haveScript))) {
        write(stderr, QStringLiteral("canteen-sql: --backup, --restore and --check go alone, one at a time\n"));
        return 2;
    }
    // The maintenance code below depends on this check: it uses the SqliteConnection without
    // testing it for null when it backs up or restores. --check is left out on purpose of the
    // condition, because part of it also works over ODBC.
    if ((!backupFile.isEmpty() || !restoreFile.isEmpty()) && dbFile.isEmpty()) {
        write(stderr, QStringLiteral("canteen-sql: --backup and --restore work on the embedded database (--db FILE)\n"));
        return 2;
    }
    // The time limit works through the embedded database's progress handler;
    // over ODBC it would be a limit that never stops anything.
    if (options.timeoutSeconds > 0 && dbFile.isEmpty()) {
        write(stderr, QStringLiteral("canteen-sql: --timeout works on the embedded database (--db FILE)\n"));
        return 2;
    }

    // Declared ahead of the console, which is given a reference to the connection, so that the
    // connection is destroyed after it. The prefix put before the file name or the ODBC string
    // tells openConnection which kind to open.
    std::unique_ptr<canteen::db::Connection> conn;
    try {
        // Only --init makes a new database file (and a restore, of a lost one).
        conn = canteen::db::openConnection(dbFile.isEmpty() ? QStringLiteral("odbc:") + odbc : QStringLiteral("sqlite:") + dbFile,
                                           init || !restoreFile.isEmpty());
    } catch (const canteen::db::DbError& e) {
        write(stderr, QStringLiteral("canteen-sql: cannot open the database: %1\n").arg(e.message()));
        return 2;
    }

    if (maintenance == 1) {
        // Null over ODBC. Of the three commands only --check can get here that way, and it tests
        // the pointer.
        auto* sqlite = dynamic_cast<canteen::db::SqliteConnection*>(conn.get());
        try {
            if (!backupFile.isEmpty()) {
                sqlite->backupTo(backupFile);
                write(stdout, QStringLiteral("backup: %1\n").arg(backupFile));
                return 0;
            }
            if (!restoreFile.isEmpty()) {
                // restoreFrom reports through this flag that the database is in use and fails by
                // an exception, so the call has a try of its own: the outer handler knows no
                // difference between failures and would return 1 where a database in use has to
                // give 3.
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
            // Over ODBC there is no SQLite integrity check to run and the list starts empty; the
            // canteen's invariants are then the whole of the check.
            QStringList problems = sqlite ? sqlite->integrityProblems() : QStringList();
            problems += canteen::domain::CanteenInvariantProblems(*conn);
            for (const QString& p : problems)
                write(stdout, p + QLatin1Char('\n'));
            // Problems are the result of this command and not an error of it, so they go to
            // standard output and are signalled by status 1. A check that could not be carried out
            // also returns 1, but with its message on standard error.
            write(stdout, problems.isEmpty() ? QStringLiteral("check: no problem found\n")
                                             : QStringLiteral("check: %1 problem(s)\n").arg(problems.size()));
            return problems.isEmpty() ? 0 : 1;
        } catch (const canteen::db::DbError& e) {
            write(stderr, QStringLiteral("canteen-sql: %1\n").arg(e.message()));
            return 1;
        }
    }

    // --init and --demo may come together or alone. The program does not end after them: scripts
    // given with -e or -i run afterwards on the same connection, and without any the script loop
    // has nothing to do. Standard input is not read in this case.
    if (init || demo) {
#ifdef CANTEEN_SQL_WITH_SCHEMA
        // The tables have to exist before the demo rows go in, so createDatabase comes first;
        // --demo alone works on the tables already in the database. The demo data end yesterday:
        // run on 15 May, the last day passed is 14 May. makeDurable follows once both steps have
        // succeeded and is skipped when one throws.
        try {
            if (init)
                canteen::schema::createDatabase(*conn);
            if (demo)
                canteen::schema::fillDemoData(*conn, seed, canteen::Clock::current().now().date().addDays(-1), network, months);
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

    // The prompt needs a terminal and nothing else to do. If the same conditions hold but standard
    // input is a pipe or a file, the block below reads it as one script.
    const bool prompting = !haveScript && !init && !demo && canteen::stdinIsTerminal();
    if (!haveScript && !init && !demo && !prompting) {
        QFile in;
        // Opens the C stream that is already there. It is read to its end and decoded as a whole
        // before the first batch runs, so bad bytes in the last line of a piped script also stop
        // the first one.
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            write(stderr, QStringLiteral("canteen-sql: cannot read standard input\n"));
            return 2;
        }
        Script script;
        if (!decodeInput(in.readAll(), inputCodePage, QStringLiteral("standard input"), &script.text))
            return 2;
        scripts.push_back(script);
    }

    if (parser.isSet(outputOpt)) {
        const QString path = parser.value(outputOpt);
        // Opened this late because "wb" empties an existing file: a wrong command line, an
        // unreadable script or a failed connection has returned by now and leaves the old results
        // in place. Binary mode keeps line ends as written, which the CR LF of the CSV format
        // needs.
        output.file = std::fopen(QFile::encodeName(path).constData(), "wb");
        if (!output.file) {
            write(stderr, QStringLiteral("canteen-sql: cannot write %1\n").arg(path));
            return 2;
        }
    }
    // Closes the file on each return below, the interrupted and failed ones included. It is
    // declared before the console and so runs after the console is destroyed.
    const auto closeOutput = qScopeGuard([&output] {
        if (output.file != stdout)
            std::fclose(output.file);
    });

    // From here on Ctrl+C stops the statement running instead of the program.
    canteen::catchInterrupts();
    // The output has to be complete at this point, with its file opened and its code page set.
    // Errors take the second function, which adds the program's name and writes to standard error,
    // so they do not mix with the results in an -o file.
    canteen::tools::SqlConsole console(*conn, options, output,
                                       [](const QString& t) { write(stderr, QStringLiteral("canteen-sql: ") + t); });
    using canteen::tools::RunEnd;
    if (prompting) {
        // Prompts are written straight to standard output and not through the output object, so
        // with -o they still appear on the terminal while the results go to the file.
        const RunEnd end = console.interactive(
            &canteen::readStdinLine, [](const QString& t) { write(stdout, t); }, inputCodePage);
        // A batch that failed at the prompt without -b does not change the status, unlike in a
        // script: the user has seen the error and gone on.
        return end == RunEnd::Stopped ? 1 : 0;
    }
    // One console runs the scripts in turn, so its failed() at the end speaks for all that were
    // run and not just for the last.
    for (const Script& script : scripts) {
        const RunEnd end = console.runScript(script.text, script.name);
        // Tested first and returned directly, so an interrupt gives 130 even if an earlier batch
        // had failed.
        if (end == RunEnd::Interrupted)
            return 130;
        if (end == RunEnd::Stopped)
            return 1;
        // EXIT or QUIT also drops the scripts that follow: with "-i a.sql -i b.sql" an EXIT in
        // a.sql leaves b.sql unrun. It leaves the loop instead of returning 0, so that a batch
        // that failed before it still gives status 1.
        if (end == RunEnd::Exited)
            break;
    }
    return console.failed() ? 1 : 0;
}
