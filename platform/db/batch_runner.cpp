/*
 * Runs a T-SQL batch one statement at a time: the text is parsed, each statement is translated
 * with the catalog and the variables' types of that moment, and executor_ runs the resulting
 * steps. A BatchRun carries one run's variables, counters and result through the calls, while
 * parsed batches, plans, the transaction nesting and the last identity stay in the runner between
 * runs. Control flow comes back from each statement as a Flow value. Conditions and expressions
 * are queries too, run on a copy of the run's variables.
 */
#include "platform/db/batch_runner.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_functions.h"
#include "platform/text/codepage.h"

namespace canteen::db {

using namespace canteen::tsql;

namespace {

// A batch this long is a script run once: neither it nor its plans are
// kept, so that its memory goes when it has run.
constexpr qsizetype kLongestKeptBatch = 256 * 1024;

// Runs a step of the translator: what it refuses becomes the DbError of the
// batch `text`, with the place the translator names.
template <typename F>
auto translating(const QString& text, F&& work) -> decltype(work())
{
    // Only parsing and translation go through here; executor_ is called outside, so its errors
    // keep their own text. The DbError carries `text`, which is the whole batch or a single
    // statement, as the caller passed it.
    try {
        return work();
    } catch (const TranslateError& e) {
        throw DbError(QStringLiteral("%1 at line %2, column %3").arg(e.message()).arg(e.pos().line).arg(e.pos().column), text);
    } catch (const std::exception& e) {
        // a fault of the translator is this statement's error, never the program's end
        throw DbError(
            QStringLiteral("The statement could not be translated (internal error: %1)").arg(QString::fromUtf8(e.what())), text);
    }
}

VarTypes varTypes(const BatchRun& run)
{
    VarTypes v;
    for (auto it = run.vars.cbegin(); it != run.vars.cend(); ++it)
        v.insert(it.key(), it.value().type);
    return v;
}

// The variables' names and types: a plan holds for the same ones only
// (the @@ ones every batch has, of types that never change, aside).
QString varKey(const BatchRun& run)
{
    QStringList k;
    for (auto it = run.vars.cbegin(); it != run.vars.cend(); ++it)
        if (!it.key().startsWith(QLatin1String("@@")))
            k << it.key() + ":" + it.value().type.toString();
    if (k.isEmpty())
        return QString();
    // The order in which the variables are met must not matter: without the sort the same set
    // could give two keys, and a kept plan would be translated again.
    k.sort();
    return k.join(',');
}

// A value assigned to a variable, in the variable's type and the database's
// storage form. `from`, when known, is the type of the value assigned: money
// rounds to an integer variable, decimal and float are cut toward zero.
Value convertForVariable(const Value& v, const SqlType& t, const QString& text, const SqlType* from = nullptr)
{
    if (v.isNull())
        return v;
    switch (t.kind) {
    case TypeKind::Text: {
        // A date is first written in the storage form, and the length limit applies to that text.
        // A size of 0 or less means no limit. The cut comes before the padding, so a fixed type
        // handles both too long and too short values.
        QString s = v.type() == ValueType::DateTime ? formatStorageDateTime(v.toDateTime()) : v.toString();
        if (t.size > 0)
            s = t.unicode ? s.left(t.size) : text::gbkLeft(s, t.size);
        if (t.fixed && t.size > 0)
            s = sqlitefn::padToLength(s, t.size, t.unicode);
        return Value(s);
    }
    case TypeKind::Int:
    case TypeKind::BigInt:
    case TypeKind::Bit: {
        if (v.type() == ValueType::Decimal) {
            const Decimal d = v.toDecimal();
            // With `from` as money, 2.7 becomes 3; as decimal, or with no type given, it becomes
            // 2, and -2.7 becomes -2. The range is checked on the 128-bit number, before the cast
            // to 64 bits could lose digits.
            const Int128 whole = (from && from->kind == TypeKind::Money ? d.rescaled(0) : d.truncated(0)).wideUnits();
            if (whole > std::numeric_limits<std::int64_t>::max() || whole < std::numeric_limits<std::int64_t>::min())
                throw DbError(QStringLiteral("Arithmetic overflow error converting numeric to data type %1.").arg(t.toString()),
                              text);
            const auto i = static_cast<std::int64_t>(whole);
            return Value(t.kind == TypeKind::Bit ? std::int64_t(i != 0) : i);
        }
        if (v.type() == ValueType::Double) {
            const double d = v.toDouble();
            const double whole = from && from->kind == TypeKind::Money ? std::round(d) : std::trunc(d);
            const std::int64_t i = static_cast<std::int64_t>(whole);
            return Value(t.kind == TypeKind::Bit ? std::int64_t(i != 0) : i);
        }
        bool ok = true;
        const std::int64_t i = v.toInt(&ok);
        // A text with a point is refused even if toInt() could read it: '12.5' is an error for an
        // integer variable and is not cut to 12.
        if (!ok || (v.type() == ValueType::Text && v.toString().trimmed().contains('.')))
            throw DbError(
                QStringLiteral("Conversion failed when converting the varchar value '%1' to data type int.").arg(v.toString()),
                text);
        return Value(t.kind == TypeKind::Bit ? std::int64_t(i != 0) : i);
    }
    case TypeKind::Money:
    case TypeKind::Decimal: {
        bool ok = true;
        const Decimal d = v.toDecimal(t.scale, &ok);
        if (!ok)
            throw DbError(QStringLiteral("Error converting data type varchar to numeric."), text);
        // beyond the type's precision (money: its range) an overflow, as on the server
        const auto r = d.rescaledChecked(t.scale);
        // u counts units of the last decimal place. For precision 5 and scale 2 the limit is 10^5
        // units: 999.99 is 99999 units and fits, 1000.00 is 100000 and overflows. Money is bounded
        // by the 64-bit range of its units instead. When rescaledChecked() gives nothing, u is 0
        // and `!r` alone decides.
        const Int128 u = r ? r->wideUnits() : 0;
        const bool over =
            !r || (t.kind == TypeKind::Money
                       ? (u > std::numeric_limits<std::int64_t>::max() || u < std::numeric_limits<std::int64_t>::min())
                       : (u >= Decimal::pow10(t.precision) || u <= -Decimal::pow10(t.precision)));
        if (over)
            throw DbError(QStringLiteral("Arithmetic overflow error converting numeric to data type %1.")
                              .arg(t.kind == TypeKind::Money ? QStringLiteral("money") : QStringLiteral("numeric")),
                          text);
        return Value(*r);
    }
    case TypeKind::Float: {
        bool ok = true;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw DbError(QStringLiteral("Error converting data type varchar to float."), text);
        return Value(d);
    }
    case TypeKind::DateTime: {
        if (v.type() == ValueType::DateTime)
            return Value(formatStorageDateTime(text::roundedToDateTimeSteps(v.toDateTime())));
        // A number counts days, and 86400000 is the milliseconds of one day: 0.25 becomes
        // 21600000, six hours, which formatDateTime() turns into text.
        if (v.type() == ValueType::Integer || v.type() == ValueType::Double || v.type() == ValueType::Decimal)
            return Value(sqlitefn::formatDateTime(std::llround(v.toDouble() * 86400000.0)));
        const QString n = text::normaliseDateTimeText(v.toString());
        if (n.isEmpty())
            throw DbError(text::dateTimeConversionMessage(v.toString()), text);
        return Value(n);
    }
    default: return v;
    }
}

// @@ROWCOUNT is 0 when a batch starts.
void startRowCount(BatchRun& run)
{
    run.vars.insert(QStringLiteral("@@rowcount"), Variable{SqlType::of(TypeKind::Int), Value(std::int64_t(0))});
}

// @@ROWCOUNT: what the last statement of the batch did.
void setRowCount(BatchRun& run, std::int64_t n)
{
    run.vars[QStringLiteral("@@rowcount")].value = Value(n);
}

void checkParamCount(int wanted, const Params& params, const QString& sql)
{
    // Only too few values are refused: 3 markers with 2 values stop the batch before its first
    // statement, while surplus values are let through.
    if (params.size() < wanted)
        throw DbError(
            QStringLiteral("The statement has %1 parameter markers but %2 values were given").arg(wanted).arg(params.size()),
            sql);
}

// A run for a condition or a value: the batch's parameters and variables, its own result.
BatchRun lookupRun(const BatchRun& run)
{
    // The variables are copied, so a lookup cannot change those of the batch. Callbacks, counters
    // and the raised error are not passed on: evaluating an expression leaves @@ROWCOUNT and the
    // batch's result alone.
    BatchRun tmp;
    tmp.params = run.params;
    tmp.vars = run.vars;
    tmp.bound = run.bound;
    return tmp;
}

// RAISERROR's message: the format's %[flags][width][.precision]type
// placeholders (d i u o x X s, and %% for a %) each take the next
// argument; a missing or NULL one gives "(null)".
QString raiserrorText(const QString& format, const std::vector<Value>& args, const QString& text)
{
    QString out;
    size_t next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // j runs ahead through the placeholder while i stays on its '%', so a sequence that turns
        // out not to be one can be copied as written.
        qsizetype j = i + 1;
        QString flags;
        while (j < n && QStringLiteral("-+0# ").contains(format[j]))
            flags += format[j++];
        // Reads a width or a precision. A '*' takes it from the next argument, which moves the
        // following placeholders on by one; no digits give 0. The cap at 4000 in each step keeps a
        // long run of digits from overflowing the int.
        const auto number = [&]() -> int {
            if (j < n && format[j] == '*') {
                ++j;
                const Value v = next < args.size() ? args[next++] : Value();
                return static_cast<int>(v.toInt());
            }
            int v = 0;
            while (j < n && format[j].isDigit())
                v = std::min(v * 10 + format[j++].digitValue(), 4000);
            return v;
        };
        const int width = number();
        int precision = -1;
        if (j < n && format[j] == '.') {
            ++j;
            precision = number();
        }
        while (j < n && (format[j] == 'h' || format[j] == 'l' || format[j] == 'I' || format[j] == '6' || format[j] == '4'))
            ++j;
        if (j >= n || !QStringLiteral("diuoxXs").contains(format[j])) {
            // not a placeholder: the text stays as written
            out += format.mid(i, j - i);
            // The loop's ++i then lands on j, so the character that broke the placeholder is read
            // afresh. With "5%z" the "%" is copied here and the "z" in the next round.
            i = j - 1;
            continue;
        }
        const QChar type = format[j];
        // Taken before `next` moves, and counted from 1. An argument used up by a '*' counts too,
        // so in "%*d" the number to print is argument 2.
        const int argNumber = static_cast<int>(next) + 1;
        const Value v = next < args.size() ? args[next++] : Value();
        QString piece;
        if (v.isNull()) {
            piece = QStringLiteral("(null)");
        } else if (type == 's') {
            if (v.type() != ValueType::Text)
                throw DbError(QStringLiteral("The data type of substitution parameter %1 does not match the expected type of the "
                                             "format specification.")
                                  .arg(argNumber),
                              text);
            piece = v.toString();
            if (precision >= 0)
                piece = piece.left(precision);
        } else {
            if (v.type() != ValueType::Integer)
                throw DbError(QStringLiteral("The data type of substitution parameter %1 does not match the expected type of the "
                                             "format specification.")
                                  .arg(argNumber),
                              text);
            const std::int64_t x = v.toInt();
            // The unsigned types show the low 32 bits: -1 prints as 4294967295 with %u and as
            // ffffffff with %x.
            const auto u = static_cast<quint32>(x);
            if (type == 'd' || type == 'i')
                piece = QString::number(static_cast<qint32>(x));
            else if (type == 'u')
                piece = QString::number(u);
            else if (type == 'o')
                piece = QString::number(u, 8);
            else
                piece = QString::number(u, 16);
            if (type == 'X')
                piece = piece.toUpper();
            if (flags.contains('#') && u != 0 && (type == 'x' || type == 'X' || type == 'o'))
                piece = (type == 'o' ? QStringLiteral("0") : type == 'x' ? QStringLiteral("0x") : QStringLiteral("0X")) + piece;
            if ((type == 'd' || type == 'i') && static_cast<qint32>(x) >= 0) {
                if (flags.contains('+'))
                    piece = '+' + piece;
                else if (flags.contains(' '))
                    piece = ' ' + piece;
            }
        }
        if (piece.size() < width) {
            const bool zeros = flags.contains('0') && !flags.contains('-') && type != 's';
            if (flags.contains('-'))
                piece = piece.leftJustified(width, ' ');
            else if (zeros) {
                // The sign stays in front of the zeros: -42 with %05d is split into "-" and "42",
                // the digits are filled to 4 places, and the piece is "-0042".
                const bool sign = piece.startsWith('-') || piece.startsWith('+') || piece.startsWith(' ');
                piece = sign ? piece.left(1) + piece.mid(1).rightJustified(width - 1, '0') : piece.rightJustified(width, '0');
            } else
                piece = piece.rightJustified(width, ' ');
        }
        out += piece;
        i = j;
    }
    // Caps the finished message, so a placeholder of width 4000 cannot make it longer than 2047
    // characters.
    return out.left(2047);
}

} // namespace

// A batch starts with @@ROWCOUNT 0, the connection's @@IDENTITY and no
// SCOPE_IDENTITY() of its own: the batch is its scope.
void BatchRunner::startRun(BatchRun& run)
{
    // a transaction the caller began or ended on the connection itself counts as one level
    if (!executor_.inTransaction())
        tranCount_ = 0;
    else if (tranCount_ == 0)
        tranCount_ = 1;
    // The variable is a copy of tranCount_ for the SQL to read; syncTranCount() renews it after
    // BEGIN, COMMIT and ROLLBACK.
    run.vars.insert(QStringLiteral("@@trancount"), Variable{SqlType::of(TypeKind::Int), Value(std::int64_t(tranCount_))});
    startRowCount(run);
    run.vars.insert(QStringLiteral("@@identity"), Variable{SqlType::of(TypeKind::BigInt), identity_});
    run.vars.insert(QStringLiteral("@@scope_identity"), Variable{SqlType::of(TypeKind::BigInt), Value()});
}

// After an insert into a table with an identity column (INSERT, SELECT …
// INTO that keeps one) that wrote rows: the value of its last row.
void BatchRunner::noteIdentity(const Stmt& st, BatchRun& run)
{
    QString table;
    bool tempdb = false;
    if (st.kind == StmtKind::Insert) {
        table = st.table;
        tempdb = st.tempdb;
    } else if (st.kind == StmtKind::Select && st.select && !st.select->into.isEmpty()) {
        table = st.select->into;
    } else {
        return;
    }
    // Covers 0, an insert that wrote nothing, and -1, no count reported; the older identity then
    // stays. The call has to come before another statement changes run.rows or the last rowid.
    if (run.rows <= 0)
        return;
    const TableInfo* t = executor_.catalog().find(table, tempdb);
    if (!t || t->identityColumn() < 0)
        return;
    identity_ = Value(executor_.lastInsertRowid());
    run.vars[QStringLiteral("@@identity")].value = identity_;
    run.vars[QStringLiteral("@@scope_identity")].value = identity_;
}

// Returns a reference, hence the static NULL for a variable that is not there. A negative
// bind.param means a variable looked up by name; otherwise it is an index from 0, while the
// message counts from 1, so index 2 is reported as parameter 3. `params` points to the caller's
// values, which have to outlive the run.
const Value& BatchRun::valueOf(const Bind& bind, const QString& text) const
{
    if (bind.param < 0) {
        static const Value null;
        const auto it = vars.constFind(bind.variable);
        return it == vars.constEnd() ? null : it->value;
    }
    if (!params || bind.param >= params->size())
        throw DbError(QStringLiteral("No value given for parameter %1").arg(bind.param + 1), text);
    return params->at(bind.param);
}

// The text itself is the key, so equal texts share one parsed batch and, through the addresses of
// its statements, their plans. The shared pointer keeps the batch alive for the caller even when
// the cache is emptied.
std::shared_ptr<Batch> BatchRunner::parse(const QString& sql, BatchRun& run)
{
    auto it = batches_.constFind(sql);
    if (it != batches_.constEnd())
        return it.value();
    std::shared_ptr<Batch> b = translating(sql, [&] { return parseBatch(sql); });
    // run() sends texts above this length to runLong(), so translate() is what brings them here.
    // The batch dies with its last holder, hence no plan may be kept under the address of one of
    // its statements.
    if (sql.size() > kLongestKeptBatch) {
        run.cachePlans = false;
        return b;
    }
    // Both go together: plans_ is keyed by statement address, and a plan left behind could be
    // found for a new statement placed at a freed address.
    if (batches_.size() > 2000) {
        batches_.clear();
        plans_.clear();
    }
    batches_.insert(sql, b);
    return b;
}

// A kept plan counts only while the catalog version and the variables' names and types are those
// it was made with; otherwise the statement is translated again and the entry replaced. The
// reference points into plans_ or to run.uncached, which a later call may change, so copy the plan
// before running anything.
const Plan& BatchRunner::plan(const Stmt& st, BatchRun& run)
{
    const Catalog& catalog = executor_.catalog();
    if (!run.cachePlans) {
        // the statement goes with its batch: a plan kept by its address could be found for another
        run.uncached = translating(st.text, [&] { return translateStatement(st, catalog, varTypes(run)); });
        return run.uncached;
    }
    const QString vk = varKey(run);
    auto it = plans_.find(&st);
    if (it != plans_.end() && it->version == catalog.version() && it->varKey == vk)
        return it->plan;
    CachedPlan cp;
    cp.version = catalog.version();
    cp.varKey = vk;
    cp.plan = translating(st.text, [&] { return translateStatement(st, catalog, varTypes(run)); });
    return plans_.insert(&st, cp).value().plan;
}

// Runs the expression as a query and takes the first column of the first row; no row gives NULL.
// `type`, when given, receives the expression's type, which convertForVariable() needs to tell
// money from decimal.
Value BatchRunner::scalar(const Expr& e, const BatchRun& run, SqlType* type, const QString& text)
{
    const Step s = translating(text, [&] { return translateScalar(e, executor_.catalog(), varTypes(run), type); });
    BatchRun tmp = lookupRun(run);
    executor_.runStep(s, tmp, text);
    if (!tmp.result || tmp.result->recordCount() == 0)
        return Value();
    return tmp.result->valueAt(0, 0);
}

// Only a 1 in the first row is true; an empty result is false. The lookup does not touch the
// batch's counters, so `IF @@ROWCOUNT = 0` sees the count of the statement before the IF.
bool BatchRunner::condition(const Expr& e, const BatchRun& run, const QString& text)
{
    const Step s = translating(text, [&] { return translateCondition(e, executor_.catalog(), varTypes(run)); });
    BatchRun tmp = lookupRun(run);
    executor_.runStep(s, tmp, text);
    return tmp.result && tmp.result->recordCount() > 0 && tmp.result->valueAt(0, 0).toInt() == 1;
}

// Wraps runStatementOnly() to keep @@ROWCOUNT up to date. The statement runs first, so `SET @n =
// @@ROWCOUNT` after an update of 3 rows stores 3, and only then does the count become 1. Kinds
// that reach the default branch have set their count themselves.
BatchRunner::Flow BatchRunner::runStatement(const Stmt& st, BatchRun& run)
{
    const Flow flow = runStatementOnly(st, run);
    switch (st.kind) {
    case StmtKind::Nothing:
    case StmtKind::If:
    case StmtKind::Block:
    case StmtKind::While:
    case StmtKind::Break:
    case StmtKind::Continue:
    case StmtKind::Return: break; // their statements have set it
    case StmtKind::Set: setRowCount(run, 1); break;
    case StmtKind::Declare:
    case StmtKind::Begin:
    case StmtKind::Commit:
    case StmtKind::Rollback:
    case StmtKind::Print:
    case StmtKind::Raiserror: setRowCount(run, 0); break;
    default: break;
    }
    return flow;
}

// WHILE: the condition before each round; BREAK leaves the loop, CONTINUE
// starts the next round.
BatchRunner::Flow BatchRunner::runWhile(const Stmt& st, BatchRun& run)
{
    // A BREAK ends here and comes out as Next, so an outer loop goes on, while a RETURN is passed
    // up. CONTINUE needs no case of its own: the rest of the body has already been skipped, and it
    // joins the normal path.
    while (condition(*st.condition, run, st.text)) {
        const Flow flow = runStatement(*st.body[0], run);
        if (flow == Flow::Break)
            break;
        if (flow == Flow::Return)
            return flow;
        // Asked between rounds, so a loop whose body only sets variables has this point too.
        executor_.checkStop(st.text);
    }
    return Flow::Next;
}

void BatchRunner::syncTranCount(BatchRun& run) const
{
    run.vars[QStringLiteral("@@trancount")].value = Value(std::int64_t(tranCount_));
}

// RAISERROR (message, severity, state, arguments): below severity 11 a
// message, from 11 an error that the caller gets when the batch ends, from
// 20 (WITH LOG) the end of the batch at once.
void BatchRunner::runRaiserror(const Stmt& st, BatchRun& run)
{
    std::vector<Value> values;
    for (const auto& a : st.args)
        values.push_back(scalar(*a, run, nullptr, st.text));
    const Value& msg = values[0];
    // 30 becomes 25, and a negative severity ends as 1. The clamp works on 64 bits, before the
    // cast to int could change a large value.
    int severity = static_cast<int>(std::clamp<std::int64_t>(values[1].toInt(), -1, 25));
    if (severity < 0)
        severity = 1;
    int state = static_cast<int>(values[2].toInt());
    if (state < 0)
        state = 1;
    if (state > 255)
        throw DbError(QStringLiteral("The state value %1 is out of range: it must be from 0 through 255.").arg(state), st.text);
    if (severity > 18 && !st.options.contains(QStringLiteral("log")))
        throw DbError(QStringLiteral("Error severity levels greater than 18 can only be specified by members of the sysadmin "
                                     "role, using the WITH LOG option."),
                      st.text);
    QString text;
    if (msg.type() == ValueType::Integer || msg.type() == ValueType::Decimal || msg.type() == ValueType::Double) {
        const std::int64_t number = msg.toInt();
        if (number < 13000 || number == 50000)
            throw DbError(
                QStringLiteral(
                    "Error number %1 is invalid. The number must be from 13000 through 2147483647 and it cannot be 50000.")
                    .arg(number),
                st.text);
        // no message of that number is kept here (sp_addmessage is not run)
        text = QStringLiteral(
                   "Error %1, severity %2, state %3 was raised, but no message with that error number was found in sys.messages. "
                   "If error is larger than 50000, make sure the user-defined message is added using sp_addmessage.")
                   .arg(number)
                   .arg(severity)
                   .arg(state);
        // A message given by number is raised at 16 whatever was asked for: with severity 5 the
        // text still says 5, but it becomes an error instead of a message, and with 20 the batch
        // goes on instead of ending at once.
        severity = 16;
    } else {
        text = raiserrorText(msg.isNull() ? QString() : msg.toString(), std::vector<Value>(values.begin() + 3, values.end()),
                             st.text);
    }
    if (severity <= 10) {
        message(run, ServerMessage{text, 50000, severity, state, 0});
        return;
    }
    if (severity >= 20)
        throw DbError(text, st.text);
    // Only the first error is kept. The statements after it still run, and run() or runLong()
    // throws it at the end.
    if (!run.raised)
        run.raised = DbError(text, st.text);
}

void BatchRunner::message(BatchRun& run, const ServerMessage& m) const
{
    // Without a callback the message is dropped. The copy carries the number of result sets so
    // far, which tells the receiver where among the results it belongs.
    if (run.messages && *run.messages) {
        ServerMessage copy = m;
        copy.resultSets = run.resultSets;
        (*run.messages)(copy);
    }
}

// BEGIN TRAN nests: only the outermost one starts a database transaction.
void BatchRunner::beginTransaction()
{
    // The count goes up only after begin() has succeeded, so a failure leaves it at 0. BEGIN,
    // BEGIN, COMMIT, COMMIT gives 1, 2, 1, 0: the first starts the database transaction and the
    // last commits it.
    if (tranCount_ == 0)
        executor_.begin();
    ++tranCount_;
}

// COMMIT: an inner one only counts down; the outermost one commits.
void BatchRunner::commitTransaction(const QString& text)
{
    if (tranCount_ == 0)
        throw DbError(QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."), text);
    // If commit() throws, the count stays at 1 and a ROLLBACK is still accepted.
    if (tranCount_ == 1)
        executor_.commit();
    --tranCount_;
}

// ROLLBACK: back to the outermost BEGIN, whatever the nesting.
void BatchRunner::rollbackTransaction(const QString& text)
{
    if (tranCount_ == 0)
        throw DbError(QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."), text);
    // Cleared first, so the nesting is 0 even when rollback() throws.
    tranCount_ = 0;
    executor_.rollback();
}

// A table variable lives as long as its batch, whatever way the batch ends.
void BatchRunner::dropTableVariables(BatchRun& run)
{
    // Called from destructors, possibly while an exception is on its way up, so an error must not
    // leave the loop: it would end the program. A failed drop does not keep the remaining tables
    // from being dropped either.
    for (const QString& table : std::as_const(run.tableVariables)) {
        Stmt drop;
        drop.kind = StmtKind::DropTable;
        drop.table = table;
        drop.ifExists = true;
        drop.text = QStringLiteral("DROP TABLE ") + table;
        try {
            // Translated directly and not through plan(): `drop` is a local, and its address must
            // not become a key in plans_.
            executor_.runPlan(translateStatement(drop, executor_.catalog(), VarTypes()), run, drop.text);
        } catch (const std::exception&) {
            // gone already (a rollback of the transaction that made it)
        }
    }
    run.tableVariables.clear();
}

void BatchRunner::runStatements(const std::vector<StmtPtr>& statements, BatchRun& run)
{
    for (const auto& st : statements)
        if (runStatement(*st, run) == Flow::Return)
            break;
}

BatchRunner::Flow BatchRunner::runStatementOnly(const Stmt& st, BatchRun& run)
{
    switch (st.kind) {
    case StmtKind::Nothing: return Flow::Next;
    case StmtKind::Declare:
        for (size_t i = 0; i < st.sets.size(); ++i) {
            const QString& name = st.sets[i].column;
            if (run.vars.contains(name) || run.tableVariables.contains(QLatin1Char('#') + name))
                throw DbError(QStringLiteral("The variable name '%1' has already been declared. Variable names must be unique "
                                             "within a query batch or stored procedure.")
                                  .arg(name),
                              st.text);
            // The variable exists, as NULL, before its first value is evaluated, so a later one in
            // the same DECLARE can use it.
            run.vars.insert(name, Variable{st.varTypes[i], Value()});
            if (st.sets[i].value) {
                SqlType from;
                const Value value = scalar(*st.sets[i].value, run, &from, st.text);
                run.vars[name].value = convertForVariable(value, st.varTypes[i], st.text, &from);
            }
        }
        return Flow::Next;
    case StmtKind::Set: {
        const Assignment& a = st.sets[0];
        if (!run.vars.contains(a.column))
            throw DbError(QStringLiteral("Must declare the scalar variable \"%1\".").arg(a.column), st.text);
        const SqlType t = run.vars.value(a.column).type;
        SqlType from;
        const Value value = scalar(*a.value, run, &from, st.text);
        run.vars[a.column].value = convertForVariable(value, t, st.text, &from);
        return Flow::Next;
    }
    case StmtKind::If:
        if (condition(*st.condition, run, st.text))
            return runStatement(*st.body[0], run);
        if (st.hasElse)
            return runStatement(*st.body[1], run);
        return Flow::Next;
    case StmtKind::Block:
        // A result other than Next skips the rest of the block and is passed up to the loop or
        // batch it concerns.
        for (const auto& s : st.body)
            if (const Flow flow = runStatement(*s, run); flow != Flow::Next)
                return flow;
        return Flow::Next;
    case StmtKind::While: return runWhile(st, run);
    case StmtKind::Break: return Flow::Break;
    case StmtKind::Continue: return Flow::Continue;
    case StmtKind::Return: return Flow::Return;
    case StmtKind::Print: {
        const Value v = scalar(*st.condition, run, nullptr, st.text);
        message(run, ServerMessage{v.isNull() ? QString() : v.toString(), 0, 0, 1, 0});
        return Flow::Next;
    }
    case StmtKind::Raiserror: runRaiserror(st, run); return Flow::Next;
    case StmtKind::Begin:
        beginTransaction();
        syncTranCount(run);
        return Flow::Next;
    case StmtKind::Commit:
        commitTransaction(st.text);
        syncTranCount(run);
        return Flow::Next;
    case StmtKind::Rollback:
        rollbackTransaction(st.text);
        syncTranCount(run);
        return Flow::Next;
    default: break;
    }
    // Its rows go into variables, so it stays out of the path below: no result set is counted for
    // the caller, and run.rows does not change.
    if (st.kind == StmtKind::Select && !st.select->assignVars.isEmpty()) {
        runAssigningSelect(st, run);
        return Flow::Next;
    }
    if (st.kind == StmtKind::CreateTable && st.tableVariable) {
        const QString name = st.table.mid(1);
        if (run.vars.contains(name) || run.tableVariables.contains(st.table))
            throw DbError(QStringLiteral("The variable name '%1' has already been declared. Variable names must be unique within "
                                         "a query batch or stored procedure.")
                              .arg(name),
                          st.text);
        // Listed before the table is made, so the cleanup covers a creation that fails; the drop
        // is marked ifExists.
        run.tableVariables << st.table;
    }
    // a copy: running the plan may read the catalog again and drop cached plans
    const Plan copy = plan(st, run);
    const std::int64_t rowsBefore = run.rows;
    // -1 means no count reported. After an update of 3 rows, a query that reports 7 leaves rows at
    // -1 and queryRows at 7: @@ROWCOUNT becomes 7, and rows is put back to 3 at the end. If both
    // stay at -1, @@ROWCOUNT is 0.
    run.rows = -1;
    run.queryRows = -1;
    executor_.runPlan(copy, run, st.text);
    if (copy.returnsRows)
        ++run.resultSets;
    noteIdentity(st, run);
    setRowCount(run, run.rows >= 0 ? run.rows : std::max<std::int64_t>(0, run.queryRows));
    if (run.rows >= 0 && run.rowCounts && *run.rowCounts)
        (*run.rowCounts)(run.rows, run.resultSets);
    if (run.rows < 0)
        run.rows = rowsBefore; // execute() answers for the last statement that changed rows
    return Flow::Next;
}

// SELECT @a = …, @b = … FROM …: the last row assigns; no row leaves the
// variables as they were.
void BatchRunner::runAssigningSelect(const Stmt& st, BatchRun& run)
{
    // All names are checked before the query runs, so an unknown one changes no variable.
    for (const QString& v : st.select->assignVars)
        if (!run.vars.contains(v))
            throw DbError(QStringLiteral("Must declare the scalar variable \"%1\".").arg(v), st.text);
    const Plan copy = plan(st, run);
    BatchRun tmp = lookupRun(run);
    executor_.runPlan(copy, tmp, st.text);
    // Counts the rows read, though one row assigns: a query with 4 rows sets @@ROWCOUNT to 4 and
    // takes the values from row index 3.
    setRowCount(run, tmp.result ? tmp.result->recordCount() : 0);
    if (tmp.result && tmp.result->recordCount() > 0) {
        const int last = tmp.result->recordCount() - 1;
        for (int i = 0; i < st.select->assignVars.size(); ++i) {
            Variable& var = run.vars[st.select->assignVars[i]];
            var.value = convertForVariable(tmp.result->valueAt(last, i), var.type, st.text);
        }
    }
}

// A long script is read twice, a statement at a time: once whole, so that
// a syntax error anywhere runs none of it, then to run each statement as
// it is read; its statements are never all in memory.
void BatchRunner::runLong(const QString& sql, const Params& params, BatchRun& run)
{
    const int paramCount = translating(sql, [&] {
        StatementReader check(sql);
        while (check.next()) {}
        return check.paramCount();
    });
    run.params = &params;
    // Each statement is freed after its round and the next may get the same address, so no plan
    // may be kept by it.
    run.cachePlans = false;
    startRun(run);
    checkParamCount(paramCount, params, sql);
    executor_.refreshCatalog();
    StatementReader reader(sql);
    // A destructor does the cleanup, so it also happens when a statement throws.
    struct Drop {
        BatchRunner& r;
        BatchRun& run;
        ~Drop() { r.dropTableVariables(run); }
    } drop{*this, run};
    while (const StmtPtr st = translating(sql, [&] { return reader.next(); }))
        if (runStatement(*st, run) == Flow::Return)
            break;
    if (run.raised)
        throw *run.raised;
}

// The order matters: parsing comes first, so a syntax error runs nothing; startRun() puts the @@
// variables in place before a statement is translated; the catalog is refreshed before plan()
// compares versions. `batch` holds the statements for the whole run, since plans_ knows them just
// by address.
void BatchRunner::run(const QString& sql, const Params& params, BatchRun& run)
{
    if (sql.size() > kLongestKeptBatch) {
        runLong(sql, params, run);
        return;
    }
    auto batch = parse(sql, run);
    run.params = &params;
    startRun(run);
    checkParamCount(batch->paramCount, params, sql);
    executor_.refreshCatalog();
    struct Drop {
        BatchRunner& r;
        BatchRun& run;
        ~Drop() { r.dropTableVariables(run); }
    } drop{*this, run};
    runStatements(batch->statements, run);
    if (run.raised)
        throw *run.raised;
}

// Gives the SQL of a batch without running its statements. Both branches of an IF and the body of
// a WHILE are listed once each, whatever the condition would give. Nothing the batch creates
// reaches the catalog on the way.
QString BatchRunner::translate(const QString& sql)
{
    BatchRun run;
    startRun(run);
    auto batch = parse(sql, run);
    QStringList out;
    std::function<void(const Stmt&)> walk = [&](const Stmt& st) {
        switch (st.kind) {
        case StmtKind::Declare:
            // Names are recorded without their values, since translating the later statements
            // takes only the types.
            for (size_t i = 0; i < st.sets.size(); ++i)
                run.vars.insert(st.sets[i].column, Variable{st.varTypes[i], Value()});
            return;
        case StmtKind::Set:
        case StmtKind::Nothing:
        case StmtKind::Begin:
        case StmtKind::Commit:
        case StmtKind::Rollback:
        case StmtKind::Break:
        case StmtKind::Continue:
        case StmtKind::Return:
        case StmtKind::Print:
        case StmtKind::Raiserror: return;
        case StmtKind::If:
        case StmtKind::While:
            out << translating(st.text, [&] {
                       return translateCondition(*st.condition, executor_.catalog(), varTypes(run));
                   }).sql;
            for (const auto& s : st.body)
                walk(*s);
            return;
        case StmtKind::Block:
            for (const auto& s : st.body)
                walk(*s);
            return;
        default: break;
        }
        // A statement that cannot be translated becomes a comment line with its message, and the
        // ones after it are still shown.
        try {
            for (const Step& s : plan(st, run).steps) {
                if (s.kind == StepKind::SaveIndexes)
                    out << "-- the indexes of " + s.table + " are kept";
                else if (s.kind == StepKind::RestoreIndexes)
                    out << "-- the indexes are created again";
                else
                    out << s.sql;
            }
        } catch (const DbError& e) {
            out << "-- " + e.message();
        }
    };
    for (const auto& st : batch->statements)
        walk(*st);
    return out.join(";\n");
}

} // namespace canteen::db
