/*
 * Turns script text into batches, runs them on a database connection and writes the results as
 * tab-separated or comma-separated text. Script bytes are decoded line by line, each line is
 * classified, and text lines gather until a GO line or the end of the input hands them to
 * runBatch, which calls runOnce for each repetition. The progress hook set in the constructor and
 * runOnce share reason_ and deadline_: runOnce sets them before the query, and the hook reads the
 * clock and records why it stopped a statement. failed_ and interrupted_ carry the outcome back to
 * the script and prompt loops, which choose the RunEnd from them.
 */
#include "tools/sqlcmd/sql_console.h"

#include <QRegularExpression>
#include <climits>
#include <vector>

#include "platform/core/clock.h"
#include "platform/db/error.h"

namespace canteen::tools {

// The column's type picks the format first. A value whose own type does not fit its column leaves
// the switch and is shown by its own type instead, so a mismatch still gives text.
QString formatCell(const db::Value& v, const db::Field& f)
{
    using db::FieldType;
    using db::ValueType;
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (f.type) {
    case FieldType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Decimal:
        if (v.type() == ValueType::Integer || v.type() == ValueType::Decimal || v.type() == ValueType::Double) {
            // A column without a positive scale takes the scale found in the value itself, so its
            // digits are not cut to a scale of 0.
            const int scale = f.scale > 0 ? f.scale : v.toDecimal(0).scale();
            return v.toDecimal(scale).rescaled(scale).toString();
        }
        break;
    case FieldType::DateTime:
        if (v.type() == ValueType::DateTime)
            return db::formatStorageDateTime(v.toDateTime());
        break;
    default: break;
    }
    // Bytes 0A FF come out as 0x0AFF; an empty byte value is just 0x.
    if (v.type() == ValueType::Bytes)
        return QStringLiteral("0x") + QString::fromLatin1(v.toBytes().toHex().toUpper());
    return v.toString();
}

// One pass over the source, so a backslash written as part of an escape is not escaped again. A
// real line feed becomes \n, while a backslash followed by the letter n becomes \\n, and a reader
// can tell the two apart.
QString escapeTabbed(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c; break;
        }
    }
    return out;
}

namespace {

QString quoteCsv(const QString& text)
{
    // The isEmpty test guards front() and back(), which need at least one character.
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
                       text.contains(QLatin1Char('\r')) || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    QString inner = text;
    // Inner quotes are doubled before the outer pair goes on: say "hi" becomes "say ""hi""".
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString headerLine(const db::Dataset& ds, const OutputOptions& options)
{
    QStringList names;
    for (const auto& f : ds.fields())
        names << (options.format == OutputFormat::Csv ? quoteCsv(f.name) : escapeTabbed(f.name));
    return options.format == OutputFormat::Csv ? names.join(QLatin1Char(',')) + QLatin1String("\r\n")
                                               : names.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

} // namespace

QString csvField(const db::Value& v, const db::Field& f)
{
    // Must come before formatCell, which would turn a null into the word NULL and make it look
    // like text.
    if (v.isNull())
        return QString();
    const QString text = formatCell(v, f);
    return text.isEmpty() ? QStringLiteral("\"\"") : quoteCsv(text);
}

QString rowsAffectedText(std::int64_t rows)
{
    return QStringLiteral("(%1 row%2 affected)").arg(rows).arg(rows == 1 ? "" : "s");
}

QString formatResult(const db::Dataset& ds, const OutputOptions& options)
{
    const bool csv = options.format == OutputFormat::Csv;
    // Comma-separated output ignores a positive headerEvery and has its header once at the top; a
    // negative value still suppresses it through the test below.
    const int every = csv ? 0 : options.headerEvery;
    QString text;
    // With repeated headers the loop writes the first one itself at row 0, so it is written here
    // only when there are no rows to trigger that. With headerEvery 2 and three rows, headers
    // stand before rows 0 and 2.
    if (options.headerEvery >= 0 && (every == 0 || ds.recordCount() == 0))
        text += headerLine(ds, options);
    QStringList cells;
    for (int r = 0; r < ds.recordCount(); ++r) {
        if (every > 0 && r % every == 0)
            text += headerLine(ds, options);
        cells.clear();
        const auto& row = ds.rowAt(r);
        for (int c = 0; c < ds.fieldCount(); ++c)
            cells << (csv ? csvField(row[c], ds.field(c)) : escapeTabbed(formatCell(row[c], ds.field(c))));
        text += csv ? cells.join(QLatin1Char(',')) + QLatin1String("\r\n") : cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    if (!csv)
        text += QLatin1Char('\n');
    if (options.rowCounts)
        text += rowsAffectedText(ds.recordCount()) + QLatin1Char('\n');
    return text;
}

// Looks at one line alone, with no knowledge of SQL quoting: a line holding only GO ends the batch
// even inside a string or a block comment.
ScriptLine classifyLine(const QString& line)
{
    // The optional group takes a single word, so "GO 3 4" does not match and stays batch text,
    // whereas "GO x" matches and is judged below.
    static const QRegularExpression go(QStringLiteral("^\\s*GO(?:\\s+(\\S+))?\\s*$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression exit(QStringLiteral("^\\s*:?(?:EXIT|QUIT)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    ScriptLine out;
    const QRegularExpressionMatch m = go.match(line);
    if (m.hasMatch()) {
        out.kind = ScriptLine::Go;
        if (m.hasCaptured(1)) {
            bool ok = false;
            out.count = m.captured(1).toInt(&ok);
            // toInt fails on words and on numbers too large for an int, so "GO x", "GO 0" and "GO
            // 99999999999" all end as BadGo.
            if (!ok || out.count < 1)
                out.kind = ScriptLine::BadGo;
        }
        return out;
    }
    if (exit.match(line).hasMatch())
        out.kind = ScriptLine::Exit;
    return out;
}

// `script` is written only on success; on a refusal it keeps what it held. Empty input succeeds
// with an empty script.
bool decodeScript(const QByteArray& bytes, std::optional<text::CodePage> codePage, QString* script, int* badLine)
{
    QByteArrayView rest(bytes);
    const text::CodePage page = codePage.value_or(text::CodePage::Utf8);
    if (page == text::CodePage::Utf8 && text::hasUtf8Bom(rest))
        rest = rest.sliced(3);
    // Line by line, so that a refusal names the line to mend.
    QString out;
    int line = 1;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        // The piece keeps its line feed, so the joined result has the script's own line ends. In
        // UTF-8 a line feed byte is never part of a longer character, so the cut cannot split one.
        const QByteArrayView piece = end < 0 ? rest : rest.first(end + 1);
        bool ok = true;
        // UTF-8 is checked before decoding; for other code pages decode reports bad bytes through
        // `ok` itself.
        if (page == text::CodePage::Utf8)
            ok = text::isValidUtf8(piece);
        const QString decoded = text::decode(piece, page, page == text::CodePage::Utf8 ? nullptr : &ok);
        if (!ok) {
            if (badLine)
                *badLine = line;
            return false;
        }
        out += decoded;
        rest = rest.sliced(piece.size());
        ++line;
    }
    *script = out;
    return true;
}

SqlConsole::SqlConsole(db::Connection& connection, RunOptions options, Sink out, Sink err)
    : connection_(connection), options_(std::move(options)), out_(std::move(out)), err_(std::move(err))
{
    // Inside a long statement: Ctrl+C and the time limit stop it.
    connection_.setProgressHook([this] {
        if (interruptPending()) {
            reason_ = StopReason::Interrupt;
            return false;
        }
        // An invalid deadline_ means no limit, which is also the state between batches.
        if (deadline_.isValid() && Clock::current().now() >= deadline_) {
            reason_ = StopReason::Timeout;
            return false;
        }
        return true;
    });
}

SqlConsole::~SqlConsole()
{
    // The hook captures this object, so it must be gone before the object is. The connection
    // therefore has to outlive the console.
    connection_.setProgressHook({});
}

bool SqlConsole::runOnce(const QString& text, const QString& where)
{
    reason_ = StopReason::None;
    // The limit is set anew for each run: GO 3 with 30 seconds allows every one of the three runs
    // its own 30.
    deadline_ = options_.timeoutSeconds > 0 ? Clock::current().now().addSecs(options_.timeoutSeconds) : QDateTime();
    QString error;
    // messages (PRINT, RAISERROR below severity 11) come out among the
    // result sets where the batch gave them; those before a failure too
    std::vector<db::ServerMessage> messages;
    connection_.setMessageHandler([&messages](const db::ServerMessage& m) { messages.push_back(m); });
    // with --row-counts, a statement's "(N rows affected)" among them too
    if (options_.output.rowCounts)
        connection_.setRowCountHandler([&messages](std::int64_t rows, int resultSets) {
            db::ServerMessage m;
            m.text = rowsAffectedText(rows);
            m.resultSets = resultSets;
            messages.push_back(m);
        });
    // The handlers write to the local `messages`, so they must be removed on every way out.
    // Declared after that vector, the guard is destroyed before it.
    struct Unhook {
        db::Connection& c;
        ~Unhook()
        {
            c.setMessageHandler({});
            c.setRowCountHandler({});
        }
    } unhook{connection_};
    // Counts the messages already written, so each comes out once even when a failure follows
    // after some were shown.
    size_t shown = 0;
    const auto showMessages = [&](int resultSets) {
        for (; shown < messages.size() && messages[shown].resultSets <= resultSets; ++shown)
            out_(messages[shown].text + QLatin1Char('\n'));
    };
    try {
        // Returns only when the whole batch has ended, so output starts then; if it throws, there
        // are no result sets to show, only messages.
        const auto results = connection_.queryAll(text);
        for (size_t i = 0; i < results.size(); ++i) {
            // A message that carries count 0 goes before the first result set, one with count 1
            // before the second.
            showMessages(static_cast<int>(i));
            out_(formatResult(*results[i], options_.output));
        }
        showMessages(static_cast<int>(results.size()));
        // Cleared so that the hook does not stop a later statement on this connection for a limit
        // that has run out.
        deadline_ = QDateTime();
        return true;
    } catch (const db::StatementStopped& e) {
        if (reason_ == StopReason::Interrupt) {
            interrupted_ = true;
            error = QStringLiteral("stopped by Ctrl+C");
        } else if (reason_ == StopReason::Timeout) {
            error = QStringLiteral("Timeout expired: the batch ran longer than %1 second%2 (--timeout) and was stopped")
                        .arg(options_.timeoutSeconds)
                        .arg(options_.timeoutSeconds == 1 ? "" : "s");
        } else {
            error = e.message();
        }
    } catch (const db::DbError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        // Whatever the statement met is its error, never the end of the program.
        error = QString::fromUtf8(e.what());
    }
    // After a failure, every message not yet written comes out, whatever its count, ahead of the
    // error.
    showMessages(INT_MAX);
    deadline_ = QDateTime();
    failed_ = true;
    err_(QStringLiteral("Error in the batch starting at %1: %2\n").arg(where, error));
    return false;
}

bool SqlConsole::runBatch(const QString& text, int count, const QString& where)
{
    for (int i = 0; i < count; ++i) {
        // Catches a Ctrl+C that falls between two runs, when no statement is there for the
        // progress hook to stop.
        if (interruptPending()) {
            interrupted_ = true;
            failed_ = true;
            err_(QStringLiteral("Stopped by Ctrl+C before the batch starting at %1\n").arg(where));
            return false;
        }
        if (!runOnce(text, where))
            return false;
    }
    return true;
}

RunEnd SqlConsole::runScript(const QString& script, const QString& name)
{
    const auto where = [&name](int line) {
        return name.isEmpty() ? QStringLiteral("line %1").arg(line) : QStringLiteral("line %1 of %2").arg(line).arg(name);
    };
    const QStringList lines = script.split(QLatin1Char('\n'));
    QStringList batch;
    int first = 1;
    // Runs the lines gathered so far; a batch of blanks is no batch.
    const auto flush = [&](int count) {
        const QString text = batch.join(QLatin1Char('\n'));
        // Emptied before the run, so the next batch starts afresh whether this one succeeds, fails
        // or is blank.
        batch.clear();
        if (text.trimmed().isEmpty())
            return true;
        return runBatch(text, count, where(first));
    };
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const ScriptLine kind = classifyLine(line);
        bool ok = true;
        switch (kind.kind) {
        case ScriptLine::Text:
            if (batch.isEmpty())
                first = i + 1;
            batch << line;
            continue;
        case ScriptLine::Exit: return RunEnd::Exited;
        case ScriptLine::Go: ok = flush(kind.count); break;
        case ScriptLine::BadGo:
            // The batch is dropped rather than run once; without stopOnError the script goes on
            // with the lines after it.
            batch.clear();
            failed_ = true;
            ok = false;
            err_(QStringLiteral("Error at %1: GO takes a count of runs from 1 up (GO 3), not \"%2\"; the batch above it "
                                "did not run\n")
                     .arg(where(i + 1), line.trimmed()));
            break;
        }
        // Tested before stopOnError because a stopped batch also returns false; an interrupt ends
        // the script whatever that option says.
        if (interrupted_)
            return RunEnd::Interrupted;
        if (!ok && options_.stopOnError)
            return RunEnd::Stopped;
    }
    // Text after the last GO runs as a final batch without needing one of its own.
    const bool ok = flush(1);
    if (interrupted_)
        return RunEnd::Interrupted;
    return !ok && options_.stopOnError ? RunEnd::Stopped : RunEnd::Done;
}

RunEnd SqlConsole::interactive(const std::function<LineRead(QByteArray*)>& readLine, const Sink& prompt,
                               std::optional<text::CodePage> codePage)
{
    QStringList batch;
    QByteArray bytes;
    for (;;) {
        prompt(QStringLiteral("%1> ").arg(batch.size() + 1));
        const LineRead read = readLine(&bytes);
        if (read == LineRead::Interrupted) {
            // Ctrl+C at the prompt: the lines typed are dropped.
            batch.clear();
            prompt(QStringLiteral("\n"));
            continue;
        }
        if (read == LineRead::End) {
            prompt(QStringLiteral("\n"));
            if (!batch.join(QLatin1Char('\n')).trimmed().isEmpty())
                runBatch(batch.join(QLatin1Char('\n')), 1, QStringLiteral("line 1"));
            takeInterrupt();
            if (interrupted_)
                return RunEnd::Interrupted;
            return failed_ && options_.stopOnError ? RunEnd::Stopped : RunEnd::Done;
        }
        QString line;
        int bad = 0;
        if (!decodeScript(bytes, codePage, &line, &bad)) {
            err_(QStringLiteral("The line typed is not valid %1 and was not taken; give the terminal's code page with -f\n")
                     .arg(text::codePageName(codePage.value_or(text::CodePage::Utf8))));
            // The lines gathered before stay in the batch; only the refused one has to be typed
            // again.
            continue;
        }
        const ScriptLine kind = classifyLine(line);
        if (kind.kind == ScriptLine::Text) {
            batch << line;
            continue;
        }
        if (kind.kind == ScriptLine::Exit)
            return RunEnd::Exited;
        bool ok = true;
        if (kind.kind == ScriptLine::BadGo) {
            failed_ = true;
            ok = false;
            err_(QStringLiteral("GO takes a count of runs from 1 up (GO 3), not \"%1\"\n").arg(line.trimmed()));
        } else if (!batch.join(QLatin1Char('\n')).trimmed().isEmpty()) {
            ok = runBatch(batch.join(QLatin1Char('\n')), kind.count, QStringLiteral("line 1"));
        }
        batch.clear();
        // A Ctrl+C during the batch ended it (or came as it ended): back to the prompt.
        takeInterrupt();
        // Reset so that a batch stopped earlier does not make the end of input report Interrupted;
        // failed_ stays set for the caller.
        interrupted_ = false;
        if (!ok && options_.stopOnError)
            return RunEnd::Stopped;
    }
}

} // namespace canteen::tools
