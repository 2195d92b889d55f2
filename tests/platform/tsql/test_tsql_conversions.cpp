// Conversions as SQL Server makes them: to int, of money to text by style,
// text without a length in CAST and CONVERT, ISNULL keeping its first
// argument's type. Expected values by hand from its CAST and CONVERT and
// ISNULL documentation; char(n) padded to its length.
#include "test_tsql_fixture.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

class Conversions : public TsqlTest {};

TEST_F(Conversions, ValuesConvertAsThere)
{
    struct Case {
        const char* sql;
        const char* value;
    };
    const Case cases[] = {
        // to int: decimal and float are cut toward zero, money rounds
        {"select cast(2.7 as int), cast(-2.7 as int), convert(int, 2.5e0)", "2|-2|2"},
        {"select cast(cast(2.5 as money) as int), cast(cast(-2.5 as money) as int), cast(cast(2.49 as money) as int)", "3|-3|2"},
        // assignment to an int variable the same way
        {"declare @i int; set @i = 2.9; select @i", "2"},
        {"declare @i int = -2.9; select @i", "-2"},
        {"declare @i int; set @i = cast(2.5 as money); select @i", "3"},
        // char and varchar without a length are 30 long in CAST and CONVERT, 1 in a declaration
        {"select len(cast('abcdefghijklmnopqrstuvwxyz0123456789' as varchar)), "
         "len(convert(varchar, 'abcdefghijklmnopqrstuvwxyz0123456789')), "
         "len(convert(varchar(40), 'abcdefghijklmnopqrstuvwxyz0123456789'))",
         "30|30|36"},
        {"declare @c varchar; set @c = 'xyz'; select @c", "x"},
        // money to text: style 0 two places, 1 with commas, 2 four places
        {"select convert(varchar, cast(1234567.89 as money)), convert(varchar, cast(1234567.89 as money), 1), "
         "convert(varchar, cast(1234567.89 as money), 2)",
         "1234567.89|1,234,567.89|1234567.8900"},
        {"select convert(varchar, cast(-1234.5 as money), 1), convert(varchar, cast(123.4 as money), 1)", "-1,234.50|123.40"},
        // ISNULL has the type of its first argument: a longer second one is cut, without an error
        {"declare @s varchar(3); set @s = null; select isnull(@s, 'abcdef'), isnull(null, 'abcdef')", "abc|abcdef"},
        {"declare @s varchar(3); set @s = 'ab'; select isnull(@s, 'abcdef')", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(QString::fromUtf8(c.sql)), QString::fromUtf8(c.value)) << c.sql;
}

// Text that holds "%1" or "%2" (a LIKE pattern, a value someone typed)
// passes through a conversion as it is: the translator fills the
// conversion's pattern in one pass, so the value's own markers are never
// taken for the pattern's.
TEST_F(Conversions, TextHoldingPercentMarkersPassesThroughUnchanged)
{
    struct Case {
        const char* sql;
        const char* value;
    };
    const Case cases[] = {
        {"select convert(char(6), 'ab%1'), left('x%1y%2z', 5), cast(cast(12.5 as decimal(5,2)) as varchar(10)) + '%1'",
         "ab%1  |x%1y%|12.50%1"},
        {"declare @s varchar(20) = 'q%1'; select convert(char(8), @s + 'r%2')", "q%1r%2  "},
        {"declare @s nvarchar(10) = N'%2%1'; select cast(@s as nchar(5)), substring(@s + '%3', 2, 3)", "%2%1 |2%1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(QString::fromUtf8(c.sql)), QString::fromUtf8(c.value)) << c.sql;
}

TEST_F(Conversions, CharValuesArePaddedToTheirLength)
{
    // char(n) holds n bytes (nchar(n) n characters): blanks fill it; LEN and comparisons ignore them
    conn->execute(
        "create table c(id int not null primary key, x char(5), y varchar(5), z nchar(3), w char(4) not null default '')");
    conn->execute("insert into c(id, x, y, z) values (1, 'ab', 'ab', N'中')");
    conn->execute("insert into c(id, x, y, z) select 2, y, y, z from c where id = 1");
    conn->execute("update c set x = y + 'c' where id = 2");
    EXPECT_EQ(rows("select '[' + x + ']', datalength(x), len(x), '[' + y + ']', '[' + z + ']', '[' + w + ']' from c order by id"),
              (QStringList{"[ab   ]|5|2|[ab]|[中  ]|[    ]", "[abc  ]|5|3|[ab]|[中  ]|[    ]"}));
    EXPECT_EQ(one("select count(*) from c where x = 'ab'"), "1");
    EXPECT_EQ(one("select '[' + cast('ab' as char(5)) + ']', datalength(cast('ab' as char(5))), '[' + cast('ab' as char) + ']'"),
              QStringLiteral("[ab   ]|5|[ab                            ]"));
    EXPECT_EQ(one("declare @c char(4); set @c = 'a'; select '[' + @c + ']'"), "[a   ]");
    // a Chinese character takes two of the n bytes
    conn->execute("create table g(x char(3))");
    conn->execute("insert into g values (N'中')");
    EXPECT_EQ(one("select '[' + x + ']' from g"), QString::fromUtf8("[中 ]"));
}

} // namespace
