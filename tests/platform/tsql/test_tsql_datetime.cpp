// datetime keeps steps of 1/300 second: every conversion to it and every
// stored value is rounded to .000, .003 or .007 of a hundredth, as SQL
// Server's documented table of datetime rounding gives.

#include "test_tsql_fixture.h"

#include "platform/text/datetime_text.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

class DatetimeSteps : public TsqlTest {
protected:
    void SetUp() override
    {
        TsqlTest::SetUp();
        conn->execute("create table d(k int, x datetime)");
    }
};

// The table of the documentation: each last digit of the milliseconds.
TEST_F(DatetimeSteps, ConversionRoundsToTheStep)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"2023-01-01 23:59:59.999", "2023-01-02 00:00:00.000"}, // .999 → next day
        {"2023-12-31 23:59:59.999", "2024-01-01 00:00:00.000"}, // … and next year
        {"2023-01-01 10:00:00.998", "2023-01-01 10:00:00.997"}, {"2023-01-01 10:00:00.997", "2023-01-01 10:00:00.997"},
        {"2023-01-01 10:00:00.996", "2023-01-01 10:00:00.997"}, {"2023-01-01 10:00:00.995", "2023-01-01 10:00:00.997"},
        {"2023-01-01 10:00:00.994", "2023-01-01 10:00:00.993"}, {"2023-01-01 10:00:00.993", "2023-01-01 10:00:00.993"},
        {"2023-01-01 10:00:00.992", "2023-01-01 10:00:00.993"}, {"2023-01-01 10:00:00.991", "2023-01-01 10:00:00.990"},
        {"2023-01-01 10:00:00.990", "2023-01-01 10:00:00.990"}, {"2023-01-01 10:00:00.5", "2023-01-01 10:00:00.500"},
        {"2023-01-01 10:00:00.01", "2023-01-01 10:00:00.010"},  {"2023-01-01 10:00:00.001", "2023-01-01 10:00:00.000"},
        {"2023-01-01 10:00:00.009", "2023-01-01 10:00:00.010"},
    };
    int k = 0;
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text), stored = QString::fromUtf8(c.stored);
        ++k;
        // a literal converted
        EXPECT_EQ(one("select cast('" + text + "' as datetime)"), stored) << "literal " << c.text;
        // a text converted as the statement runs
        EXPECT_EQ(one("declare @t varchar(30); set @t = '" + text + "'; select convert(datetime, @t)"), stored)
            << "variable " << c.text;
        // stored from a literal, from a text parameter and from a datetime parameter
        conn->execute(QStringLiteral("insert into d values (%1, '%2')").arg(k).arg(text));
        conn->execute("insert into d values (?, ?)", {Value(100 + k), Value(text)});
        const auto dt = canteen::text::parseDateTimeText(text);
        ASSERT_TRUE(dt.has_value()) << c.text;
        conn->execute("insert into d values (?, ?)", {Value(200 + k), Value(*dt)});
        EXPECT_EQ(rows(QStringLiteral("select x from d where k in (%1, %2, %3)").arg(k).arg(100 + k).arg(200 + k)),
                  QStringList({stored, stored, stored}))
            << "stored " << c.text;
    }
}

TEST_F(DatetimeSteps, ArithmeticAndComparisonOnTheSteps)
{
    conn->execute("insert into d values (1, '2023-06-30 23:59:59.997'), (2, '2023-07-01 00:00:00.000')");
    struct Case {
        const char* rule;
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {"DATEADD ms rounds", "select dateadd(millisecond, 1, x) from d where k = 1", "2023-06-30 23:59:59.997"},
        {"DATEADD ms to the next day", "select dateadd(millisecond, 2, x) from d where k = 1", "2023-07-01 00:00:00.000"},
        {"DATEADD -1 ms rounds back to where it was", "select dateadd(millisecond, -1, x) from d where k = 2",
         "2023-07-01 00:00:00.000"},
        {"DATEADD -3 ms is the step before", "select dateadd(millisecond, -3, x) from d where k = 2", "2023-06-30 23:59:59.997"},
        {"datetime + float days", "select x + 0.5 from d where k = 2", "2023-07-01 12:00:00.000"},
        {"the end of a day written .999 takes in the next midnight",
         "select count(*) from d where x between '2023-06-30' and '2023-06-30 23:59:59.999'", "2"},
        {"… .997 does not", "select count(*) from d where x between '2023-06-30' and '2023-06-30 23:59:59.997'", "1"},
        {"the last datetime", "select cast('9999-12-31 23:59:59.997' as datetime)", "9999-12-31 23:59:59.997"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.rule << ": " << c.sql;
    // beyond the last datetime: an error, not the year 10000 (out of range:
    // a date's form whose value is past datetime's last day)
    EXPECT_TRUE(
        errorOf("select cast('9999-12-31 23:59:59.999' as datetime)")
            .startsWith("The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."));
}

} // namespace
