#include <gtest/gtest.h>

#include "platform/db/value.h"

using namespace canteen::db;

TEST(Decimal, ParsesAndRoundsHalfAwayFromZero)
{
    struct Case { const char* text; int scale; const char* expected; };
    const Case cases[] = {
        {"1.005", 2, "1.01"}, {"2.675", 2, "2.68"}, {"-2.675", 2, "-2.68"},
        {"12", 2, "12.00"},   {".5", 0, "1"},       {"-0.05", 1, "-0.1"},
        {"3.14159", 4, "3.1416"}, {"1e2", 2, "100.00"},
    };
    for (const auto& c : cases) {
        const auto d = Decimal::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->rescaled(c.scale).toString(), QString::fromLatin1(c.expected)) << c.text;
    }
    EXPECT_FALSE(Decimal::parse(QStringLiteral("12a")).has_value());
    EXPECT_FALSE(Decimal::parse(QStringLiteral("")).has_value());
    EXPECT_EQ(Decimal::fromDouble(2.675, 2).toString(), QStringLiteral("2.68"));
}

TEST(Decimal, SumsExactlyToTheCent)
{
    Decimal sum(0, 2);
    for (int i = 0; i < 1000; ++i)
        sum = sum + *Decimal::parse(QStringLiteral("0.10"));
    EXPECT_EQ(sum.toString(), QStringLiteral("100.00"));
    EXPECT_EQ(Decimal(150, 2), Decimal(15, 1));
    EXPECT_LT(Decimal(-1, 2), Decimal(0, 0));
}

TEST(Value, ComparesAsTheDatabaseCollationDoes)
{
    EXPECT_EQ(Value("abc").compare(Value("ABC  ")), 0);
    EXPECT_LT(Value().compare(Value(0)), 0);
    EXPECT_FALSE(Value() == Value(""));
    EXPECT_EQ(Value(12).compare(Value("12")), 0);
    EXPECT_LT(Value(Decimal(199, 2)).compare(Value(2)), 0);
    const QDateTime t(QDate(2023, 6, 2), QTime(0, 0));
    EXPECT_EQ(Value(t).compare(Value("2023-06-02")), 0);
    EXPECT_GT(Value(t).compare(Value("2023-06-01 23:59:59")), 0);
}

TEST(Value, ReadsTheDateTextForms)
{
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"2023-06-02", "2023-06-02 00:00:00.000"},
        {"2023-06-02 23:59:59", "2023-06-02 23:59:59.000"},
        {"2023-6-2 8:05", "2023-06-02 08:05:00.000"},
        {"2023/06/02 10:00:00.5", "2023-06-02 10:00:00.500"},
        {"11:00", "1900-01-01 11:00:00.000"},
        {"2023.06.02 8:05", "2023-06-02 08:05:00.000"},
        {"20230602", "2023-06-02 00:00:00.000"},
    };
    for (const auto& c : cases) {
        const auto t = parseDateTimeText(QString::fromLatin1(c.text));
        ASSERT_TRUE(t.has_value()) << c.text;
        EXPECT_EQ(formatStorageDateTime(*t), QString::fromLatin1(c.expected)) << c.text;
    }
    EXPECT_FALSE(parseDateTimeText(QStringLiteral("2023-02-30")).has_value());
    EXPECT_FALSE(parseDateTimeText(QStringLiteral("abc")).has_value());
}
