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
        {"while: BREAK and CONTINUE", "declare @i int = 0, @s int = 0 "
         "while @i < 10 begin set @i = @i + 1 if @i % 2 = 0 continue if @i > 7 break set @s = @s + @i end "
         "select @i, @s", "9|16"},
        {"while: a false condition never runs the body", "declare @n int = 0 while 1 = 0 set @n = 1 select @n", "0"},
        {"while: BREAK leaves the innermost loop only", "declare @i int = 0, @j int, @c int = 0 "
         "while @i < 3 begin set @i = @i + 1 set @j = 0 while 1 = 1 begin set @j = @j + 1 set @c = @c + 1 "
         "if @j = 2 break end end select @i, @c", "3|6"},
        {"while: a condition with a subquery, a loop that changes its table",
         "insert into t values (1), (2), (3) while (select count(*) from t) > 0 "
         "delete from t where id = (select min(id) from t) select count(*) from t", "0"},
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
    } catch (const StatementStopped&) {
    }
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
        {"begin-transaction: each BEGIN TRAN adds 1",
         "begin tran begin transaction select @@trancount", "2"},
        {"commit-transaction: an inner COMMIT only decrements",
         "insert into t values (1) commit select @@trancount", "1"},
        {"rollback-transaction: ROLLBACK ends all levels, the inner commit's rows go too",
         "begin tran insert into t values (2) commit rollback select @@trancount, count(*) from t", "0|0"},
        {"commit-transaction: COMMIT with no transaction is error 3902", "commit", nullptr,
         "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"rollback-transaction: ROLLBACK with no transaction is error 3903", "rollback tran", nullptr,
         "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"commit-transaction: the outermost COMMIT makes the rows stay",
         "begin tran insert into t values (3) begin tran insert into t values (4) commit commit "
         "select @@trancount, count(*) from t", "0|2"},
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
// specifications %[flag][width][.precision]type with the arguments in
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

    struct Format { const char* rule; const char* call; const char* text; };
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
         "Error severity levels greater than 18 can only be specified by members of the sysadmin role, using the WITH LOG option."},
        {"raiserror: an argument of the wrong type (Msg 2786)", "raiserror('%d', 16, 1, 'x')", nullptr,
         "The data type of substitution parameter 1 does not match the expected type of the format specification."},
        {"raiserror: a message number not in sys.messages (Msg 18054)", "raiserror(50001, 16, 1)", nullptr,
         "Error 50001, severity 16, state 1 was raised, but no message with that error number was found in sys.messages."},
        {"raiserror: numbers below 13000 are invalid (Msg 2732)", "raiserror(5, 16, 1)", nullptr,
         "Error number 5 is invalid. The number must be from 13000 through 2147483647 and it cannot be 50000."},
        {"raiserror: WITH NOWAIT is accepted", "raiserror('now', 0, 1) with nowait select 1", "1"},
        {"raiserror: RETURN after it ends the batch", "if 1 = 1 begin raiserror('stop', 16, 1) return end select 1", nullptr, "stop"},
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

    conn->setResultLimit(0, 1 << 20);   // 1 MB
    try {
        conn->query("select * from t a cross join t b cross join t c");
        ADD_FAILURE() << "a billion rows were held";
    } catch (const ResultTooLarge& e) {
        EXPECT_TRUE(e.message().startsWith("The result is larger than this connection allows (at most 1 MB of rows)"))
            << e.message().toStdString();
    }
    EXPECT_EQ(one("select count(*) from t a cross join t b"), "1000000") << "a count over many rows is no large result";

    conn->setResultLimit(500, 0);
    EXPECT_EQ(rows("select top 500 id from t").size(), 500);
    EXPECT_EQ(errorOf("select id from t"), "The result is larger than this connection allows (at most 500 rows): "
                                            "the statement was stopped after 500 rows. Narrow it with WHERE or TOP, or raise the bound.");
    // the results of one batch count together, also read in pages
    EXPECT_THROW(conn->queryAll("select top 300 id from t select top 300 id from t"), ResultTooLarge);
    struct Pages : RowSink {
        void begin(const Dataset&) override {}
        bool page(std::vector<QVector<Value>>& r) override { n += static_cast<int>(r.size()); return true; }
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
