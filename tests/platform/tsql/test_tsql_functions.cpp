// Every function of the translator's table, as SQL Server answers it: the
// form printed, the SQLite function registered for it and the result type.

#include "test_tsql_fixture.h"

namespace canteen::db::testing {
namespace {

// Sends one select for each group of functions through the fixture's `one` and compares the whole
// row as text, with columns joined by | and a null shown as NULL. The later tests bind values to
// markers inside a function call, then check the messages for a wrong number of arguments and for
// an unknown name.
TEST_F(TsqlTest, EveryFunctionOfTheTableAnswersAsTheServer)
{
    struct Case {
        const char* sql;
        const char* value;
    };
    // Some statements concatenate a literal '|' or brackets, so that trailing spaces and borders
    // show within one column. Results that vary are reduced to a stable part: newid() to its
    // length of 36, and the clock functions to 16 characters, which ends at the minute. str(12.5)
    // rounds to 13 and pads it to the default width of 10, hence eight leading spaces.
    const Case cases[] = {
        {"select len('ab  ')", "2"},
        {"select datalength('ab')", "2"},
        {"select left('abc', 2) + '|' + right('abc', 2) + '|' + substring('abcdef', 2, 3)", "ab|bc|bcd"},
        {"select upper('aB') + lower('aB') + '|' + ltrim('  a') + rtrim('b  ') + trim('  c  ') + '|'", "ABab|abc|"},
        {"select charindex('b', 'abc'), charindex('b', 'abcb', 3)", "2|4"},
        {"select replace('aXbX', 'X', '-') + replicate('ab', 3) + '[' + space(2) + ']'", "a-b-ababab[  ]"},
        {"select str(12.5), str(3.14159, 6, 2)", "        13|  3.14"},
        {"select abs(-2), sign(-5), floor(2.5), ceiling(2.1)", "2|-1|2|3"},
        {"select round(2.567, 2), power(2, 10), sqrt(16.0)", "2.570|1024|4"},
        {"select year('2023-06-02'), month('2023-06-02'), day('2023-06-02')", "2023|6|2"},
        {"select convert(char(19), dateadd(day, 1, '2023-06-02'), 120)", "2023-06-03 00:00:00"},
        {"select datediff(day, '2023-06-01', '2023-06-02'), datepart(hour, '2023-06-02 10:30'), datename(year, '2023-06-02')",
         "1|10|2023"},
        {"select ascii('A'), unicode(N'中'), char(65), nchar(20013)", "65|20013|A|中"},
        {"select isnumeric('12'), isnumeric('a'), isdate('2023-06-02'), isdate('x')", "1|0|1|0"},
        {"select isnull(null, 'x'), coalesce(null, 2), nullif(1, 1)", "x|2|NULL"},
        {"select object_id('nosuch'), len(newid())", "NULL|36"},
        {"select convert(char(16), getdate(), 120), convert(char(16), sysdatetime(), 120), convert(char(16), current_timestamp, "
         "120)",
         "2023-06-02 10:30|2023-06-02 10:30|2023-06-02 10:30"},
        {"select count(*), count_big(*), sum(1), avg(2), min(3), max(4)", "1|1|1|2|3|4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(QString::fromUtf8(c.sql)), QString::fromUtf8(c.value)) << c.sql;
}

// The arguments are read in the order they are written, parameters too.
TEST_F(TsqlTest, ParametersOfAFunctionInTheirOrder)
{
    // The first marker is the number of days and the second the date, so binding them in reverse
    // could not give 2023-06-03.
    EXPECT_EQ(
        one("select convert(char(10), dateadd(day, ?, ?), 120)", {Value(std::int64_t(1)), Value(QStringLiteral("2023-06-02"))}),
        "2023-06-03");
}

TEST_F(TsqlTest, FunctionsWithTheWrongNumberOfArguments)
{
    // Column 8 is where the function's name begins, just after the seven characters of "select ".
    EXPECT_EQ(errorOf("select left('abc')"), "The left function requires 2 argument(s). at line 1, column 8");
    EXPECT_EQ(errorOf("select power(2)"), "The power function requires 2 argument(s). at line 1, column 8");
    EXPECT_EQ(errorOf("select getdate(1)"), "The getdate function requires 0 argument(s). at line 1, column 8");
    // An unknown name is reported in capitals, while the messages about the number of arguments
    // keep it in lower case.
    EXPECT_EQ(errorOf("select nosuch(1)"), "unsupported construct function NOSUCH at line 1, column 8");
}

} // namespace
} // namespace canteen::db::testing
