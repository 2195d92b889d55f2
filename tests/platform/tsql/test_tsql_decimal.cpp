// Decimal and money arithmetic as SQL Server does it: exact decimals with
// the result precision and scale of its table, float winning where mixed
// in, and an overflow error where a result does not fit. Expected values
// are worked out by hand from SQL Server's documented rules.
#include "test_tsql_fixture.h"

#include <sqlite3.h>

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

class Decimals : public TsqlTest {
protected:
    void SetUp() override
    {
        TsqlTest::SetUp();
        // a payment row: what was received against its parts
        conn->execute("create table pay(id int not null primary key, ssje numeric(18,2), khje numeric(18,2), yj numeric(18,2), "
                      "sxf numeric(18,2), je money, n int)");
        conn->execute("insert into pay values (1, 0.30, 0.10, 0.20, 0.00, 0.10, 3), (2, 0.60, 0.10, 0.20, 0.30, 0.20, 3), "
                      "(3, 1.10, 0.70, 0.20, 0.20, 0.70, 7), (4, 0.31, 0.10, 0.20, 0.00, 1.05, 2)");
    }
};

TEST_F(Decimals, SumsOfStoredValuesCompareExactly)
{
    // exact +: only row 4 does not balance; in binary floating point rows 1-3 fail too
    EXPECT_EQ(rows("select id from pay where ssje <> khje + yj + sxf order by id"), (QStringList{"4"}));
    EXPECT_EQ(rows("select id from pay where ssje = khje + yj + sxf order by id"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(rows("select id from pay where ssje - khje - yj = sxf order by id"), (QStringList{"1", "2", "3"}));
    // money the same way
    EXPECT_EQ(one("select count(*) from pay where je + je + je = 3 * je"), "4");
    EXPECT_EQ(one("select case when 0.1 + 0.2 = 0.3 then 1 else 0 end"), "1");
    // float wins: binary floating point, as there
    EXPECT_EQ(one("select case when 0.1e0 + 0.2e0 = 0.3e0 then 1 else 0 end"), "0");
    EXPECT_EQ(one("select case when cast(0.1 as float) + 0.2 = 0.3 then 1 else 0 end"), "0");
}

TEST_F(Decimals, ResultScaleFollowsTheTable)
{
    struct Case {
        const char* sql;
        const char* value; // as the result's type prints it
        int scale;
    };
    const Case cases[] = {
        // + and -: s = max(s1, s2)
        {"select 0.1 + 0.2", "0.3", 1},
        {"select khje + 1.005 from pay where id = 1", "1.105", 3},
        // *: s = s1 + s2
        {"select cast(1.10 as numeric(18,2)) * cast(3 as numeric(18,2))", "3.3000", 4},
        {"select khje * 3 from pay where id = 3", "2.10", 2},
        // /: s = max(6, s1 + p2 + 1); an int column or variable counts as numeric(10,0)
        {"select ssje / n from pay where id = 1", "0.1000000000000", 13},
        {"select ssje / n from pay where id = 3", "0.1571428571428", 13},
        // an integer constant counts with its own digits: 3 as numeric(1,0)
        {"select cast(10.00 as numeric(18,2)) / 3", "3.333333", 6},
        {"select 2.0 / 3", "0.666666", 6},
        // nested: (2,1) / (3,1) is (8,6); (2,1) / (8,6) is (17,10); quotients are cut, not rounded
        {"select 1.0 / (1.0 / 60.0)", "60.0024000960", 10},
        // above 38 digits: the integral part keeps 36 digits, the scale is cut to 6
        {"select cast(1 as numeric(38,2)) / 3", "0.333333", 6},
        // a quotient that ends on the grid is not cut short
        {"select 0.3 / 3", "0.100000", 6},
        {"select cast(99999999999.99 as numeric(13,2)) - 1", "99999999998.99", 2},
        // money with money or an integer stays money, with money's four places
        {"select je * 3 from pay where id = 4", "3.1500", 4},
        {"select je + je from pay where id = 4", "2.1000", 4},
        {"select je / 3 from pay where id = 4", "0.3500", 4},
        {"select cast(2 as money) / 3", "0.6666", 4},
    };
    for (const Case& c : cases) {
        auto ds = conn->query(QString::fromUtf8(c.sql));
        ASSERT_EQ(ds->recordCount(), 1) << c.sql;
        EXPECT_EQ(ds->field(0).type, FieldType::Decimal) << c.sql;
        EXPECT_EQ(ds->field(0).scale, c.scale) << c.sql;
        EXPECT_EQ(ds->valueAt(0, 0).toString(), QString::fromUtf8(c.value)) << c.sql;
    }
}

TEST_F(Decimals, ResultsThatDoNotFitAreOverflowErrors)
{
    const QString numeric = QStringLiteral("Arithmetic overflow error converting expression to data type numeric.");
    const QString money = QStringLiteral("Arithmetic overflow error converting expression to data type money.");
    struct Case {
        const char* sql;
        QString error;
    };
    const Case cases[] = {
        // numeric(38,0) + 1 is numeric(38,0): 10^38 does not fit
        {"select cast(99999999999999999999999999999999999999 as numeric(38,0)) + 1", numeric},
        {"select cast(99999999999999999999999999999999999999 as numeric(38,0)) * 10", numeric},
        // money * int is money, beyond its range
        {"select cast(922337203685477 as money) * 100", money},
        // numeric(18,1) * int is numeric(29,1): 20 digits fit
        {"select cast(1234567890123456 as numeric(18,1)) * 1000", QString()},
        // numeric(5,2) + numeric(5,2) is numeric(6,2); into numeric(5,2) it does not fit
        {"select cast(cast(999.99 as numeric(5,2)) + 1 as numeric(5,2))", numeric},
        // in range
        {"select cast(99999999999.99 as numeric(13,2)) - 1", QString()},
        {"select je * 100000 from pay", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(QString::fromUtf8(c.sql)), c.error) << c.sql;
}

// Decimals are exact to numeric's 38 digits: stored, read back, computed,
// compared, summed and averaged by value; a double holds none of them on
// the way.
TEST_F(Decimals, DigitsAreExactTo38)
{
    conn->execute("create table big(id int, v numeric(18,2), w numeric(38,10), m money)");
    conn->execute("insert into big values (1, 12345678901234.56, 1234567890123456789012345678.0123456789, 922337203685477.5807), "
                  "(2, 9999999999999.99, -0.0000000001, -922337203685477.5808), (3, 90071992547409.91, 0.1, 0.0001)");
    struct Case {
        const char* rule;
        const char* sql;
        const char* value;
    };
    const Case cases[] = {
        {"16 digits, +", "select v + 0.01 from big where id = 1", "12345678901234.57"},
        {"16 digits, read back", "select v from big where id = 1", "12345678901234.56"},
        {"16 digits beyond 2^53 units, read back", "select v from big where id = 3", "90071992547409.91"},
        {"16 digits, carried", "select v + 0.01 from big where id = 2", "10000000000000.00"},
        {"16 digits, from text", "select cast('99999999999999.99' as numeric(18,2))", "99999999999999.99"},
        {"a constant of 16 digits", "select 99999999999999.99 * 1", "99999999999999.99"},
        {"a product of 19 digits", "select v * 1000 from big where id = 1", "12345678901234560.00"},
        {"38 digits read back", "select w from big where id = 1", "1234567890123456789012345678.0123456789"},
        {"38 digits, +", "select w + 0.0000000001 from big where id = 1", "1234567890123456789012345678.0123456790"},
        {"38 digits, - of a narrow one", "select w - 1 from big where id = 1", "1234567890123456789012345677.0123456789"},
        {"38 digits, negated", "select -w from big where id = 1", "-1234567890123456789012345678.0123456789"},
        {"38 digits, from text", "select cast('99999999999999999999999999999999999999' as numeric(38,0))",
         "99999999999999999999999999999999999999"},
        {"SUM of 38 digits", "select sum(w) from big", "1234567890123456789012345678.1123456788"},
        {"SUM of 16 digits", "select sum(v) from big", "112417671448644.46"},
        {"AVG cut at its places", "select avg(v) from big", "37472557149548.153333"},
        {"MIN and MAX of 38 digits", "select min(w), max(w) from big", "-0.0000000001|1234567890123456789012345678.0123456789"},
        {"money at its limits", "select m from big where id = 2", "-922337203685477.5808"},
        {"money + money", "select m + m from big where id = 3", "0.0002"},
        {"equality of neighbours a double cannot tell apart",
         "select count(*) from big where w = 1234567890123456789012345678.0123456788", "0"},
        {"order of neighbours", "select count(*) from big where w > 1234567890123456789012345678.0123456788", "1"},
        {"BETWEEN", "select id from big where w between 0 and 1", "3"},
        {"against a text of 38 digits", "select count(*) from big where w = '1234567890123456789012345678.0123456789'", "1"},
        {"IN", "select id from big where w in (0.1, -0.0000000001) order by id desc", "3"},
        {"a 38-digit value as a float", "select cast(w as float) from big where id = 1", "1.23456789012346e+27"},
        {"a 38-digit value to int: cut, beyond bigint an error",
         "select cast(w * 0 + 12345678901234567.9 as bigint) from big where id = 1", "12345678901234567"},
        {"a wide value as text", "select convert(varchar(50), w) from big where id = 1",
         "1234567890123456789012345678.0123456789"},
    };
    for (const Case& c : cases) {
        QString got;
        try {
            got = one(c.sql);
        } catch (const DbError& e) {
            got = "error: " + e.message();
        }
        EXPECT_EQ(got, QString::fromUtf8(c.value)) << c.rule << ": " << c.sql;
    }
}

// Values of 16 digits and more sort among the shorter ones by value.
TEST_F(Decimals, OrderByValue)
{
    conn->execute("create table o(id int, w numeric(38,2), m money)");
    conn->execute("insert into o values (1, -12345678901234567.89, 1), (2, 0.5, -99999999999.99), (3, 12345678901234567.89, 0), "
                  "(4, -1.5, 99999999999.99), (5, -12345678901234567.8, -0.01)");
    EXPECT_EQ(rows("select id from o order by w"), (QStringList{"1", "5", "4", "2", "3"}));
    EXPECT_EQ(rows("select id from o order by w desc"), (QStringList{"3", "2", "4", "5", "1"}));
    EXPECT_EQ(rows("select id, -w as n from o order by n"),
              (QStringList{"3|-12345678901234567.89", "2|-0.50", "4|1.50", "5|12345678901234567.80", "1|12345678901234567.89"}));
    EXPECT_EQ(rows("select id from o order by 2 * m"), (QStringList{"2", "5", "3", "1", "4"}));
    EXPECT_EQ(rows("select id from o order by m + 0, id"), (QStringList{"2", "5", "3", "1", "4"}));
}

// A decimal of more than 15 digits passes through a parameter, a variable
// and a stored row unchanged.
TEST_F(Decimals, WideValuesThroughParametersAndVariables)
{
    conn->execute("create table p(v numeric(38,4))");
    const Decimal wide = Decimal::fromUnits(Decimal::pow10(37) + 12345, 4);
    conn->execute("insert into p values (?)", {Value(wide)});
    auto ds = conn->query("select v from p");
    ASSERT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->valueAt(0, 0).toDecimal(), wide);
    EXPECT_EQ(ds->valueAt(0, 0).toString(), "1000000000000000000000000000000001.2345");
    EXPECT_EQ(one("declare @x numeric(38,4)\nselect @x = v from p\nselect @x + 1"), "1000000000000000000000000000000002.2345");
    EXPECT_EQ(one("select count(*) from p where v = ?", {Value(wide)}), "1");
    // a variable holds its type: digits beyond its precision are an overflow, to an integer cut exactly
    EXPECT_EQ(errorOf("declare @s numeric(5,2)\nset @s = 12345.67"),
              "Arithmetic overflow error converting numeric to data type numeric.");
    EXPECT_EQ(one("declare @i bigint\nset @i = cast('1234567890123456789.9' as numeric(20,1))\nselect @i"),
              "1234567890123456789");
}

// A database written before decimals were exact holds every decimal as a
// double, 16 digits among them (up to 2^53 units of the scale): they read
// back, compare and add as they were written.
TEST_F(Decimals, DoublesOfAnOlderDatabaseKeepTheirValues)
{
    conn->execute("create table old(id int, v numeric(18,2), m money, c decimal(10,2))");
    conn.reset();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(dir.filePath("t.db").toUtf8().constData(), &raw), SQLITE_OK);
        // what the older version stored: the double nearest each value
        ASSERT_EQ(sqlite3_exec(raw,
                               "INSERT INTO old VALUES (1, 12345678901234.56, 12345678901234.56, 12345678.91), "
                               "(2, 9007199254740.99, 0.1, -0.07)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    conn = std::make_unique<SqliteConnection>(dir.filePath("t.db"));
    EXPECT_EQ(rows("select v, m, c from old order by id"),
              (QStringList{"12345678901234.56|12345678901234.5600|12345678.91", "9007199254740.99|0.1000|-0.07"}));
    EXPECT_EQ(one("select sum(v), sum(m), sum(c) from old"), "21352878155975.55|12345678901234.6600|12345678.84");
    EXPECT_EQ(one("select v + 0.01, m * 2 from old where id = 1"), "12345678901234.57|24691357802469.1200");
    EXPECT_EQ(one("select count(*) from old where v = 12345678901234.56 and m = 12345678901234.56"), "1");
}

} // namespace
