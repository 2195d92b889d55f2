#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/core/console_input.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/text/codepage.h"

namespace canteen::tools {

// A cell as the console shows it: NULL, datetimes "yyyy-MM-dd HH:mm:ss.zzz",
// decimals with their column's scale, bits as 0/1, bytes as 0x….
QString formatCell(const db::Value& v, const db::Field& f);

// A value of tab-separated output: backslash, tab, line feed and carriage
// return written as \\, \t, \n and \r, so that every row stays one line
// and its columns are told apart by the tabs alone.
QString escapeTabbed(const QString& text);

// A field of comma-separated output (RFC 4180): quoted, its quotes doubled,
// when it holds a comma, a quote, a line feed or a carriage return, or
// starts or ends with a blank. NULL is an empty field; an empty text is "".
QString csvField(const db::Value& v, const db::Field& f);

enum class OutputFormat { Tabbed, Csv };

struct OutputOptions {
    OutputFormat format = OutputFormat::Tabbed;
    // The header line: 0 once per result set, -1 never, N > 0 before every
    // N rows (tab-separated output; comma-separated output has it once).
    int headerEvery = 0;
    // "(N rows affected)" after each result set and each statement that
    // changed rows.
    bool rowCounts = false;
};

// "(1 row affected)", "(3 rows affected)".
QString rowsAffectedText(std::int64_t rows);

// A result set: the header line, a line per row; tab-separated output ends
// with an empty line (comma-separated lines end in CR LF, as RFC 4180 has it).
QString formatResult(const db::Dataset& ds, const OutputOptions& options = {});

// What a line of a script is to the console.
struct ScriptLine {
    enum Kind {
        Text,  // part of the batch
        Go,    // "GO" or "GO N": run the batch (N times)
        BadGo, // "GO" followed by something that is not a count
        Exit,  // "EXIT" or "QUIT" (also ":EXIT", ":QUIT"): end without running the batch
    };
    Kind kind = Text;
    int count = 1;
};
ScriptLine classifyLine(const QString& line);

// Decodes the bytes of a script: UTF-8 (a byte-order mark dropped) unless a
// code page is given. Refuses bytes that are not valid in it: false, with
// the number of the first line that holds such bytes in `badLine`.
bool decodeScript(const QByteArray& bytes, std::optional<text::CodePage> codePage, QString* script, int* badLine);

struct RunOptions {
    OutputOptions output;
    bool stopOnError = false; // -b: the first failing batch ends the run
    int timeoutSeconds = 0;   // a batch running longer is stopped; 0: no limit
};

// How a run ended.
enum class RunEnd {
    Done,        // every batch ran (some may have failed: see failed())
    Stopped,     // a batch failed and the options say to stop there
    Exited,      // an EXIT or QUIT line
    Interrupted, // Ctrl+C
};

// Runs batches on a connection the way the console does: results and
// messages (PRINT, RAISERROR below severity 11: a line each, in the order the
// batch gave them) to `out`, errors to `err` (each naming the batch's first line), a batch stopped by
// Ctrl+C or by the time limit through the connection's progress hook.
class SqlConsole {
public:
    using Sink = std::function<void(const QString&)>;
    SqlConsole(db::Connection& connection, RunOptions options, Sink out, Sink err);
    ~SqlConsole();
    SqlConsole(const SqlConsole&) = delete;
    SqlConsole& operator=(const SqlConsole&) = delete;

    // Runs one batch `count` times (GO N). `where` names its first line in
    // errors ("line 3", "line 3 of x.sql"). Returns false when it failed or
    // was stopped.
    bool runBatch(const QString& text, int count, const QString& where);

    // Runs a script: batches end at GO lines and at its end. `name` is the
    // file it came from (empty for standard input and -e texts).
    RunEnd runScript(const QString& script, const QString& name = QString());

    // The prompt of a person at a terminal: "1> ", "2> " … before each line,
    // a batch runs at GO, EXIT or QUIT ends; Ctrl+C while a batch runs stops
    // it, Ctrl+C at the prompt drops the lines typed; a line that is not
    // valid in the code page (UTF-8 unless given) is refused and typed again.
    RunEnd interactive(const std::function<LineRead(QByteArray*)>& readLine, const Sink& prompt,
                       std::optional<text::CodePage> codePage);

    // True once a batch failed (or was stopped).
    bool failed() const { return failed_; }
    // True when Ctrl+C stopped the last batch.
    bool interrupted() const { return interrupted_; }

private:
    bool runOnce(const QString& text, const QString& where);

    db::Connection& connection_;
    RunOptions options_;
    Sink out_, err_;
    bool failed_ = false;
    bool interrupted_ = false;
    // Why the progress hook stopped the statement running.
    enum class StopReason { None, Interrupt, Timeout } reason_ = StopReason::None;
    QDateTime deadline_;
};

} // namespace canteen::tools
