// Mutated statements of the corpus (tests/corpus/*.sql) through the
// translator and the embedded database: whatever the text, the statement
// runs or is refused with an error; the process never dies.
//
// The suite runs a bounded number of cases with a fixed seed. By hand:
//   CANTEEN_FUZZ_CASES=1000000 CANTEEN_FUZZ_SEED=7 tests/test_tsql_fuzz
//   CANTEEN_FUZZ_CASES=100000000 CANTEEN_FUZZ_SECONDS=1200 tests/test_tsql_fuzz   (for 20 minutes)
//   CANTEEN_FUZZ_CASE=1234 tests/test_tsql_fuzz     (one case, printed)
//   CANTEEN_FUZZ_CASE=0 CANTEEN_FUZZ_SQL='select …' tests/test_tsql_fuzz   (a text of your own)
// A case that kills the process prints its number and text first; it then
// belongs in the cases of test_tsql_errors.cpp.

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "corpus/corpus_reader.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "schema/schema.h"

namespace {

using canteen::db::SqliteConnection;

// The case running, for the signal handler.
QByteArray g_running;

void reportCrash(int sig)
{
    const char head[] = "\n[ FUZZ     ] the process died on this case:\n";
    (void)!write(2, head, sizeof head - 1);
    (void)!write(2, g_running.constData(), static_cast<size_t>(g_running.size()));
    (void)!write(2, "\n", 1);
    signal(sig, SIG_DFL);
    raise(sig);
}

long long envNumber(const char* name, long long fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : fallback;
}

// Words and marks of a statement: identifiers, numbers, strings, operators.
QStringList tokens(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral(R"(N?'(?:[^']|'')*'|[\w@#.$]+|<>|<=|>=|!=|\S)"));
    QStringList out;
    for (auto it = re.globalMatch(sql); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

// Texts that reach the corners: limits of the types, odd literals, the
// words that open and close constructs.
const QStringList& dictionary()
{
    static const QStringList words = {"(",
                                      ")",
                                      ",",
                                      "select",
                                      "from",
                                      "where",
                                      "null",
                                      "'",
                                      "''",
                                      "-9223372036854775808",
                                      "9223372036854775807",
                                      "2147483647",
                                      "-2147483648",
                                      "1e308",
                                      "1e-300",
                                      "0",
                                      "0.0",
                                      "/",
                                      "%",
                                      "*",
                                      "+",
                                      "-",
                                      "and",
                                      "or",
                                      "not",
                                      "case",
                                      "when",
                                      "then",
                                      "else",
                                      "end",
                                      "union",
                                      "union all",
                                      "group by",
                                      "with rollup",
                                      "order by",
                                      "having",
                                      "--",
                                      "/*",
                                      "*/",
                                      "'x'",
                                      "N'中文'",
                                      "@v",
                                      "?",
                                      "#t",
                                      "[",
                                      "]",
                                      "convert(int,",
                                      "cast(",
                                      "as money)",
                                      "as int)",
                                      "as bigint)",
                                      "as numeric(5,2))",
                                      "'2023-02-30'",
                                      "'23:59:59.999'",
                                      "getdate()",
                                      "99999999999999999999999",
                                      ".",
                                      "=",
                                      "<>",
                                      "like",
                                      "'%'",
                                      "exists",
                                      "in (",
                                      "top 1",
                                      "distinct",
                                      "into",
                                      "count(*)",
                                      "sum(",
                                      "avg(",
                                      "isnull(",
                                      "len(",
                                      "substring(",
                                      "datediff(day,",
                                      "dateadd(month,",
                                      "1",
                                      "-1",
                                      ";",
                                      "go",
                                      "begin",
                                      "if",
                                      "declare @v int",
                                      "set @v =",
                                      "insert",
                                      "update",
                                      "delete",
                                      "values",
                                      "between",
                                      "is",
                                      "join",
                                      "left join",
                                      "on",
                                      "as",
                                      "'abc  '",
                                      "999999999999.99",
                                      "0x1F",
                                      "\t",
                                      "\n",
                                      "while",
                                      "break",
                                      "continue",
                                      "return",
                                      "print",
                                      "raiserror(",
                                      "with ties",
                                      "all (",
                                      "any (",
                                      "some (",
                                      "@@trancount",
                                      "begin tran",
                                      "commit",
                                      "rollback",
                                      "stuff(",
                                      "'20230601 07:30:00'",
                                      "'06/02/2023'",
                                      "'Jun  1 2023  7:30PM'",
                                      "convert(varchar(30),",
                                      ", 126)",
                                      ", 103)"};
    return words;
}

// A token that may stand as an expression: a number, a text, a variable, a name.
bool isValue(const QString& w)
{
    static const QRegularExpression word(QStringLiteral(R"(^(\d|'|N'|@|[A-Za-z_]\w*$))"));
    static const QStringList keywords = {"select",  "from",   "where", "group",  "order",  "by",      "and",   "or",
                                         "not",     "as",     "on",    "join",   "left",   "right",   "inner", "insert",
                                         "update",  "delete", "set",   "into",   "values", "union",   "all",   "case",
                                         "when",    "then",   "else",  "end",    "in",     "is",      "null",  "like",
                                         "between", "having", "with",  "rollup", "top",    "distinct"};
    return word.match(w).hasMatch() && !keywords.contains(w, Qt::CaseInsensitive);
}

// One mutation of a token list.
void mutate(QStringList& t, const QStringList& other, std::mt19937_64& rnd)
{
    const auto pick = [&](qsizetype n) {
        return n <= 0 ? qsizetype(0) : static_cast<qsizetype>(rnd() % static_cast<quint64>(n));
    };
    const qsizetype n = t.size();
    // sizes spread over powers of two, so that a few cases are very large
    const auto large = [&](int maxBits) {
        return 1 + static_cast<int>(rnd() % (1ULL << (rnd() % static_cast<quint64>(maxBits))));
    };
    // a value token, tried a few times, for the mutations that keep the
    // statement's form (so that most cases reach the translator and the
    // database, not only the parser)
    const auto pickValue = [&] {
        qsizetype at = pick(n);
        for (int k = 0; k < 8 && n > 0 && !isValue(t[at]); ++k)
            at = pick(n);
        return at;
    };
    // half the cases keep the form: nesting, chains, conversions, limits
    static const int kinds[] = {5, 6, 8, 9, 5, 6, 8, 9, 0, 1, 2, 3, 4, 7, 10, 10, 11, 12, 11, 13, 14, 15, 16, 17, 18, 19, 11, 16};
    switch (kinds[rnd() % std::size(kinds)]) {
    case 0: // drop a span
        if (n > 1) {
            const qsizetype at = pick(n), len = 1 + pick(std::min<qsizetype>(4, n - at));
            t.remove(at, std::min(len, n - at));
        }
        break;
    case 1: { // repeat a span
        const qsizetype at = pick(n), len = 1 + pick(std::min<qsizetype>(6, n - at));
        const QStringList span = t.mid(at, len);
        const int times = 1 + static_cast<int>(rnd() % 4);
        for (int k = 0; k < times; ++k)
            for (qsizetype j = span.size(); j-- > 0;)
                t.insert(at, span[j]);
        break;
    }
    case 2: // a word of the dictionary in place of a token
        if (n > 0)
            t[pick(n)] = dictionary()[pick(dictionary().size())];
        break;
    case 3: // a word of the dictionary put in
        t.insert(pick(n + 1), dictionary()[pick(dictionary().size())]);
        break;
    case 4: // a token of another statement
        if (!other.isEmpty())
            t.insert(pick(n + 1), other[pick(other.size())]);
        break;
    case 5: { // deep nesting of a value
        const qsizetype at = pickValue();
        const int depth = large(14);
        const bool query = rnd() % 2 == 0;
        for (int k = 0; k < depth; ++k)
            t.insert(at, query ? QStringLiteral("(select") : QStringLiteral("("));
        for (int k = 0; k < depth; ++k)
            t.insert(std::min(t.size(), at + depth + 1 + k), QStringLiteral(")"));
        break;
    }
    case 6: { // a long chain after a value
        const qsizetype at = n > 0 ? pickValue() + 1 : 0;
        static const char* links[] = {"and 1 = 1", "or 1 = 0", "+ 1", "- 1", "* 1", "+ 'x'"};
        const QString link = QString::fromUtf8(links[rnd() % 6]);
        const int times = large(17);
        QStringList chain;
        for (int k = 0; k < times; ++k)
            chain << link;
        t.insert(at, chain.join(' '));
        break;
    }
    case 7: // two tokens swapped
        if (n > 1)
            t.swapItemsAt(pick(n), pick(n));
        break;
    case 8: // a token converted
        if (n > 0) {
            static const char* types[] = {"int", "bigint", "money", "numeric(5,2)", "float", "varchar", "datetime", "bit"};
            QString& w = t[pickValue()];
            w = QStringLiteral("cast(%1 as %2)").arg(w, QString::fromUtf8(types[rnd() % 8]));
        }
        break;
    case 9: // a token in arithmetic with a value at a limit
        if (n > 0) {
            static const char* ops[] = {"/", "%", "*", "+", "-"};
            static const char* values[] = {"-1",   "0",  "2", "1e-300", "1e308", "2147483647", "-9223372036854775808",
                                           "0.01", "'1'"};
            QString& w = t[pickValue()];
            w = QStringLiteral("(%1 %2 %3)").arg(w, QString::fromUtf8(ops[rnd() % 5]), QString::fromUtf8(values[rnd() % 9]));
        }
        break;
    case 11: // a value inside a date function whose date part is not a name
        if (n > 0) {
            static const char* forms[] = {"datepart(%2, %1)",
                                          "datename(%2, %1)",
                                          "dateadd(%2, 1, %1)",
                                          "datediff(%2, %1, %1)",
                                          "dateadd(day, %2, %1)",
                                          "datediff(day, %2, %1)",
                                          "datepart(%2, (select max(rq) from cyBill))",
                                          "datename(month, (select %1))",
                                          "dateadd(%2, (select %1), getdate())"};
            static const char* parts[] = {"(select 1)",
                                          "x.day",
                                          "1",
                                          "'day'",
                                          "(select top 1 kh from cyBill)",
                                          "(select null)",
                                          "(select 'day')",
                                          "(select max(rq) from cyBill)",
                                          "day(getdate())"};
            QString& w = t[pickValue()];
            w = QString::fromUtf8(forms[rnd() % std::size(forms)])
                    .replace(QLatin1String("%2"), QString::fromUtf8(parts[rnd() % std::size(parts)]))
                    .replace(QLatin1String("%1"), w);
        }
        break;
    case 12: // a token as a subquery
        if (n > 0)
            t[pick(n)] = QStringLiteral("(select 1)");
        break;
    case 13: { // the statement inside a WHILE loop that leaves by BREAK or CONTINUE
        static const char* exits[] = {"if @__w = 2 break", "if @__w % 2 = 1 continue", "if @__w > 1 return", ""};
        t.prepend(QStringLiteral("declare @__w int = 0 while @__w < %1 begin set @__w = @__w + 1 %2")
                      .arg(large(4))
                      .arg(QString::fromUtf8(exits[rnd() % 4])));
        t.append(QStringLiteral("end"));
        break;
    }
    case 14: // messages before the statement, with its values as arguments
        if (n > 0) {
            static const char* formats[] = {"'%s %d'", "'%5.2s|%-4d|%x'", "'%*d %%'", "'%d'", "N'中文 %s'", "null"};
            static const char* severities[] = {"0", "10", "11", "16", "18", "19", "20", "-1", "(select 16)"};
            const QString a = t[pickValue()], b = t[pickValue()];
            t.prepend(rnd() % 3 == 0
                          ? QStringLiteral("print %1").arg(a)
                          : QStringLiteral("raiserror(%1, %2, 1, %3, %4)")
                                .arg(QString::fromUtf8(formats[rnd() % 6]), QString::fromUtf8(severities[rnd() % 9]), a, b));
        }
        break;
    case 15: { // nested transactions around the statement, ended in any order
        static const char* ends[] = {"commit", "commit commit", "rollback", "commit rollback", "rollback commit", ""};
        t.prepend(rnd() % 2 ? QStringLiteral("begin tran begin tran") : QStringLiteral("begin tran"));
        t.append(QString::fromUtf8(ends[rnd() % 6]) + QStringLiteral(" select @@trancount"));
        break;
    }
    case 16: // a comparison with ALL, ANY or SOME of a subquery after a value
        if (n > 0) {
            static const char* quantifiers[] = {"all", "any", "some"};
            static const char* ops[] = {"=", "<>", ">", "<=", ">="};
            static const char* subqueries[] = {"select kh from cyBill",
                                               "select top 2 with ties je from cyBill order by je",
                                               "select null",
                                               "select 1 where 1 = 0",
                                               "select kh, jh from cyBill",
                                               "select *  from cyJG"};
            t.insert(pickValue() + 1, QStringLiteral("%1 %2 (%3)")
                                          .arg(QString::fromUtf8(ops[rnd() % 5]), QString::fromUtf8(quantifiers[rnd() % 3]),
                                               QString::fromUtf8(subqueries[rnd() % 6])));
        }
        break;
    case 17: // a value through STUFF, TOP … WITH TIES, or a datetime style
        if (n > 0) {
            static const char* forms[] = {
                "stuff(%1, %2, %2, 'x')",    "stuff(%1, 1, %2, null)",  "convert(varchar(30), %1, %3)",
                "convert(datetime, %1, %3)", "cast(%1 as varchar(%2))", "(select top (%2) with ties %1 from cyBill order by kh)"};
            static const char* numbers[] = {"0", "1", "-1", "2147483647", "(select 1)", "null"};
            static const char* styles[] = {"0", "100", "101", "103", "104", "110", "126", "1", "3", "4", "10", "999"};
            QString& w = t[pickValue()];
            w = QString::fromUtf8(forms[rnd() % 6])
                    .replace(QLatin1String("%2"), QString::fromUtf8(numbers[rnd() % 6]))
                    .replace(QLatin1String("%3"), QString::fromUtf8(styles[rnd() % 12]))
                    .replace(QLatin1String("%1"), w);
        }
        break;
    case 18: { // a TOP turned into TOP … WITH TIES, or one put after SELECT
        const qsizetype top = t.indexOf(QRegularExpression(QStringLiteral("^top$"), QRegularExpression::CaseInsensitiveOption));
        const qsizetype select =
            t.indexOf(QRegularExpression(QStringLiteral("^select$"), QRegularExpression::CaseInsensitiveOption));
        if (top >= 0 && top + 1 < t.size())
            t.insert(top + 2, QStringLiteral("with ties"));
        else if (select >= 0)
            t.insert(select + 1, QStringLiteral("top %1 with ties").arg(large(6)));
        break;
    }
    case 19: { // a table joined with everything: a result past the bound
        const qsizetype at = t.indexOf(QRegularExpression(QStringLiteral("^from$"), QRegularExpression::CaseInsensitiveOption));
        if (at >= 0 && at + 1 < t.size())
            t.insert(at + 2, QStringLiteral("cross join cyBill __x1 cross join cyBill __x2 cross join cyBill __x3"));
        break;
    }
    default: { // one character changed inside a token
        if (n == 0)
            break;
        QString& w = t[pick(n)];
        static const QString marks = QStringLiteral("'\"[]()-*/%.,;@#?9eE\\ ");
        const QChar c = marks[pick(marks.size())];
        if (w.isEmpty() || rnd() % 2)
            w.insert(pick(w.size() + 1), c);
        else
            w[pick(w.size())] = c;
        break;
    }
    }
}

class Fuzz : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QDir corpus(QStringLiteral(CANTEEN_SOURCE_DIR "/tests/corpus"));
        for (const QString& file : corpus.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
            for (const auto& s : canteen::testsupport::readCorpus(corpus.filePath(file)))
                statements_.push_back(tokens(s.sql));
    }
    static std::vector<QStringList> statements_;
};
std::vector<QStringList> Fuzz::statements_;

TEST_F(Fuzz, MutatedCorpusStatementsRunOrFail)
{
    ASSERT_GT(statements_.size(), 100u);
    const long long cases = envNumber("CANTEEN_FUZZ_CASES", 2000);
    const long long seed = envNumber("CANTEEN_FUZZ_SEED", 1);
    const long long only = envNumber("CANTEEN_FUZZ_CASE", -1);
    const long long seconds = envNumber("CANTEEN_FUZZ_SECONDS", 0); // 0: no limit of time
    // a case that runs longer is stopped (a mutated join of everything with
    // everything is slow, not wrong); it counts as refused
    const long long caseSeconds = envNumber("CANTEEN_FUZZ_CASE_SECONDS", 10);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SqliteConnection conn(dir.filePath(QStringLiteral("fuzz.db")));
    // a result that grows past this fails (a mutated cross join), as a console's would past its bound
    conn.setResultLimit(0, envNumber("CANTEEN_FUZZ_RESULT_MB", 64) << 20);
    conn.setMessageHandler([](const canteen::db::ServerMessage&) {});
    canteen::schema::createDatabase(conn);
    // a small site: enough rows for the statements to find some, few enough
    // that a mutated join of everything with everything still ends
    canteen::schema::fillDemoData(conn, 1, QDate(2026, 12, 30), 1);

    // on a stack of its own: a stack overflow is one of the deaths to report
    static std::vector<char> altStack(1 << 16);
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = reportCrash;
    sa.sa_flags = SA_ONSTACK;
    for (int sig : {SIGSEGV, SIGFPE, SIGABRT, SIGBUS})
        sigaction(sig, &sa, nullptr);

    // the watchdog of slow cases
    std::atomic<long long> caseStarted{-1}; // ms on `total`, -1 between cases
    std::atomic<bool> done{false};
    long long stopped = 0;
    QElapsedTimer total;
    total.start();
    std::thread watchdog([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const long long started = caseStarted;
            if (started >= 0 && total.elapsed() - started > caseSeconds * 1000) {
                conn.interrupt();
                caseStarted = -1;
            }
        }
    });
    struct Join {
        std::atomic<bool>& done;
        std::thread& t;
        ~Join()
        {
            done = true;
            t.join();
        }
    } join{done, watchdog};

    // the case that raised the peak of memory most
    const auto peakKb = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<long long>(u.ru_maxrss);
    };
    long long peak = peakKb(), biggestRise = 0, biggestCase = -1;

    long long run = 0, refused = 0, slowestCase = -1;
    QHash<QString, long long> reasons;
    double slowestMs = 0;
    QString slowestText;
    for (long long i = only >= 0 ? only : 0; i < (only >= 0 ? only + 1 : cases); ++i) {
        // every case from (seed, number) alone, so that one can be run again by itself
        std::mt19937_64 rnd(static_cast<quint64>(seed) * 1000003ULL + static_cast<quint64>(i));
        QStringList t = statements_[rnd() % statements_.size()];
        const QStringList& other = statements_[rnd() % statements_.size()];
        const int mutations = rnd() % 4 == 0 ? 2 + static_cast<int>(rnd() % 2) : 1;
        for (int m = 0; m < mutations; ++m)
            mutate(t, other, rnd);
        const QString sql = std::getenv("CANTEEN_FUZZ_SQL") ? QString::fromUtf8(std::getenv("CANTEEN_FUZZ_SQL")) : t.join(' ');
        g_running = QStringLiteral("case %1 (seed %2): %3").arg(i).arg(seed).arg(sql).toUtf8();
        if (only >= 0)
            std::cout << g_running.constData() << "\n";
        QElapsedTimer timer;
        timer.start();
        caseStarted = total.elapsed();
        // each case on the same data: its changes are rolled back
        try {
            conn.begin();
        } catch (const canteen::db::DbError&) {
            // a mutated COMMIT left a transaction open or closed one: go on from here
        }
        try {
            conn.queryAll(sql);
        } catch (const canteen::db::DbError& e) {
            ++refused;
            if (e.message().startsWith(QLatin1String("interrupted")))
                ++stopped;
            if (only >= 0)
                std::cout << "error: " << e.message().toStdString() << "\n";
            // the kinds of refusal, by the start of their message
            static const QRegularExpression detail(QStringLiteral(" (near|at line|'|\"|[0-9]).*$"));
            ++reasons[e.message().left(60).remove(detail)];
        }
        caseStarted = -1;
        if (conn.inTransaction())
            conn.rollback();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (const long long now = peakKb(); now > peak) {
            if (now - peak > biggestRise) {
                biggestRise = now - peak;
                biggestCase = i;
            }
            peak = now;
        }
        if (ms > slowestMs) {
            slowestMs = ms;
            slowestCase = i;
            slowestText = sql.left(300);
        }
        ++run;
        if (run % 100000 == 0)
            std::cout << "[ FUZZ     ] " << run << " statements, " << refused << " refused, " << total.elapsed() / 1000
                      << " s; slowest so far case " << slowestCase << " (" << slowestMs << " ms); " << stopped
                      << " stopped; peak " << peak / 1024 << " MB, most raised by case " << biggestCase << std::endl;
        if (seconds > 0 && total.elapsed() > seconds * 1000)
            break;
    }
    std::cout << "[ FUZZ     ] seed " << seed << ": " << run << " statements, " << refused
              << " refused with an error, 0 crashes, " << total.elapsed() << " ms; slowest case " << slowestCase << " ("
              << slowestMs << " ms): " << slowestText.toStdString() << "\n";
    std::cout << "[ FUZZ     ] " << stopped << " stopped after " << caseSeconds << " s; peak memory " << peak / 1024
              << " MB, raised most (by " << biggestRise / 1024 << " MB) by case " << biggestCase << "\n";
    std::vector<std::pair<long long, QString>> top;
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        top.emplace_back(it.value(), it.key());
    std::sort(top.rbegin(), top.rend());
    for (size_t k = 0; k < top.size() && k < 8; ++k)
        std::cout << "[ FUZZ     ]   " << top[k].first << " × " << top[k].second.toStdString() << "\n";
    if (seconds == 0) {
        EXPECT_EQ(run, only >= 0 ? 1 : cases);
    }
}

} // namespace
