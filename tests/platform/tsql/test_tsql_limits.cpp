// Overflow, division by zero, subqueries of several rows, and inputs at the
// limits of nesting and length: each a clear error or the right value, as
// SQL Server gives them; never a wrong value or a dead process.

#include "test_tsql_fixture.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

// Runs statements whose result lies at a limit or just past it, and checks for the right value or
// the server's error. The fixture fills two small tables, t with values near the top of their
// types and s with small ones. Most tests hand a table of cases to `check`, which runs each
// through `outcome` and so treats values and error messages alike as text. The tests of long
// INSERTs and batches call `one` and `errorOf` directly instead, because they also look at what a
// refused statement left behind.
const char* const kIntOverflow = "Arithmetic overflow error converting expression to data type int.";
const char* const kBigintOverflow = "Arithmetic overflow error converting expression to data type bigint.";
const char* const kFloatOverflow = "Arithmetic overflow error converting expression to data type float.";
// Used where an expression or a bigint leaves the range of money. Conversions from float and
// numeric name their source type, so those cases spell out their own message.
const char* const kMoneyOverflow = "Arithmetic overflow error converting expression to data type money.";
const char* const kDivideByZero = "Divide by zero error encountered.";
const char* const kManyRows = "Subquery returned more than 1 value. This is not permitted when the subquery follows "
                              "=, !=, <, <= , >, >= or when the subquery is used as an expression.";
// Only the start of the message. The text goes on to name the limit that was passed, which the
// nesting test looks for separately.
const char* const kTooDeep = "Some part of your SQL statement is nested too deeply.";

class Limits : public TsqlTest {
protected:
    // The base set-up runs first because `conn` is inherited from it. The expected values below
    // are worked out from exactly these rows, so a changed or added row changes sums, averages and
    // counts in several tests.
    void SetUp() override
    {
        TsqlTest::SetUp();
        conn->execute("create table t(k int, a int, b bigint, m money, f float)");
        // Row 1 holds the largest int and the largest bigint, a money value that fits once but not
        // twice, and a float whose double, 2e308, is beyond the type.
        conn->execute("insert into t values (1, 2147483647, 9223372036854775807, 900000000000000, 1e308)");
        // The 1 in a and b takes each column's sum exactly one past its maximum, while m and f
        // repeat so that their sums overflow too.
        conn->execute("insert into t values (2, 1, 1, 900000000000000, 1e308)");
        conn->execute("create table s(k int, a int)");
        // The -7 gives negative operands for averages and remainders, and makes the whole column
        // add up to 1 + 2 - 7 + 4 = 0.
        conn->execute("insert into s values (1, 1), (2, 2), (3, -7), (4, 4)");
    }

    // A statement's single value, or the message it fails with.
    QString outcome(const QString& sql)
    {
        try {
            return one(sql);
        } catch (const DbError& e) {
            // An error becomes an ordinary result, so one table can mix cases that succeed with
            // cases that fail. Exceptions of other types are not caught here.
            return e.message();
        }
    }

    // The rule serves only to label a failure. The expected text is a prefix for values as well as
    // for messages, so a case need not give trailing decimals or the details that end a message.
    struct Case {
        const char* rule; // the rule of SQL Server the case checks
        QString sql;
        QString expected; // the value, or the start of the message
    };
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            const QString got = outcome(c.sql);
            // The statement is cut to 200 characters and the result to 300, because the generated
            // chains and nestings would otherwise flood the output.
            EXPECT_TRUE(got.startsWith(c.expected)) << c.rule << ": " << c.sql.left(200).toStdString() << "\n  got      "
                                                    << got.left(300).toStdString() << "\n  expected " << c.expected.toStdString();
        }
    }
};

TEST_F(Limits, IntegerArithmeticOverflowsIntoAnError)
{
    // Each step is checked in its own type, even when the final result would fit: 2147483647 + 1 -
    // 1 fails at the addition. Order therefore matters: 65536 * 65536 * 0 overflows, while 0 *
    // 65536 * 65536 stays 0 throughout, and a NULL at the front makes every later step NULL.
    // Mixing int with bigint widens first, so a + b - b fails only where a + b passes the bigint
    // maximum. The form -b - 1 reaches the bigint minimum from the stored maximum.
    check({
        {"int +", "select 2147483647 + 1", kIntOverflow},
        {"int -", "select -2147483647 - 2", kIntOverflow},
        {"int ×", "select 65536 * 32768", kIntOverflow},
        {"int ÷", "select -2147483648 / -1", kIntOverflow},
        {"int unary minus", "select -a from t where k = 1", "-2147483647"},
        {"int in range", "select 2147483646 + 1", "2147483647"},
        {"int column +", "select a + a from t where k = 1", kIntOverflow},
        {"int chain in range", "select 2147483647 - 1 + 1", "2147483647"},
        {"int chain, each step checked", "select 2147483647 + 1 - 1", kIntOverflow},
        {"int chain, each step checked, below", "select -2147483647 - 1 - 1 + 1", kIntOverflow},
        {"int chain of columns, each step checked", "select a + 1 - a from t where k = 1", kIntOverflow},
        {"int product, each step checked", "select 65536 * 65536 * 0", kIntOverflow},
        {"int product after a zero", "select 0 * 65536 * 65536", "0"},
        {"int chain: the overflow comes before the NULL", "select 2147483647 + 1 + null", kIntOverflow},
        {"int chain: NULL first", "select null + 2147483647 + 1", "NULL"},
        {"bigint chain, each step checked", "select b + 1 - 1 from t where k = 1", kBigintOverflow},
        {"bigint chain in range", "select b - 1 + 1 from t where k = 1", "9223372036854775807"},
        {"bigint +", "select b + 1 from t where k = 1", kBigintOverflow},
        {"bigint ×", "select cast(4294967296 as bigint) * 4294967296", kBigintOverflow},
        {"bigint minimum ÷ -1", "select (-b - 1) / -1 from t where k = 1", kBigintOverflow},
        {"bigint minimum ÷ -1, in a variable", "declare @b bigint; set @b = -9223372036854775807 - 1; select @b / -1",
         kBigintOverflow},
        {"bigint +, out of range on the way", "select a + b - b from t where k = 1", kBigintOverflow},
        {"int widened to bigint", "select a + b - b from t where k = 2", "1"},
        {"int to bigint by cast", "select cast(a as bigint) + 1 from t where k = 1", "2147483648"},
    });
}

TEST_F(Limits, SumAndAverageOfIntAreInt)
{
    // The aggregate keeps the type of its argument. The sum of a is 2147483648, one past int, so
    // AVG fails as well, although the average of 1073741824 would fit; casting to bigint first
    // gives both values. Whole division applies afterwards: the rows with k <= 2 add up to 3, and
    // 3 / 2 is 1.
    check({
        {"SUM of int is int: overflow", "select sum(a) from t", kIntOverflow},
        {"SUM of int is int: whole division after", "select sum(a) / 2 from s where k <= 2", "1"},
        {"SUM of bigint", "select sum(cast(a as bigint)) from t", "2147483648"},
        {"SUM of bigint: overflow", "select sum(b) + 0 from t", kBigintOverflow},
        {"AVG of int is int", "select avg(a) from s where k <= 2", "1"},
        {"AVG of int truncates toward zero", "select avg(a) from s where k in (1, 3)", "-3"},
        {"AVG of int: its total overflows", "select avg(a) from t", kIntOverflow},
        {"AVG of bigint", "select avg(cast(a as bigint)) from t", "1073741824"},
        {"AVG of DISTINCT int", "select avg(distinct x) from (select 1 as x union all select 1 union all select 4) u", "2"},
        {"AVG of no rows is NULL", "select avg(a) from s where k > 10", "NULL"},
    });
}

TEST_F(Limits, MoneyOutOfItsRangeIsAnError)
{
    // Money ends a little above 922337203685477, so adding 1 to that value is enough to fail. The
    // message depends on the source: 1e20 is a float and 922337203685478.00 a numeric. The range
    // is also enforced when a value is stored by INSERT or UPDATE, not only in a cast. At the
    // other end, a value too small for money becomes zero without an error, whether it comes from
    // a literal, a calculation or a text.
    check({
        {"money from float", "select cast(1e20 as money)", "Arithmetic overflow error converting float to data type money."},
        {"money from numeric", "select cast(922337203685478.00 as money)",
         "Arithmetic overflow error converting numeric to data type money."},
        {"money from bigint", "select cast(b as money) from t where k = 1", kMoneyOverflow},
        {"money in range", "select cast(922337203685477 as money)", "922337203685477.00"},
        {"money +", "select cast(922337203685477 as money) + 1", kMoneyOverflow},
        {"money column +", "select m + m from t where k = 1", kMoneyOverflow},
        {"SUM of money is money", "select sum(m) from t", kMoneyOverflow},
        {"SUM of money in range", "select sum(m) from t where k = 1", "900000000000000.00"},
        {"money stored", "insert into t(k, m) values (3, 1e16)",
         "Arithmetic overflow error converting float to data type money."},
        {"money stored from an expression", "update t set m = m + m", kMoneyOverflow},
        {"a tiny value rounds to 0", "select cast(1e-300 as money)", "0.00"},
        {"a tiny float rounds to 0", "select cast(f / 1e308 * 1e-300 as money) from t where k = 1", "0.00"},
        {"a tiny text rounds to 0", "select cast('1e-300' as money)", "0.00"},
    });
}

TEST_F(Limits, DivisionAndModuloByZero)
{
    // The zero may be a literal or come from each row, as in a - a. A remainder takes the sign of
    // the dividend: -7 % 2 is -1 and 7 % -2 is 1.
    check({
        {"% 0", "select 5 % 0", kDivideByZero},
        {"% 0 of a column", "select a % 0 from s", kDivideByZero},
        {"% 0 of a decimal", "select 5.5 % 0", kDivideByZero},
        {"% of a zero column", "select 7 % (a - a) from s", kDivideByZero},
        {"/ 0", "select a / 0 from s", kDivideByZero},
        {"/ 0 of a float", "select f / 0 from t", kDivideByZero},
        {"% -1", "select a % -1 from s where k = 3", "0"},
        {"% sign of the dividend", "select -7 % 2, 7 % -2", "-1|1"},
    });
}

TEST_F(Limits, FloatOverflowIsAnError)
{
    // Doubling 1e308 in either direction, or dividing it by 1e-10, leaves the range of a double
    // and must give an error, not infinity. Dividing by 1e300 gives 1e8, printed without an
    // exponent.
    check({
        {"float ×", "select f * 10 from t where k = 1", kFloatOverflow},
        {"float +", "select f + f from t where k = 1", kFloatOverflow},
        {"float -", "select -f - f from t where k = 1", kFloatOverflow},
        {"float ÷", "select f / 1e-10 from t where k = 1", kFloatOverflow},
        {"float literal ×", "select 1e308 * 10", kFloatOverflow},
        {"float in range", "select f / 1e300 from t where k = 1", "100000000"},
    });
}

TEST_F(Limits, ScalarSubqueryOfSeveralRowsIsAnError)
{
    // A second row is an error wherever one value is expected; the first is not quietly taken. No
    // row gives NULL. A correlated subquery is judged for each outer row: x.k >= s.k finds four
    // rows for k = 1 and fails, while x.k = s.k finds one each time, and those add up to 0. IN and
    // EXISTS accept several rows.
    check({
        {"in the select list", "select (select a from s)", kManyRows},
        {"after =", "select k from s where a = (select a from s where k > 2)", kManyRows},
        {"assigned to a variable", "declare @v int; set @v = (select a from s); select @v", kManyRows},
        {"assigned in SELECT", "declare @v int; select @v = (select a from s); select @v", kManyRows},
        {"in SET of an UPDATE", "update s set a = (select a from s)", kManyRows},
        {"in a UNION", "select (select 1 union all select 2)", kManyRows},
        {"correlated, several rows for a row", "select k, (select a from s x where x.k >= s.k) from s", kManyRows},
        {"one row", "select (select a from s where k = 2)", "2"},
        {"no row is NULL", "select (select a from s where k = 9)", "NULL"},
        {"TOP 1", "select (select top 1 a from s order by a)", "-7"},
        {"aggregate", "select (select max(a) from s)", "4"},
        {"no FROM", "select (select 3)", "3"},
        {"correlated, one row each", "select sum((select x.a from s x where x.k = s.k)) from s", "0"},
        {"correlated, an outer table named by its name", "select count(*) from s where a = (select a from s x where x.k = s.k)",
         "4"},
        {"IN takes several rows", "select count(*) from s where a in (select a from s)", "4"},
        {"EXISTS takes several rows", "select count(*) from s where exists (select a from s)", "4"},
    });
}

// Text of a chain of `n` terms joined by `link`.
QString chain(const QString& first, const QString& link, int n)
{
    QString s = first;
    // Starts at 1 because `first` is already a term: n = 3 with "1" and " + 1" gives 1 + 1 + 1.
    // With an empty `first` the result is n - 1 bare links, which lets a second chain undo exactly
    // the steps of the one before it.
    for (int i = 1; i < n; ++i)
        s += link;
    return s;
}

TEST_F(Limits, LongChainsRun)
{
    for (int n : {90, 150, 1000, 5000}) {
        const QString N = QString::number(n);
        // Expected values follow from n terms and n - 1 links: subtracting 1 from n that many
        // times leaves 1, and for n = 90 the date moves 89 days to 2023-03-31. The OR chain puts
        // its only true term last, so all the false ones before it count. The products of twos
        // overflow at every length used, since even 90 factors exceed bigint. The float sum is n /
        // 2 exactly because every n is even.
        check({
            {"AND chain", "select count(*) from s where " + chain("a = 1", " and a = 1", n), "1"},
            {"AND chain over a derived table",
             "select count(*) from (select a from s) x where " + chain("a = 1", " and a = 1", n), "1"},
            {"OR chain", "select count(*) from s where " + chain("a = 0", " or a = 0", n - 1) + " or a = 4", "1"},
            {"int + chain", "select " + chain("1", " + 1", n), N},
            {"int - chain", "select " + chain(N, " - 1", n), "1"},
            {"int + chain of a column", "select " + chain("a", " + a", n) + " from s where k = 3", QString::number(-7 * n)},
            {"int + chain overflows", "select " + chain("2147483647", " + 1", n), kIntOverflow},
            {"int chain down and back", "select " + chain("2147483647", " - 1", n) + chain("", " + 1", n), "2147483647"},
            {"int chain out and back", "select " + chain("2147483647", " + 1", n) + chain("", " - 1", n), kIntOverflow},
            {"int * chain after a zero", "select " + chain("0", " * 2", n), "0"},
            {"int * chain out, then a zero", "select " + chain("2", " * 2", n) + " * 0", kIntOverflow},
            {"float + chain", "select " + chain("0.5e0", " + 0.5e0", n), QString::number(n / 2)},
            {"int * chain", "select " + chain("2", " * 1", n), "2"},
            {"int * chain overflows", "select " + chain("2", " * 2", n), kIntOverflow},
            {"bigint * chain overflows", "select " + chain("cast(2 as bigint)", " * 2", n), kBigintOverflow},
            {"decimal × int chain", "select " + chain("17.20", " * 1", n), "17.20"},
            {"decimal × int chain overflows", "select " + chain("99.5", " * 10", n),
             "Arithmetic overflow error converting expression to data type numeric."},
            {"float * chain", "select " + chain("1.5e0", " * 1e0", n), "1.5"},
            {"float * chain overflows", "select " + chain("1e300", " * 1e300", n), kFloatOverflow},
            {"datetime + days chain", "select " + chain("cast('2023-01-01' as datetime)", " + 1", n),
             QDate(2023, 1, 1).addDays(n - 1).toString("yyyy-MM-dd") + " 00:00:00.000"},
            {"text + chain", "select len(" + chain("'x'", " + 'x'", n) + ")", N},
            {"money + chain", "select " + chain("m", " + m", n) + " from t where k = 1", kMoneyOverflow},
        });
    }
}

TEST_F(Limits, DeepNestingIsRefusedNamingTheLimit)
{
    // Repeats the opening n times around a single 1 and closes it as often, so nested("(", 3) is
    // select (((1))). With "(select " each level is a query of its own.
    const auto nested = [](const QString& open, int n) { return "select " + open.repeated(n) + "1" + QString(")").repeated(n); };
    check({
        {"a hundred parentheses", nested("(", 100), "1"},
        {"6,000 parentheses", nested("(", 6000), kTooDeep},
        {"3,000 subqueries", nested("(select ", 3000), kTooDeep},
        {"ten subqueries", nested("(select ", 10), "1"},
    });
    // Parentheses and queries have separate limits, 128 and 32, so the accepted cases of 100 and
    // 10 levels stay under their own limit. These checks use `contains` because the number comes
    // after the common start of the message.
    EXPECT_TRUE(outcome(nested("(", 6000)).contains("The limit is 128 levels")) << outcome(nested("(", 6000)).toStdString();
    EXPECT_TRUE(outcome(nested("(select ", 3000)).contains("The limit is 32 levels of nested queries"));
    // Nesting without parentheses counts too: every NOT holds the next one as its operand.
    EXPECT_TRUE(outcome("select count(*) from s where " + QString("not ").repeated(5000) + "a = 1").startsWith(kTooDeep));
    // Here `chain` opens 3,000 calls of abs, so exactly as many closing parentheses must follow
    // the 1. The limit has to hold inside a CASE as well.
    EXPECT_TRUE(outcome("select case when 1 = 1 then " + chain("abs(", "abs(", 3000) + "1" + QString(")").repeated(3000) + " end")
                    .startsWith(kTooDeep));
}

TEST_F(Limits, InsertValuesTakesAThousandRows)
{
    // Builds a single INSERT with n rows, from (0, 0) to (n - 1, n - 1); the one argument fills
    // both places of %1.
    const auto values = [](int n) {
        QStringList rows;
        for (int i = 0; i < n; ++i)
            rows << QStringLiteral("(%1, %1)").arg(i);
        return "insert into s(k, a) values " + rows.join(',');
    };
    // An empty text from `errorOf` means that the statement succeeded, so 1000 rows are still
    // allowed.
    EXPECT_EQ(errorOf(values(1000)), QString());
    // The four rows of the set-up plus the thousand just inserted.
    EXPECT_EQ(one("select count(*) from s"), "1004");
    EXPECT_TRUE(errorOf(values(1001))
                    .startsWith("The number of row value expressions in the INSERT statement exceeds the "
                                "maximum allowed number of 1000 row values."));
    // The count is unchanged, so the refused INSERT added none of its 1001 rows.
    EXPECT_EQ(one("select count(*) from s"), "1004");
}

TEST_F(Limits, LongBatchRuns)
{
    // about 4 MB of statements in one batch
    QString batch = QStringLiteral("create table big(n int, name varchar(40), amount money)\n");
    // The expected sum below is written for forty full rounds of i % 1000, so a new n needs a new
    // factor there.
    const int n = 40000;
    for (int i = 0; i < n; ++i)
        batch +=
            QStringLiteral("insert into big(n, name, amount) values (%1, 'name %1 of the batch', %2.25)\n").arg(i).arg(i % 1000);
    batch += QStringLiteral("select count(*), sum(cast(n as bigint)), sum(amount) from big");
    // The amounts run from 0.25 to 999.25 in each thousand rows. Their whole parts add up to
    // 499500 a round, 19980000 over forty, and the 40000 quarters add 10000, giving 19990000.0000.
    // The product for the sum of n is taken in qint64 because 40000 * 39999 is close to the int
    // limit.
    EXPECT_EQ(one(batch), QStringLiteral("%1|%2|%3.0000").arg(n).arg(qint64(n) * (n - 1) / 2).arg(40 * 499500 + n / 4));

    // a syntax error at its end: none of it runs, as with a short batch
    QString broken = QStringLiteral("create table big2(n int)\n");
    for (int i = 0; i < 10000; ++i) // longer than a batch that is kept
        broken += QStringLiteral("insert into big2(n) values (%1)\n").arg(i);
    // The misspelt FROM stands after ten thousand valid inserts, so the error has to be found
    // before the first of them runs.
    EXPECT_TRUE(errorOf(broken + "select * fro big2").startsWith("Incorrect syntax near 'fro'"));
    // The missing table proves it: not even the CREATE TABLE at the head of the batch took effect.
    EXPECT_TRUE(errorOf("select count(*) from big2").startsWith("Invalid object name 'big2'"));
    // a marker without its value, anywhere in it
    EXPECT_TRUE(
        errorOf(broken + "select n from big2 where n = ?").startsWith("The statement has 1 parameter markers but 0 values"));
    // The same text with a valid ending now runs in full. It creates big2 itself, so it relies on
    // both refused batches having left no table behind, and the ten rows are those with n from 0
    // to 9.
    EXPECT_EQ(one(broken + "select count(*) from big2 where n < 10"), "10");
}

} // namespace
