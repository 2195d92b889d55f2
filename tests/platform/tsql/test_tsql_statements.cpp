// Statements of the maintenance console's users, written as SQL Server's
// Transact-SQL reference describes them (learn.microsoft.com/en-us/sql/t-sql/
// …): control of flow, nested transactions, messages. Each case names its
// rule and page; expected values and messages are the documented ones.
#include "test_tsql_fixture.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

class Statements : public TsqlTest {
protected:
    void SetUp() override
    {
        TsqlTest::SetUp();
        conn->setMessageHandler([this](const ServerMessage& m) { messages.push_back(m); });
    }
    QStringList messageTexts() const
    {
        QStringList out;
        for (const ServerMessage& m : messages)
            out << m.text;
        return out;
    }
    std::vector<ServerMessage> messages;
};

// language-elements/while-transact-sql: the statement repeats while the
// condition is true; BREAK leaves the innermost loop, CONTINUE starts its
// next round and skips the statements after it.
TEST_F(Statements, WhileBreakContinue)
{
    conn->execute("create table t(id int)");
    checkCases({
        {"while: BREAK and CONTINUE",
         "declare @i int = 0, @s int = 0 "
         "while @i < 10 begin set @i = @i + 1 if @i % 2 = 0 continue if @i > 7 break set @s = @s + @i end "
         "select @i, @s",
         "9|16"},
        {"while: a false condition never runs the body", "declare @n int = 0 while 1 = 0 set @n = 1 select @n", "0"},
        {"while: BREAK leaves the innermost loop only",
         "declare @i int = 0, @j int, @c int = 0 "
         "while @i < 3 begin set @i = @i + 1 set @j = 0 while 1 = 1 begin set @j = @j + 1 set @c = @c + 1 "
         "if @j = 2 break end end select @i, @c",
         "3|6"},
        {"while: a condition with a subquery, a loop that changes its table",
         "insert into t values (1), (2), (3) while (select count(*) from t) > 0 "
         "delete from t where id = (select min(id) from t) select count(*) from t",
         "0"},
        {"while: the statement after the loop runs", "declare @i int = 0 while @i < 5 set @i = @i + 1 select @i", "5"},
        {"break: only inside WHILE (Msg 135)", "declare @i int = 0 if @i = 0 break", nullptr,
         "Cannot use a BREAK statement outside the scope of a WHILE statement."},
        {"continue: only inside WHILE (Msg 136)", "continue", nullptr,
         "Cannot use a CONTINUE statement outside the scope of a WHILE statement."},
        {"return: leaves the batch at once", "declare @i int = 1 if @i = 1 begin select 'first' return end select 'second'",
         "first"},
    });
}

// A loop of short statements still hears a stop: interrupt() ends it.
TEST_F(Statements, EndlessLoopStopsOnInterrupt)
{
    int rounds = 0;
    conn->setProgressHook([&] { return ++rounds < 5; });
    try {
        conn->execute("declare @i int = 0 while 1 = 1 set @i = @i + 1");
        ADD_FAILURE() << "the loop ended by itself";
    } catch (const StatementStopped&) {}
    EXPECT_EQ(rounds, 5);
}

// language-elements/begin-transaction-transact-sql, commit-transaction,
// rollback-transaction, functions/trancount-transact-sql: BEGIN TRAN adds 1
// to @@TRANCOUNT; COMMIT takes 1 off and commits only when it reaches 0;
// ROLLBACK rolls back to the outermost BEGIN and sets @@TRANCOUNT to 0.
TEST_F(Statements, NestedTransactions)
{
    conn->execute("create table t(id int)");
    checkCases({
        {"trancount: 0 outside a transaction", "select @@trancount", "0"},
        {"begin-transaction: each BEGIN TRAN adds 1", "begin tran begin transaction select @@trancount", "2"},
        {"commit-transaction: an inner COMMIT only decrements", "insert into t values (1) commit select @@trancount", "1"},
        {"rollback-transaction: ROLLBACK ends all levels, the inner commit's rows go too",
         "begin tran insert into t values (2) commit rollback select @@trancount, count(*) from t", "0|0"},
        {"commit-transaction: COMMIT with no transaction is error 3902", "commit", nullptr,
         "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"rollback-transaction: ROLLBACK with no transaction is error 3903", "rollback tran", nullptr,
         "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"commit-transaction: the outermost COMMIT makes the rows stay",
         "begin tran insert into t values (3) begin tran insert into t values (4) commit commit "
         "select @@trancount, count(*) from t",
         "0|2"},
    });
    EXPECT_FALSE(conn->inTransaction());
}

// @@TRANCOUNT belongs to the connection: it holds across batches, and a
// transaction the program began on the connection counts as one level.
TEST_F(Statements, TransactionCountAcrossBatches)
{
    conn->execute("create table t(id int)");
    conn->execute("begin tran");
    conn->execute("begin tran insert into t values (1)");
    EXPECT_EQ(one("select @@trancount"), "2");
    conn->execute("commit");
    EXPECT_TRUE(conn->inTransaction());
    conn->execute("commit");
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(one("select count(*) from t"), "1");

    conn->begin();
    EXPECT_EQ(one("select @@trancount"), "1");
    conn->execute("begin tran insert into t values (2) commit");
    EXPECT_TRUE(conn->inTransaction());
    conn->rollback();
    EXPECT_EQ(one("select @@trancount, count(*) from t"), "0|1");
}

// language-elements/print-transact-sql: PRINT returns a message to the
// client; a value that is not text is converted implicitly, NULL prints an
// empty line. Messages come in order and say how many results were before.
TEST_F(Statements, PrintSendsMessages)
{
    conn->execute("declare @n int = 5 print 'start' print @n print 'n = ' + convert(varchar(10), @n) print null");
    EXPECT_EQ(messageTexts(), (QStringList{"start", "5", "n = 5", ""}));
    messages.clear();
    const auto results = conn->queryAll("print 'a' select 1 print 'b' select 2 select 3 print 'c'");
    ASSERT_EQ(results.size(), 3u);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].resultSets, 0);
    EXPECT_EQ(messages[1].resultSets, 1);
    EXPECT_EQ(messages[2].resultSets, 3);
    EXPECT_EQ(messages[1].severity, 0);
}

// language-elements/raiserror-transact-sql: the message takes printf-like
// placeholders %[flag][width][.precision]type with the arguments in
// order; severity 10 or lower is an informational message, 11 to 19 an
// error returned to the caller (the batch goes on); above 18 WITH LOG is
// needed; the error number of a message text is 50000.
TEST_F(Statements, RaiserrorMessagesAndErrors)
{
    conn->execute("raiserror('Value %d of %s', 10, 1, 5, 'x')");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Value 5 of x");
    EXPECT_EQ(messages[0].number, 50000);
    EXPECT_EQ(messages[0].severity, 10);
    EXPECT_EQ(messages[0].state, 1);

    struct Format {
        const char* rule;
        const char* call;
        const char* text;
    };
    const Format formats[] = {
        {"raiserror: width, left-justified, zero-filled", "raiserror('%5d|%-5d|%05d', 0, 1, 42, 42, 42)", "   42|42   |00042"},
        {"raiserror: x and X hexadecimal, # prefix", "raiserror('%x %X %#x', 0, 1, 255, 255, 255)", "ff FF 0xff"},
        {"raiserror: u unsigned, o octal", "raiserror('%u %o', 0, 1, -1, 8)", "4294967295 10"},
        {"raiserror: precision cuts a string", "raiserror('<%.3s>', 0, 1, N'abcdef')", "<abc>"},
        {"raiserror: width * from the arguments", "raiserror('<%*s>', 0, 1, 4, 'ab')", "<  ab>"},
        {"raiserror: %% is a percent sign", "raiserror('100%% done', 0, 1)", "100% done"},
        {"raiserror: a missing argument gives (null)", "raiserror('a %s b %d', 0, 1, 'x')", "a x b (null)"},
        {"raiserror: plus sign flag", "raiserror('%+d %+d', 0, 1, 7, -7)", "+7 -7"},
        {"raiserror: arguments from variables", "declare @m varchar(20) = 'row %d', @i int = 3 raiserror(@m, 1, 2, @i)", "row 3"},
    };
    for (const Format& f : formats) {
        messages.clear();
        conn->execute(QString::fromUtf8(f.call));
        ASSERT_EQ(messages.size(), 1u) << f.rule;
        EXPECT_EQ(messages[0].text, QString::fromUtf8(f.text)) << f.rule;
    }

    conn->execute("create table t(id int)");
    messages.clear();
    EXPECT_EQ(errorOf("raiserror('Order %d is closed', 16, 1, 12) insert into t values (1)"), "Order 12 is closed");
    EXPECT_EQ(one("select count(*) from t"), "1") << "raiserror: the batch goes on after an error of severity 16";
    EXPECT_TRUE(messages.empty());
    checkCases({
        {"raiserror: severity 11 is an error", "raiserror('eleven', 11, 1)", nullptr, "eleven"},
        {"raiserror: above 18 needs WITH LOG (Msg 2754)", "raiserror('x', 19, 1)", nullptr,
         "Error severity levels greater than 18 can only be specified by members of the sysadmin role, using the WITH LOG "
         "option."},
        {"raiserror: an argument of the wrong type (Msg 2786)", "raiserror('%d', 16, 1, 'x')", nullptr,
         "The data type of substitution parameter 1 does not match the expected type of the format specification."},
        {"raiserror: a message number not in sys.messages (Msg 18054)", "raiserror(50001, 16, 1)", nullptr,
         "Error 50001, severity 16, state 1 was raised, but no message with that error number was found in sys.messages."},
        {"raiserror: numbers below 13000 are invalid (Msg 2732)", "raiserror(5, 16, 1)", nullptr,
         "Error number 5 is invalid. The number must be from 13000 through 2147483647 and it cannot be 50000."},
        {"raiserror: WITH NOWAIT is accepted", "raiserror('now', 0, 1) with nowait select 1", "1"},
        {"raiserror: RETURN after it ends the batch", "if 1 = 1 begin raiserror('stop', 16, 1) return end select 1", nullptr,
         "stop"},
    });
}

} // namespace

namespace {

// A result that grows past the connection's bound fails with a clear error
// instead of taking the machine's memory (a cross join of a few thousand
// rows with itself would be billions); the connection goes on working.
TEST_F(Statements, ResultsAreBounded)
{
    conn->execute("create table t(id int, s varchar(40)) declare @i int = 0 "
                  "while @i < 1000 begin insert into t values (@i, replicate('x', 40)) set @i = @i + 1 end");
    EXPECT_EQ(one("select count(*) from t"), "1000");
    EXPECT_EQ(rows("select * from t").size(), 1000) << "the default bound holds an ordinary result";

    conn->setResultLimit(0, 1 << 20); // 1 MB
    try {
        conn->query("select * from t a cross join t b cross join t c");
        ADD_FAILURE() << "a billion rows were held";
    } catch (const ResultTooLarge& e) {
        EXPECT_TRUE(e.message().startsWith("The result is larger than this connection allows (at most 1 MB of rows)"))
            << e.message().toStdString();
    }
    EXPECT_EQ(one("select count(*) from t a cross join t b"), "1000000") << "a count over many rows is no large result";
    // a sort holds every row of the join before the first one comes out: its memory counts
    try {
        conn->query("select a.s, b.id from t a cross join t b order by a.s, b.id desc");
        ADD_FAILURE() << "the sort of a million rows was held";
    } catch (const ResultTooLarge& e) {
        EXPECT_TRUE(
            e.message().startsWith("The statement needs more memory than this connection allows for a result (at most 1 MB)"))
            << e.message().toStdString();
    }

    conn->setResultLimit(500, 0);
    EXPECT_EQ(rows("select top 500 id from t").size(), 500);
    EXPECT_EQ(errorOf("select id from t"),
              "The result is larger than this connection allows (at most 500 rows): "
              "the statement was stopped after 500 rows. Narrow it with WHERE or TOP, or raise the bound.");
    // the results of one batch count together, also read in pages
    EXPECT_THROW(conn->queryAll("select top 300 id from t select top 300 id from t"), ResultTooLarge);
    struct Pages : RowSink {
        void begin(const Dataset&) override {}
        bool page(std::vector<QVector<Value>>& r) override
        {
            n += static_cast<int>(r.size());
            return true;
        }
        int n = 0;
    } sink;
    EXPECT_THROW(conn->queryInPages("select id from t", {}, 100, sink), ResultTooLarge);
    EXPECT_EQ(sink.n, 500);

    // inside a transaction the failed statement changes nothing else
    conn->execute("begin tran insert into t values (-1, 'y')");
    EXPECT_THROW(conn->query("select * from t"), ResultTooLarge);
    EXPECT_EQ(one("select @@trancount, count(*) from t where id = -1"), "1|1");
    conn->execute("rollback");
    conn->setResultLimit(0, 0);
    EXPECT_EQ(rows("select * from t a cross join (select top 3 id from t) b").size(), 3000) << "no bound";
}

} // namespace

namespace {

// string-functions/stuff-transact-sql: STUFF deletes `length` characters
// from `start` and inserts the replacement there; a start of 0 or less or
// past the end, or a negative length, gives NULL; a length past the end
// deletes to the end.
TEST_F(Statements, Stuff)
{
    checkCases({
        {"stuff: the documented example", "select stuff('abcdef', 2, 3, 'ijklmn')", "aijklmnef"},
        {"stuff: length 0 inserts", "select stuff('abc', 2, 0, 'x')", "axbc"},
        {"stuff: a length past the end deletes to the end", "select stuff('abc', 2, 10, 'x')", "ax"},
        {"stuff: at the last character", "select stuff('abc', 3, 1, 'z')", "abz"},
        {"stuff: a NULL replacement only deletes", "select stuff('abc', 2, 1, null)", "ac"},
        {"stuff: start 0 is NULL", "select stuff('abc', 0, 1, 'x')", "NULL"},
        {"stuff: start past the end is NULL", "select stuff('abc', 4, 1, 'x')", "NULL"},
        {"stuff: a negative length is NULL", "select stuff('abc', 1, -1, 'x')", "NULL"},
        {"stuff: a NULL text is NULL", "select stuff(null, 1, 1, 'x')", "NULL"},
        {"stuff: characters, not bytes, of Unicode text", "select stuff(N'中文字', 2, 1, N'国')", "中国字"},
        {"stuff: arguments as text convert", "select stuff('abcd', '2', '2', 5)", "a5d"},
    });
}

// queries/top-transact-sql, "WITH TIES": the rows tied with the last row of
// TOP n in the ORDER BY come too, so more than n rows may come; WITH TIES
// without ORDER BY is error 1062.
TEST_F(Statements, TopWithTies)
{
    conn->execute("create table s(name varchar(10), score int, grp int)");
    conn->execute("insert into s values ('a', 10, 1), ('b', 20, 1), ('c', 20, 2), ('d', 30, 2), ('e', 20, 1)");
    const auto sortedRows = [&](const QString& sql) {
        QStringList r = rows(sql);
        r.sort();
        return r;
    };
    EXPECT_EQ(sortedRows("select top 2 with ties name from s order by score desc"), (QStringList{"b", "c", "d", "e"}));
    EXPECT_EQ(rows("select top 2 with ties name from s order by score desc").first(), "d") << "top: rows in ORDER BY order";
    EXPECT_EQ(rows("select top 1 with ties name, score from s order by score"), QStringList{"a|10"});
    EXPECT_EQ(sortedRows("select top 4 with ties name from s order by score"), (QStringList{"a", "b", "c", "e"}));
    EXPECT_EQ(sortedRows("declare @n int = 1 select top (@n) with ties name from s order by grp, score desc"),
              (QStringList{"b", "e"}));
    EXPECT_EQ(sortedRows("select top 2 with ties name, score from s order by 2"), (QStringList{"a|10", "b|20", "c|20", "e|20"}));
    EXPECT_EQ(sortedRows("select name from s where name in (select top 1 with ties name from s where score > 10 order by score)"),
              (QStringList{"b", "c", "e"}));
    checkCases({
        {"top: WITH TIES needs ORDER BY (Msg 1062)", "select top 1 with ties name from s", nullptr,
         "The TOP N WITH TIES clause is not allowed without a corresponding ORDER BY clause."},
        {"top: the count of a ranking with ties",
         "select count(*) from (select top 3 with ties name from s order by score desc) x", "4"},
        {"top: TOP 1 WITH TIES as a scalar subquery", "select (select top 1 with ties name from s order by score desc)", "d"},
    });
}

// language-elements/all-transact-sql, some-any-transact-sql: x op ALL
// (subquery) is true when the comparison is true for every row (and for no
// row), false when it is false for one, unknown otherwise; x op ANY | SOME
// is true when it is true for one row, false when false for all (and for
// no row), unknown otherwise. = ANY is IN, <> ALL is NOT IN.
TEST_F(Statements, AllAnySome)
{
    conn->execute("create table v3(v int) insert into v3 values (1), (2), (3)");
    conn->execute("create table vn(v int) insert into vn values (1), (null)");
    conn->execute("create table ve(v int)");
    const auto truth = [&](const char* predicate) {
        const QString p = QString::fromUtf8(predicate);
        return one("select case when " + p + " then 'true' when not (" + p + ") then 'false' else 'unknown' end");
    };
    struct Case {
        const char* rule;
        const char* predicate;
        const char* truth;
    };
    const Case cases[] = {
        {"all: true for every row", "3 >= all (select v from v3)", "true"},
        {"all: false for one row", "2 >= all (select v from v3)", "false"},
        {"all: true over no row", "5 > all (select v from ve)", "true"},
        {"all: a NULL row and no false: unknown", "5 > all (select v from vn)", "unknown"},
        {"all: a false row decides over a NULL one", "0 > all (select v from vn)", "false"},
        {"any: true for one row", "3 > any (select v from v3)", "true"},
        {"any: false for every row", "1 > any (select v from v3)", "false"},
        {"some: the same as ANY", "1 < some (select v from v3)", "true"},
        {"any: false over no row", "5 > any (select v from ve)", "false"},
        {"any: a true row decides over a NULL one", "5 > any (select v from vn)", "true"},
        {"any: a NULL row and no true: unknown", "0 > any (select v from vn)", "unknown"},
        {"any: = ANY is IN", "2 = any (select v from v3)", "true"},
        {"all: <> ALL is NOT IN, unknown with a NULL", "5 <> all (select v from vn)", "unknown"},
        {"all: <> ALL is NOT IN", "5 <> all (select v from v3)", "true"},
        {"any: a NULL value compared is unknown", "null > any (select v from v3)", "unknown"},
        {"all: an aggregate subquery", "3 <= all (select max(v) from v3)", "true"},
        {"all: text compares under the collation", "'B' = all (select 'b ')", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truth(c.predicate), QString::fromUtf8(c.truth)) << c.rule << "\n  " << c.predicate;

    conn->execute("create table g(id int, grp int, x int) insert into g values (1, 1, 5), (2, 1, 1), (3, 2, 9), (4, 3, 0)");
    conn->execute("create table gv(grp int, v int) insert into gv values (1, 2), (1, 4), (2, 9), (2, 10)");
    EXPECT_EQ(rows("select id from g where x > all (select v from gv where gv.grp = g.grp) order by id"), (QStringList{"1", "4"}))
        << "all: correlated, and true for a group with no row";
    EXPECT_EQ(rows("select id from g where x >= any (select v from gv where gv.grp = g.grp) order by id"),
              (QStringList{"1", "3"}));
    checkCases({
        {"all: one column only (Msg 116)", "select 1 where 1 > all (select 1, 2)", nullptr,
         "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."},
        {"all: an aggregate compared in HAVING is refused by name, not run wrong",
         "select grp from g group by grp having sum(x) > all (select v from gv)", nullptr,
         "unsupported construct > ALL with an aggregate before it"},
        {"any: = ANY with an aggregate is IN, which runs",
         "select grp from g group by grp having sum(x) = any (select v from gv)", "2"},
    });
}

} // namespace

namespace {

// data-types/datetime-transact-sql, "Supported string literal formats":
// the unseparated ISO form 'yyyymmdd hh:mi:ss' reads the same under every
// setting; numeric dates follow DATEFORMAT, mdy for the us_english login;
// alphabetic months; AM and PM. functions/cast-and-convert-transact-sql,
// "Date and time styles": 0 and 100 mon dd yyyy hh:miAM (also CAST of a
// datetime to text), 101 mm/dd/yyyy, 103 dd/mm/yyyy, 104 dd.mm.yyyy, 110
// mm-dd-yyyy, 126 yyyy-mm-ddThh:mi:ss.mmm (no .mmm when it is 0); the
// styles without the century (1, 3, 4, 10) yy; CONVERT to datetime reads
// the style's order.
TEST_F(Statements, DateLiteralsAndStyles)
{
    conn->execute("create table d(t datetime) insert into d values ('2023-06-01 07:30:05.123'), ('2023-12-24 17:05:00')");
    checkCases({
        {"datetime: unseparated ISO date and time", "select cast('20230601 07:30:00' as datetime)", "2023-06-01 07:30:00.000"},
        {"datetime: unseparated ISO date", "select convert(datetime, '20230601')", "2023-06-01 00:00:00.000"},
        {"datetime: mdy numeric date", "select cast('06/02/2023' as datetime)", "2023-06-02 00:00:00.000"},
        {"datetime: mdy with a time and hyphens", "select cast('06-02-2023 14:05' as datetime)", "2023-06-02 14:05:00.000"},
        {"datetime: two-digit year, cutoff 2049", "select cast('06/02/49' as datetime), cast('06/02/50' as datetime)",
         "2049-06-02 00:00:00.000|1950-06-02 00:00:00.000"},
        {"datetime: alphabetic month with AM/PM", "select cast('Jun  1 2023  7:30PM' as datetime)", "2023-06-01 19:30:00.000"},
        {"datetime: 12 AM is midnight", "select cast('20230601 12:15AM' as datetime)", "2023-06-01 00:15:00.000"},
        {"datetime: comparison with an unseparated literal", "select count(*) from d where t >= '20230601' and t < '20230602'",
         "1"},
        {"datetime: comparison with an mdy literal", "select count(*) from d where t > '12/24/2023'", "1"},
        {"datetime: a 13th month is out of range", "select cast('13/02/2023' as datetime)", nullptr,
         "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
        {"convert: style 0", "select convert(varchar(30), t, 0) from d order by t", "Jun  1 2023  7:30AM"},
        {"convert: style 100, PM", "select convert(varchar(30), t, 100) from d order by t desc", "Dec 24 2023  5:05PM"},
        {"cast: datetime to varchar is style 0", "select cast(t as varchar(30)) from d order by t", "Jun  1 2023  7:30AM"},
        {"convert: style 101", "select convert(varchar(10), t, 101) from d order by t", "06/01/2023"},
        {"convert: style 103", "select convert(varchar(10), t, 103) from d order by t", "01/06/2023"},
        {"convert: style 104", "select convert(varchar(10), t, 104) from d order by t", "01.06.2023"},
        {"convert: style 110", "select convert(varchar(10), t, 110) from d order by t", "06-01-2023"},
        {"convert: styles without the century",
         "select convert(varchar(8), t, 1) + ' ' + convert(varchar(8), t, 3) + ' ' + "
         "convert(varchar(8), t, 4) + ' ' + convert(varchar(8), t, 10) from d order by t",
         "06/01/23 01/06/23 01.06.23 06-01-23"},
        {"convert: style 126 with milliseconds", "select convert(varchar(30), t, 126) from d order by t",
         "2023-06-01T07:30:05.123"},
        {"convert: style 126 without them when 0", "select convert(varchar(30), t, 126) from d order by t desc",
         "2023-12-24T17:05:00"},
        {"convert: a char(n) target is padded", "select '[' + convert(char(12), t, 101) + ']' from d order by t",
         "[06/01/2023  ]"},
        {"convert: a short target cuts the text", "select convert(varchar(6), t, 0) from d order by t", "Jun  1"},
        {"convert: text in style 101 to datetime", "select convert(datetime, '06/01/2023', 101)", "2023-06-01 00:00:00.000"},
        {"convert: text in style 103 to datetime, day first", "select convert(datetime, '01/06/2023', 103)",
         "2023-06-01 00:00:00.000"},
        {"convert: text in style 104 to datetime", "select convert(datetime, '24.12.2023', 104)", "2023-12-24 00:00:00.000"},
        {"convert: text in style 110 to datetime", "select convert(datetime, '12-24-2023', 110)", "2023-12-24 00:00:00.000"},
        {"convert: text in style 126 to datetime", "select convert(datetime, '2023-06-01T07:30:05.123', 126)",
         "2023-06-01 07:30:05.123"},
        {"convert: text in style 100 to datetime", "select convert(datetime, 'Dec 24 2023  5:05PM', 100)",
         "2023-12-24 17:05:00.000"},
        {"convert: a column's text read in style 103", "declare @s varchar(20) = '24/12/2023' select convert(datetime, @s, 103)",
         "2023-12-24 00:00:00.000"},
        {"convert: style 103 refuses a month 24", "select convert(datetime, '12/24/2023', 103)", nullptr,
         "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
        {"convert: round trip through style 103",
         "select count(*) from d where convert(datetime, convert(varchar(10), t, 103), 103) = "
         "convert(datetime, convert(varchar(10), t, 112))",
         "2"},
    });
}

} // namespace

namespace {

// language-elements/declare-local-variable-transact-sql and
// data-types/table-transact-sql: DECLARE @t TABLE (…) declares a table of
// the batch, used like a table by INSERT, SELECT, UPDATE and DELETE (with an
// alias in a join); it is gone when the batch ends; its name is a variable
// name, unique in the batch; a name not declared is Msg 1087.
TEST_F(Statements, TableVariables)
{
    conn->execute("create table staff(id int, dept varchar(10)) insert into staff values (1, 'k'), (2, 'o'), (3, 'k')");
    checkCases({
        {"table variable: insert, update, delete, select",
         "declare @t table(id int primary key, name varchar(10) not null, n int default 5) "
         "insert @t(id, name) values (1, 'a'), (2, 'b') insert into @t(id, name) select id + 10, dept from staff where dept = "
         "'o' "
         "update @t set name = 'z' where id = 2 delete from @t where id = 1 "
         "select count(*), min(name), sum(n) from @t",
         "2|o|10"},
        {"table variable: joined to a table by its alias",
         "declare @k table(id int) insert @k select id from staff where dept = 'k' "
         "select count(*) from @k k join staff s on s.id = k.id",
         "2"},
        {"table variable: @@ROWCOUNT and an identity column",
         "declare @t table(id int identity(1, 1), v int) insert @t(v) select id from staff select @@rowcount, max(id) from @t",
         "3|3"},
        {"table variable: gone after its batch (Msg 1087)", "select * from @t", nullptr,
         "Must declare the table variable \"@t\"."},
        {"table variable: an undeclared one as a target", "insert into @x values (1)", nullptr,
         "Must declare the table variable \"@x\"."},
        {"table variable: declared twice in a batch", "declare @t table(id int) declare @t table(id int)", nullptr,
         "The variable name '@t' has already been declared."},
        {"table variable: the name of a scalar variable", "declare @a int declare @a table(id int)", nullptr,
         "The variable name '@a' has already been declared."},
        {"table variable: SELECT INTO does not make one", "select id into @t from staff", nullptr, "Incorrect syntax near '@t'"},
        {"table variable: in a WHILE loop",
         "declare @t table(i int) declare @i int = 0 while @i < 4 begin set @i = @i + 1 insert @t values (@i) end "
         "select sum(i) from @t",
         "10"},
    });
    // a batch that fails still drops its table variables
    EXPECT_FALSE(errorOf("declare @t table(id int) insert @t values (1) select 1 / 0").isEmpty());
    EXPECT_EQ(one("declare @t table(id int) select count(*) from @t"), "0");
    EXPECT_FALSE(conn->tableNames().join(',').contains('@'));
}

} // namespace
