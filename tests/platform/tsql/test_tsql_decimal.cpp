// Decimal and money arithmetic as SQL Server does it: exact decimals with
// the result precision and scale of its table, float winning where mixed
// in, and an overflow error where a result does not fit. Expected values
// are worked out by hand from SQL Server's documented rules.
#include "test_tsql_fixture.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

class Decimals : public TsqlTest {
protected:
    void SetUp() override
    {
        TsqlTest::SetUp();
        // a payment row: what was received against its parts
        conn->execute(
            "create table pay(id int not null primary key, ssje numeric(18,2), khje numeric(18,2), yj numeric(18,2), "
            "sxf numeric(18,2), je money, n int)");
        conn->execute(
            "insert into pay values (1, 0.30, 0.10, 0.20, 0.00, 0.10, 3), (2, 0.60, 0.10, 0.20, 0.30, 0.20, 3), "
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
        const char* value;   // as the result's type prints it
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
        // a decimal beyond the 18 digits this database holds is an error, not a wrong number
        {"select cast(1234567890123456 as numeric(18,1)) * 1000", numeric},
        // in range
        {"select cast(99999999999.99 as numeric(13,2)) - 1", QString()},
        {"select je * 100000 from pay", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(QString::fromUtf8(c.sql)), c.error) << c.sql;
}

// Decimals are held as the double nearest them, which tells them apart to
// 2^53 units of their scale: up to there digits are exact, even the 16th;
// beyond, a value with places is an error rather than a neighbour's digits.
TEST_F(Decimals, DigitsAreExactToTheLimitAndAnErrorBeyond)
{
    conn->execute("create table big(id int, v numeric(18,2))");
    conn->execute("insert into big values (1, 12345678901234.56), (2, 9999999999999.99)");
    struct Case {
        const char* rule;
        const char* sql;
        const char* value;   // nullptr: the error
    };
    const Case cases[] = {
        {"16 digits, +", "select v + 0.01 from big where id = 1", "12345678901234.57"},
        {"16 digits, read back", "select v from big where id = 1", "12345678901234.56"},
        {"16 digits, carried", "select v + 0.01 from big where id = 2", "10000000000000.00"},
        {"16 digits, from text", "select cast('12345678901234.56' as numeric(18,2))", "12345678901234.56"},
        {"whole units stay exact", "select cast(900000000000 as money) * 2", "1800000000000.0000"},
        {"a whole constant with places", "select 922337203685478.00", "922337203685478.00"},
        {"beyond, a constant", "select 99999999999999.99 * 1", nullptr},
        {"beyond, from text", "select cast('99999999999999.99' as numeric(18,2))", nullptr},
        {"beyond, a product", "select v * 1000 from big where id = 1", nullptr},
    };
    for (const Case& c : cases) {
        if (c.value)
            EXPECT_EQ(one(c.sql), QString::fromUtf8(c.value)) << c.rule << ": " << c.sql;
        else
            EXPECT_TRUE(errorOf(c.sql).startsWith("Arithmetic overflow error converting expression to data type numeric. (The embedded database"))
                << c.rule << ": " << c.sql << "\n  " << errorOf(c.sql).toStdString();
    }
}

} // namespace
