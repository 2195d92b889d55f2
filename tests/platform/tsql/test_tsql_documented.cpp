// Statements written as SQL Server's Transact-SQL reference describes them,
// one table of cases per class of rule: each case names its rule and the
// reference page (learn.microsoft.com/en-us/sql/t-sql/…) it is taken from.
// Expected values and messages are the documented ones.
#include "test_tsql_fixture.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

using Case = DocumentedCase;

class Documented : public TsqlTest {
protected:
    void check(const std::vector<Case>& cases) { checkCases(cases); }
};

// statements/alter-table-transact-sql, "WITH VALUES": a column added that
// allows nulls gets its default in the rows there are only WITH VALUES;
// without it they hold NULL. A NOT NULL column takes the default anyway.
TEST_F(Documented, DefaultsOfAddedColumns)
{
    conn->execute("create table t(id int not null primary key, a int)");
    conn->execute("insert into t values (1, 10), (2, 20)");
    conn->execute("alter table t add b int null default 7");
    conn->execute("alter table t add c int null constraint dc default 8 with values");
    conn->execute("alter table t add d int not null default 9");
    // a default that is no constant makes the table be rebuilt: same rule
    conn->execute("alter table t add e varchar(10) null default (convert(char(10), getdate(), 120))");
    conn->execute("insert into t(id, a) values (3, 30)");
    check({
        {"alter-table: nullable, no WITH VALUES: existing rows NULL", "select b, e from t where id = 1", "NULL|NULL"},
        {"alter-table: WITH VALUES fills existing rows", "select c from t where id = 2", "8"},
        {"alter-table: NOT NULL with a default fills existing rows", "select d from t where id = 2", "9"},
        {"alter-table: the default still serves new rows", "select b, c, d, e from t where id = 3", "7|8|9|2023-06-02"},
    });
}

// functions/scope-identity-transact-sql: the last identity value inserted in
// the same scope (a batch); NULL before any insert into an identity column
// in it. functions/identity-transact-sql (@@IDENTITY): the last identity of
// the session, NULL before one; "the identity value is never rolled back
// even though the transaction that tried to insert the value is not
// committed".
TEST_F(Documented, IdentityValues)
{
    conn->execute("create table u(id int identity(1,1) primary key, a int)");
    conn->execute("create table plain(a int)");
    check({
        {"scope-identity/@@identity: NULL before the first identity insert", "select scope_identity(), @@identity", "NULL|NULL"},
        {"scope-identity: an insert into a table without identity leaves it",
         "insert into u(a) values (1); insert into plain values (5); select scope_identity(), @@identity", "1|1"},
        {"scope-identity: another batch is another scope; @@identity is the session's", "select scope_identity(), @@identity",
         "NULL|1"},
    });
    conn->execute("begin transaction; insert into u(a) values (2); insert into u(a) values (3); rollback");
    check({
        {"@@identity: values of a rolled-back transaction are not handed out again",
         "insert into u(a) values (4); select max(id), scope_identity() from u", "4|4"},
        {"@@identity: the rollback left a gap", "select count(*), min(id), max(id) from u", "2|1|4"},
    });
    // an insert that writes no row gives no identity
    EXPECT_EQ(one("insert into u(a) select a from plain where a > 99; select scope_identity()"), "NULL");
}

// functions/len-transact-sql: characters, trailing blanks not counted.
// functions/datalength-transact-sql: bytes; nchar/nvarchar take two a
// character; numbers and datetimes their storage size
// (data-types/int-bigint-smallint-and-tinyint, decimal-and-numeric, datetime).
TEST_F(Documented, LengthsOfUnicodeTexts)
{
    conn->execute("create table n(a nvarchar(10), b nchar(4), c varchar(10))");
    conn->execute("insert into n values (N'中文ab', N'ab', '中ab')");
    check({
        {"len: characters of nvarchar", "select len(a), len(b), len(N'ab  ') from n", "4|2|2"},
        {"datalength: nvarchar two bytes a character", "select datalength(a), datalength(N'ab') from n", "8|4"},
        {"datalength: nchar(4) holds four characters, trailing blanks too", "select datalength(b) from n", "8"},
        {"datalength: varchar in the code page (a Chinese character two bytes)", "select datalength(c) from n", "4"},
        {"datalength: int 4, bigint 8, datetime 8, decimal(18,2) 9 bytes",
         "select datalength(12345), datalength(cast(1 as bigint)), datalength(getdate()), datalength(cast(1 as decimal(18,2)))",
         "4|8|8|9"},
        {"datalength: of NULL is NULL", "select datalength(cast(null as nvarchar(3)))", "NULL"},
    });
}

// functions/left-transact-sql and right-transact-sql: "If integer_expression
// is negative, an error is returned"; substring-transact-sql: a negative
// length is an error; replicate-transact-sql: a negative count gives NULL.
TEST_F(Documented, StringFunctionArguments)
{
    check({
        {"left: negative length is an error", "select left('abc', -1)", nullptr,
         "Invalid length parameter passed to the left function."},
        {"right: negative length is an error", "select right('abc', -1)", nullptr,
         "Invalid length parameter passed to the right function."},
        {"substring: negative length is an error", "select substring('abc', 1, -1)", nullptr,
         "Invalid length parameter passed to the substring function."},
        {"replicate: negative count is NULL", "select replicate('ab', -1)", "NULL"},
        {"left: zero characters is the empty text", "select '[' + left('abc', 0) + ']'", "[]"},
    });
}

// functions/datename-transact-sql: month and weekday by name (here for an
// English login); other parts as the number's text.
TEST_F(Documented, DateNames)
{
    check({
        {"datename: month", "select datename(month, '2023-06-02'), datename(mm, '2023-12-31')", "June|December"},
        {"datename: weekday", "select datename(weekday, '2023-06-02'), datename(dw, '2023-06-04')", "Friday|Sunday"},
        {"datename: other parts are numbers",
         "select datename(year, '2023-06-02'), datename(day, '2023-06-02'), datename(quarter, '2023-06-02')", "2023|2|2"},
        {"datename: result is text", "select datename(month, '2023-06-02') + '!'", "June!"},
    });
}

// functions/cast-and-convert-transact-sql, "Truncating and rounding
// results": int, smallint, tinyint to char/varchar too short gives "*", to
// nchar/nvarchar an error; money, numeric, decimal, float to any text too
// short is an error ("result length too short to display"). A char(n)
// result is n characters, blank-padded (data-types/char-and-varchar).
TEST_F(Documented, NumbersIntoShortTexts)
{
    check({
        {"cast-and-convert: int to varchar too short is *", "select cast(123 as varchar(2))", "*"},
        {"cast-and-convert: int to char too short is *, padded", "select '[' + cast(123 as char(2)) + ']'", "[* ]"},
        {"cast-and-convert: int that fits", "select cast(-12 as varchar(3))", "-12"},
        {"cast-and-convert: int to nvarchar too short is an error", "select cast(123 as nvarchar(2))", nullptr,
         "Arithmetic overflow error converting expression to data type nvarchar."},
        {"cast-and-convert: numeric too short is an error", "select cast(123.45 as varchar(3))", nullptr,
         "Arithmetic overflow error converting numeric to data type varchar."},
        {"cast-and-convert: float too short is an error", "select cast(cast(1.5 as float) as varchar(2))", nullptr,
         "Arithmetic overflow error converting float to data type varchar."},
        {"cast-and-convert: money too short is an error", "select convert(varchar(3), cast(12.5 as money))", nullptr,
         "Arithmetic overflow error converting money to data type varchar."},
        {"cast-and-convert: char(n) of a datetime style is padded to n",
         "select '[' + convert(char(22), cast('2023-06-02 10:30' as datetime), 120) + ']'", "[2023-06-02 10:30:00   ]"},
        {"cast-and-convert: char(n) of style 112 is padded to n",
         "select '[' + convert(char(10), cast('2023-06-02' as datetime), 112) + ']'", "[20230602  ]"},
        {"cast-and-convert: char(n) of a text is padded to n", "select '[' + convert(char(5), 'ab') + ']'", "[ab   ]"},
    });
}

// functions/isnumeric-transact-sql: 1 when the text converts to some number
// type; "ISNUMERIC returns 1 for some characters that are not numbers, such
// as plus (+), minus (-), and valid currency symbols such as the dollar sign
// ($)".
TEST_F(Documented, IsNumeric)
{
    check({
        {"isnumeric: sign and currency symbols alone", "select isnumeric('+'), isnumeric('-'), isnumeric('$')", "1|1|1"},
        {"isnumeric: money forms with a currency sign and thousands", "select isnumeric('$1,000.50'), isnumeric('1,000')", "1|1"},
        {"isnumeric: float forms", "select isnumeric('1e5'), isnumeric('-1.5E-3'), isnumeric(' 12 ')", "1|1|1"},
        {"isnumeric: not numbers", "select isnumeric(''), isnumeric('abc'), isnumeric('1 2'), isnumeric('e5')", "0|0|0|0"},
        {"isnumeric: numbers and NULL", "select isnumeric(12), isnumeric(1.5), isnumeric(null)", "1|1|0"},
    });
}

// Exact numbers by value: data-types/decimal-and-numeric-transact-sql
// (fixed precision up to 38 digits), data-types/money-and-smallmoney-transact-sql
// (four places, -922,337,203,685,477.5808 to 922,337,203,685,477.5807),
// data-types/precision-scale-and-length-transact-sql (the result type of
// e1 / e2: scale max(6, s1 + p2 + 1), precision p1 - s1 + s2 + that
// scale; above 38 the scale gives way, not below 6, while the integral
// part keeps its digits), functions/cast-and-convert-transact-sql (money
// styles: 0 two places, 1 commas and two places, 2 four places),
// functions/sum-transact-sql and functions/avg-transact-sql (decimal(p,s)
// sums to decimal(38,s); averages to decimal(38, max(s,6))).
TEST_F(Documented, ExactDecimalsByValue)
{
    conn->execute("create table d(a numeric(18,2), b numeric(18,2), v numeric(18,2), w numeric(38,6), m money)");
    conn->execute("insert into d values (10, 3, 90071992547409.91, 12345678901234567890123456789012.123456, 1234.5678)");
    conn->execute("insert into d values (1, 7, 0.01, -0.000001, 0.0001)");
    check({
        {"precision-scale-and-length: numeric(18,2) / numeric(18,2) is numeric(38,20)", "select a / b from d where a = 10",
         "3.33333333333333333333"},
        {"precision-scale-and-length: the quotient is cut, not rounded",
         "select cast(2 as numeric(18,2)) / cast(3 as numeric(18,2))", "0.66666666666666666666"},
        {"precision-scale-and-length: 1/7 to 20 places", "select a / b from d where a = 1", "0.14285714285714285714"},
        {"decimal-and-numeric: 16 digits stored and read back", "select v from d where a = 10", "90071992547409.91"},
        {"decimal-and-numeric: 16 digits compared", "select count(*) from d where v = 90071992547409.90", "0"},
        {"decimal-and-numeric: 38 digits stored and read back", "select w from d where a = 10",
         "12345678901234567890123456789012.123456"},
        {"decimal-and-numeric: 38 digits, a unit added", "select w + 0.000001 from d where a = 10",
         "12345678901234567890123456789012.123457"},
        {"decimal-and-numeric: 10^38 does not fit numeric(38,0)",
         "select cast(99999999999999999999999999999999999999 as numeric(38,0)) + 1", nullptr,
         "Arithmetic overflow error converting expression to data type numeric."},
        {"money-and-smallmoney: four places", "select cast(10.3496847 as money)", "10.3497"},
        {"money-and-smallmoney: the largest amount", "select cast(922337203685477.5807 as money)", "922337203685477.5807"},
        {"money-and-smallmoney: beyond it", "select cast(922337203685477.5808 as money)", nullptr,
         "Arithmetic overflow error converting numeric to data type money."},
        {"cast-and-convert: money style 0, 1 and 2",
         "select convert(varchar, m), convert(varchar, m, 1), convert(varchar, m, 2) from d where a = 10",
         "1234.57|1,234.57|1234.5678"},
        {"cast-and-convert: money keeps its four places stored", "select m * 10000 from d where a = 1", "1.0000"},
        {"sum: decimal(38,s) exactly", "select sum(w), sum(v) from d",
         "12345678901234567890123456789012.123455|90071992547409.92"},
        {"avg: decimal(38, max(s,6)), the sum over the count", "select avg(v) from d", "45035996273704.960000"},
        {"avg: money stays money", "select avg(m) from d", "617.2839"},
    });
}

// functions/ceiling-transact-sql, floor-transact-sql, round-transact-sql,
// abs-transact-sql: the result has the argument's type, money stays money
// (seen in CONVERT style 1, which groups thousands of money only).
TEST_F(Documented, ResultTypesOfRoundingFunctions)
{
    conn->execute("create table m(v money, d decimal(10,2), i int)");
    conn->execute("insert into m values (1234.56, 1234.56, -5)");
    check({
        {"ceiling/floor: money stays money", "select convert(varchar, ceiling(v), 1), convert(varchar, floor(v), 1) from m",
         "1,235.00|1,234.00"},
        {"round/abs: money stays money", "select convert(varchar, round(v, 0), 1), convert(varchar, abs(-v), 1) from m",
         "1,235.00|1,234.56"},
        {"ceiling/floor: of a decimal a whole decimal", "select ceiling(d), floor(d) from m", "1235|1234"},
        {"abs/ceiling: of an int an int", "select abs(i), ceiling(i) from m", "5|-5"},
    });
}

// data-types/precision-scale-and-length-transact-sql: UNION (and so CASE
// and COALESCE, which take one type for all their values) over e1 (p1,s1)
// and e2 (p2,s2) gives scale max(s1, s2), precision max(s1, s2) +
// max(p1 - s1, p2 - s2); an int counts as decimal(10,0) (data type
// precedence, data-types/data-type-precedence-transact-sql).
TEST_F(Documented, ResultTypesOfCombinedDecimals)
{
    conn->execute("create table c(d decimal(10,2), e decimal(5,4), i int)");
    conn->execute("insert into c values (12345678.91, 1.2345, 2000000000)");
    struct TypeCase {
        const char* rule;
        const char* sql;
        int precision, scale;
        const char* value;
    };
    const TypeCase cases[] = {
        {"precision-scale: CASE over decimal(10,2) and int is decimal(12,2)", "select case when i > 0 then i else d end from c",
         12, 2, "2000000000.00"},
        {"precision-scale: COALESCE over decimal(10,2) and int", "select coalesce(d, i) from c", 12, 2, "12345678.91"},
        {"precision-scale: UNION of decimal(10,2) and decimal(5,4) is decimal(12,4)", "select d from c union all select e from c",
         12, 4, "12345678.9100"},
        {"precision-scale: CASE over decimal(5,4) and decimal(10,2)", "select case when i < 0 then e else d end from c", 12, 4,
         "12345678.9100"},
    };
    for (const TypeCase& t : cases) {
        auto ds = conn->query(QString::fromUtf8(t.sql));
        ASSERT_GE(ds->recordCount(), 1) << t.sql;
        EXPECT_EQ(ds->field(0).type, FieldType::Decimal) << t.rule;
        EXPECT_EQ(ds->field(0).precision, t.precision) << t.rule;
        EXPECT_EQ(ds->field(0).scale, t.scale) << t.rule;
        EXPECT_EQ(ds->valueAt(0, 0).toString(), QString::fromUtf8(t.value)) << t.rule;
    }
}

// The documented errors of statements that SQL Server refuses.
TEST_F(Documented, ErrorsForInvalidStatements)
{
    conn->execute("create table w(a int, b int)");
    conn->execute("insert into w values (2, 1), (1, 2)");
    check({
        // round-transact-sql: "SELECT ROUND(748.58, -3)" overflows decimal(5,2); -4 gives 0
        {"round: 1000.00 does not fit decimal(5,2)", "select round(748.58, -3)", nullptr,
         "Arithmetic overflow error converting expression to data type numeric."},
        {"round: a length beyond the digits gives 0", "select round(748.58, -4), round(748.58, -2)", "0.00|700.00"},
        // abs-transact-sql: ABS of the smallest int overflows int
        {"abs: of -2147483648 as int", "declare @i int; set @i = -2147483648; select abs(@i)", nullptr,
         "Arithmetic overflow error converting expression to data type int."},
        // queries/select-order-by-clause-transact-sql: with SELECT DISTINCT the
        // ORDER BY items must be in the select list
        {"order-by: DISTINCT ordered by a column it does not select", "select distinct a from w order by b", nullptr,
         "ORDER BY items must appear in the select list if SELECT DISTINCT is specified."},
        {"order-by: DISTINCT ordered by a column it selects", "select distinct a from w order by a desc", "2"},
        // the same page: ORDER BY is invalid in derived tables and subqueries unless TOP is given
        {"order-by: in a derived table without TOP", "select * from (select a from w order by a) x", nullptr,
         "The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and common table expressions, "
         "unless TOP, OFFSET or FOR XML is also specified."},
        {"order-by: in a subquery without TOP", "select a from w where a in (select a from w order by b)", nullptr,
         "The ORDER BY clause is invalid in views"},
        {"order-by: in a derived table with TOP", "select * from (select top 1 a from w order by b) x", "2"},
        // data-types/datetime-transact-sql: January 1, 1753, through December 31, 9999
        {"datetime: 30 February is out of range", "select cast('2023-02-30' as datetime)", nullptr,
         "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
        {"datetime: a 13th month is out of range", "select convert(datetime, '2023-13-01 10:00')", nullptr,
         "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
        {"datetime: before 1753 is out of range", "select cast('1752-12-31' as datetime)", nullptr,
         "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
        {"datetime: out of range in a column's text, at run time",
         "declare @s varchar(20); set @s = '2023-04-31'; select cast(@s as datetime)", nullptr,
         "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
        {"datetime: no date at all", "select cast('no date' as datetime)", nullptr,
         "Conversion failed when converting date and/or time from character string."},
        // queries/select-group-by-transact-sql: a column alias of the select list
        // cannot be a grouping column
        {"group-by: on a select-list alias", "select a as k, count(*) from w group by k", nullptr, "Invalid column name 'k'"},
        {"group-by: on the column itself", "select a as k, count(*) from w group by a order by k", "1|1"},
    });
}

} // namespace
