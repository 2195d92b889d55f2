// Text as SQL Server compares it under the case-insensitive collation:
// expressions too, not only columns, and LIKE ignoring the trailing blanks
// of the value it matches; and the length a text result may have. Expected
// rows by hand from its documentation.
#include "test_tsql_fixture.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

class Texts : public TsqlTest {
protected:
    void SetUp() override
    {
        TsqlTest::SetUp();
        conn->execute("create table t(id int not null primary key, cc varchar(10))");
        conn->execute("insert into t values (1, 'C001'), (2, 'c001 '), (3, 'C002')");
    }
};

TEST_F(Texts, LikeIgnoresTrailingBlanksOfTheValue)
{
    struct Case {
        const char* value;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"abc  ", "abc", true},                         // the value's trailing blanks do not count
        {"abc", "abc ", false},                         // the pattern's do
        {"abc ", "abc ", true}, {"abc ", "abc_", true}, // a blank still matches _
        {"abc ", "ab%c", true}, {" abc", "abc", false}, // leading blanks count
    };
    for (const Case& c : cases) {
        const QString sql = QStringLiteral("select case when '%1' like '%2' then 1 else 0 end").arg(c.value, c.pattern);
        EXPECT_EQ(one(sql), c.match ? "1" : "0") << c.value << " like " << c.pattern;
    }
    EXPECT_EQ(rows("select id from t where cc like 'c001' order by id"), (QStringList{"1", "2"}));
}

TEST_F(Texts, ExpressionsCompareUnderTheCollation)
{
    // 'C001' and 'c001 ' are one value, as the column already is
    EXPECT_EQ(one("select count(*) from (select distinct cc from t) x"), "2");
    EXPECT_EQ(one("select count(*) from (select distinct cc + '' as c from t) x"), "2");
    EXPECT_EQ(one("select count(*) from (select upper(cc) as c from t union select lower(cc) from t) x"), "2");
    EXPECT_EQ(one("select count(*) from (select 'c002' as c union select cc from t) x"), "2");
    EXPECT_EQ(one("select max(cc + '') from t"), "C002");
    EXPECT_EQ(one("select min(lower(cc)) from t"), "c001");
    EXPECT_EQ(one("select count(*) from (select left(cc, 4) as c from t group by left(cc, 4)) x"), "2");
    // ORDER BY a text result: 'D' after 'c002', not before it as in code order
    EXPECT_EQ(rows("select lower(cc) as c from t where id <> 2 union all select 'D' order by c"),
              (QStringList{"c001", "c002", "D"}));
}

} // namespace

// Text that is not max holds at most 8,000 bytes (4,000 Unicode
// characters): a longer result of +, REPLICATE, REPLACE or SPACE is cut
// there without an error; max text, or a constant longer than that, is not.
TEST_F(Texts, ResultsBeyondAPageAreCutUnlessMax)
{
    struct Case {
        const char* rule;
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {"varchar + varchar", "declare @v varchar(6000); set @v = replicate('x', 6000); select datalength(@v + @v + 'z')",
         "8000"},
        {"the cut keeps the start", "declare @v varchar(6000); set @v = replicate('x', 6000); select right(@v + 'y' + @v, 1)",
         "x"},
        {"within a page", "declare @v varchar(3000); set @v = replicate('x', 3000); select datalength(@v + @v + 'z')", "6001"},
        {"nvarchar by characters", "declare @v nvarchar(3000); set @v = replicate(N'x', 3000); select len(@v + @v)", "4000"},
        {"varchar by bytes: two a character", "select datalength(replicate('中', 4001) + 'a')", "8000"},
        {"REPLICATE", "select datalength(replicate('ab', 5000))", "8000"},
        {"REPLACE", "select datalength(replace(replicate('a', 5000), 'a', 'bb'))", "8000"},
        {"SPACE", "select datalength(space(9000))", "8000"},
        {"max is not cut: +",
         "declare @v varchar(max); set @v = replicate(cast('x' as varchar(max)), 6000); select datalength(@v + @v)", "12000"},
        {"max is not cut: REPLICATE", "select datalength(replicate(cast('ab' as varchar(max)), 5000))", "10000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(c.sql), QString::fromUtf8(c.expected)) << c.rule << ": " << c.sql;
    // a constant longer than a page is max
    const QString longConstant = QString(9000, QLatin1Char('y'));
    EXPECT_EQ(one("select datalength('" + longConstant + "' + 'z')"), "9001");
}
