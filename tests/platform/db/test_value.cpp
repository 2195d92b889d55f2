/*
 * Feeds literals to the decimal type, the value comparison and the date-text reader, and checks
 * the results as text or by their order. Decimals come largely from parsed strings, so no binary
 * rounding enters before the operation under test, and toString shows the scale as well as the
 * digits. Operations that can run out of digits return an optional, which is empty on overflow.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/db/value.h"

using namespace canteen::db;

TEST(Decimal, ParsesAndRoundsHalfAwayFromZero)
{
    struct Case {
        const char* text;
        int scale;
        const char* expected;
    };
    // A tie moves away from zero on both sides: -0.05 at scale 1 gives -0.1. A larger scale pads
    // with zeros, so 12 becomes 12.00.
    const Case cases[] = {
        {"1.005", 2, "1.01"}, {"2.675", 2, "2.68"}, {"-2.675", 2, "-2.68"},   {"12", 2, "12.00"},
        {".5", 0, "1"},       {"-0.05", 1, "-0.1"}, {"3.14159", 4, "3.1416"}, {"1e2", 2, "100.00"},
    };
    for (const auto& c : cases) {
        const auto d = Decimal::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->rescaled(c.scale).toString(), QString::fromLatin1(c.expected)) << c.text;
    }
    EXPECT_FALSE(Decimal::parse(QStringLiteral("12a")).has_value());
    EXPECT_FALSE(Decimal::parse(QStringLiteral("")).has_value());
    // The double nearest 2.675 lies slightly below it, so rounding its exact binary value would
    // give 2.67. The conversion has to go by the decimal reading.
    EXPECT_EQ(Decimal::fromDouble(2.675, 2).toString(), QStringLiteral("2.68"));
}

TEST(Decimal, SumsExactlyToTheCent)
{
    Decimal sum(0, 2);
    for (int i = 0; i < 1000; ++i)
        sum = sum + *Decimal::parse(QStringLiteral("0.10"));
    EXPECT_EQ(sum.toString(), QStringLiteral("100.00"));
    // The constructor takes units and scale: 150 at scale 2 and 15 at scale 1 are both 1.5.
    EXPECT_EQ(Decimal(150, 2), Decimal(15, 1));
    EXPECT_LT(Decimal(-1, 2), Decimal(0, 0));
}

// 38 digits in 128-bit units: products and quotients through 256 bits,
// rounded (product) or cut (quotient) to the scale asked for.
TEST(Decimal, ArithmeticTo38Digits)
{
    // Dereferences without a check, so pass it only texts that parse.
    const auto d = [](const char* t) { return *Decimal::parse(QString::fromLatin1(t)); };
    const QString max38 = QStringLiteral("99999999999999999999999999999999999999");
    EXPECT_EQ(d("99999999999999999999999999999999999999").toString(), max38);
    EXPECT_FALSE(Decimal::parse(max38 + "0").has_value()); // 39 whole digits
    // Surplus fraction digits are rounded off, here the 39th: ...6789 ends as ...679. Surplus
    // whole digits cannot be dropped, so they make the parse fail.
    EXPECT_EQ(d("0.123456789012345678901234567890123456789").toString(),
              QStringLiteral("0.12345678901234567890123456789012345679"));
    EXPECT_FALSE(Decimal::add(d("99999999999999999999999999999999999999"), d("1")).has_value());
    EXPECT_EQ(Decimal::add(d("0.1"), d("12345678901234567890.2"))->toString(), QStringLiteral("12345678901234567890.3"));
    struct Case {
        const char* a;
        const char* b;
        int scale;
        const char* product;
        const char* quotient;
    };
    // A quotient is cut, so -2 / 3 ends in 6 and not 7, while the product 0.000...025 rounds its
    // last place up to 3.
    const Case cases[] = {
        {"10.00", "3.00", 20, "30.00000000000000000000", "3.33333333333333333333"},
        {"-2", "3", 6, "-6.000000", "-0.666666"},
        // both factors of 19 digits: the exact product has 38
        {"1234567890123456789", "9876543210987654321", 0, "12193263113702179522374638011112635269", "0"},
        // 20 places each: the product rounded back to 20 (half away from zero)
        {"0.00000000000000000005", "0.5", 20, "0.00000000000000000003", "0.00000000000000000010"},
        {"12345678901234567890.12345678901234567", "1000", 2, "12345678901234567890123.46", "12345678901234567.89"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decimal::multiply(d(c.a), d(c.b), c.scale)->toString(), QString::fromLatin1(c.product)) << c.a << " * " << c.b;
        EXPECT_EQ(Decimal::divide(d(c.a), d(c.b), c.scale)->toString(), QString::fromLatin1(c.quotient)) << c.a << " / " << c.b;
    }
    EXPECT_FALSE(Decimal::multiply(d("99999999999999999999"), d("99999999999999999999"), 0).has_value());
    // Dividing by 0.1 multiplies by ten, which needs a 39th digit.
    EXPECT_FALSE(Decimal::divide(d("99999999999999999999999999999999999999"), d("0.1"), 0).has_value());
    // order across scales, beyond 64 bits and through signs
    EXPECT_LT(d("-12345678901234567890.1"), d("-12345678901234567890.01"));
    // A common scale for these two would take 76 digits, so comparing cannot rely on rescaling
    // within 128 bits.
    EXPECT_GT(d("12345678901234567890123456789012345678"), d("0.99999999999999999999999999999999999999"));
    EXPECT_EQ(d("1.50"), d("1.5000000000000000000000000000"));
    EXPECT_EQ(d("123.4500").normalised().scale(), 2);
    // Trailing zeros of whole numbers go too: 1200 is held as 12 at scale -2.
    EXPECT_EQ(d("1200").normalised().scale(), -2);
    EXPECT_EQ(d("12345678901234567.89").toDouble(), 12345678901234567.89);
}

TEST(Value, ComparesAsTheDatabaseCollationDoes)
{
    EXPECT_EQ(Value("abc").compare(Value("ABC  ")), 0);
    EXPECT_LT(Value().compare(Value(0)), 0);
    EXPECT_FALSE(Value() == Value(""));
    EXPECT_EQ(Value(12).compare(Value("12")), 0);
    EXPECT_LT(Value(Decimal(199, 2)).compare(Value(2)), 0);
    const QDateTime t(QDate(2023, 6, 2), QTime(0, 0));
    // Text beside a date is compared as a date, and a day without a time means its midnight.
    EXPECT_EQ(Value(t).compare(Value("2023-06-02")), 0);
    EXPECT_GT(Value(t).compare(Value("2023-06-01 23:59:59")), 0);
}

TEST(Value, ReadsTheDateTextForms)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Missing parts are filled in: a time alone falls on 1900-01-01, and a day alone starts at
    // midnight.
    const Case cases[] = {
        {"2023-06-02", "2023-06-02 00:00:00.000"},    {"2023-06-02 23:59:59", "2023-06-02 23:59:59.000"},
        {"2023-6-2 8:05", "2023-06-02 08:05:00.000"}, {"2023/06/02 10:00:00.5", "2023-06-02 10:00:00.500"},
        {"11:00", "1900-01-01 11:00:00.000"},         {"2023.06.02 8:05", "2023-06-02 08:05:00.000"},
        {"20230602", "2023-06-02 00:00:00.000"},
    };
    for (const auto& c : cases) {
        const auto t = parseDateTimeText(QString::fromLatin1(c.text));
        ASSERT_TRUE(t.has_value()) << c.text;
        EXPECT_EQ(formatStorageDateTime(*t), QString::fromLatin1(c.expected)) << c.text;
    }
    // The form is right but the calendar has no such day.
    EXPECT_FALSE(parseDateTimeText(QStringLiteral("2023-02-30")).has_value());
    EXPECT_FALSE(parseDateTimeText(QStringLiteral("abc")).has_value());
}
