// Comparisons the translator writes in an index-friendly form, and UPDATEs
// that leave unchanged rows alone: each must give exactly what the plain
// form gives.
#include "test_tsql_fixture.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

class Sargable : public TsqlTest {
protected:
    void SetUp() override
    {
        TsqlTest::SetUp();
        // v may be NULL, n and w may not
        conn->execute("create table t(id int not null primary key, v varchar(10) null, n varchar(10) not null, "
                      "w varchar(10) not null, k int null)");
        conn->execute("insert into t values (1, null, '', 'x', 1), (2, '', 'a', 'b', 2), (3, '   ', 'a  ', '  ', 3), "
                      "(4, 'a', 'A', 'y', 4), (5, 'a  ', ' ', '', 5), (6, ' a', 'b', 'c', null)");
        conn->execute("create table u(id int not null primary key, n varchar(10) not null, w varchar(10) not null)");
        conn->execute("insert into u values (1, '', 'x'), (4, 'A', 'y')");
    }
    QString ids(const QString& sql) { return rows(sql).join(','); }
};

TEST_F(Sargable, LenComparedWithZeroKeepsItsMeaning)
{
    struct Case {
        const char* where;
        const char* ids; // as SQL Server selects them
        bool rewritten;  // LEN is no longer computed
    };
    const Case cases[] = {
        {"len(v) = 0", "2,3", true},
        {"0 = len(v)", "2,3", true},
        {"len(v) <> 0", "4,5,6", true},
        {"len(v) > 0", "4,5,6", true},
        {"0 < len(v)", "4,5,6", true},
        {"not (len(v) = 0)", "4,5,6", true}, // NULL stays unknown
        {"not (len(v) <> 0)", "2,3", true},
        {"len(v) = 0 or v is null", "1,2,3", true},
        {"len(v) = 1", "4,5", false},
        {"len(v) < 0", "", false},
        {"len(v) >= 0", "2,3,4,5,6", false},
        {"len(n) * len(w) = 0", "1,3,5", true}, // both NOT NULL
        {"0 = len(n) * len(w)", "1,3,5", true},
        {"len(n) * len(w) <> 0", "2,4,6", true},
        {"len(n) * len(w) > 0", "2,4,6", true},
        {"not (len(n) * len(w) = 0)", "2,4,6", true},
        {"len(v) * len(w) = 0", "2,3,5", false}, // v may be NULL: NULL * 0 is NULL
        {"len(v) * len(w) <> 0", "4,6", false},
        {"not (len(v) * len(w) = 0)", "4,6", false},
        {"len(k) = 0", "", false}, // not a text column
    };
    for (const Case& c : cases) {
        const QString sql = QStringLiteral("select id from t where %1 order by id").arg(c.where);
        EXPECT_EQ(ids(sql), c.ids) << c.where;
        // the same condition evaluated through LEN itself
        const QString plain = QStringLiteral("select id from t where (%1) order by id")
                                  .arg(QString(c.where).replace("len(v)", "(len(v) + 0)").replace("len(n)", "(len(n) + 0)"));
        EXPECT_EQ(ids(plain), c.ids) << qPrintable(plain);
        EXPECT_EQ(!conn->translate(sql).contains("length(rtrim"), c.rewritten) << qPrintable(conn->translate(sql));
    }
    // in a select list and CASE, with NULL, blanks and trailing blanks
    EXPECT_EQ(ids("select case when len(v) = 0 then 'E' when len(v) <> 0 then 'N' else 'U' end from t order by id"),
              "U,E,E,N,N,N");
    EXPECT_EQ(ids("select case when len(n) * len(w) = 0 then 'E' else 'N' end from t order by id"), "E,N,E,N,E,N");
}

TEST_F(Sargable, LenProductOfColumnsAnOuterJoinPadsIsKept)
{
    // u's columns are NOT NULL but NULL where the LEFT JOIN finds no row:
    // NULL * 0 is NULL, so t rows 3 and 5 (w blank, no u row) are not chosen
    const QString left = "select t.id from t left join u on u.id = t.id where len(u.n) * len(t.w) = 0 order by t.id";
    EXPECT_EQ(ids(left), "1");
    EXPECT_TRUE(conn->translate(left).contains("length(rtrim"));
    const QString right = "select t.id from u right join t on u.id = t.id where len(u.n) * len(t.w) = 0 order by t.id";
    EXPECT_EQ(ids(right), "1");
    const QString inner = "select t.id from t join u on u.id = t.id where len(u.n) * len(t.w) = 0 order by t.id";
    EXPECT_EQ(ids(inner), "1");
    EXPECT_FALSE(conn->translate(inner).contains("length(rtrim"));
    // grouped by LEN itself: the condition stays on the grouping key
    EXPECT_EQ(rows("select len(v), count(*) from t group by len(v) having len(v) = 0"), (QStringList{"0|2"}));
}

TEST_F(Sargable, UpdateFromJoinWithLenConditions)
{
    conn->execute("create table d(jh int not null, wz varchar(4) not null, jg varchar(4) not null)");
    conn->execute("insert into d values (1, 'P1', 'J1'), (2, 'P2', 'J2')");
    conn->execute("create table b(id int not null primary key, jh int not null, wz varchar(4) not null, jg varchar(4) not null)");
    conn->execute("insert into b values (1, 1, '', ''), (2, 1, 'P1', ''), (3, 1, 'P1', 'J1'), (4, 2, ' ', 'J2'), (5, 3, '', '')");
    const QString upd = "update b set wz = d.wz, jg = d.jg from b a inner join d on a.jh = d.jh where len(a.wz) * len(a.jg) = 0";
    EXPECT_FALSE(conn->translate(upd).contains("length(rtrim"));
    EXPECT_EQ(conn->execute(upd), 3);
    EXPECT_EQ(rows("select id, wz, jg from b order by id"), (QStringList{"1|P1|J1", "2|P1|J1", "3|P1|J1", "4|P2|J2", "5||"}));
    EXPECT_EQ(conn->execute(upd), 0);
}

TEST_F(Sargable, TextToIntConversions)
{
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {{"99", "99"}, {"099", "99"}, {" 99 ", "99"},
                          {"-5", "-5"}, {"+7", "7"},   {"-0", "0"},
                          {"", "0"},    {"   ", "0"},  {"123456789012345678", "123456789012345678"}};
    for (const Case& c : cases)
        EXPECT_EQ(one(QStringLiteral("select convert(bigint, v) from (select '%1' as v) x").arg(c.text)), c.value) << c.text;
    conn->execute("create table c(id int not null, czy varchar(10) not null)");
    conn->execute("insert into c values (1, '99'), (2, '099'), (3, ' 99'), (4, '9'), (5, '-99'), (6, '+99')");
    EXPECT_EQ(ids("select id from c where czy = 99 order by id"), "1,2,3,6");
    for (const char* bad : {"abc", "9x", "+", "-", "99.5", "1 2"}) {
        conn->execute(QStringLiteral("insert into c values (7, '%1')").arg(bad));
        EXPECT_EQ(errorOf("select id from c where czy = 99"),
                  QStringLiteral("Conversion failed when converting the varchar value '%1' to data type int.").arg(bad))
            << bad;
        conn->execute("delete from c where id = 7");
    }
}

TEST_F(Sargable, UpdateLeavesUnchangedRowsButCountsEveryMatch)
{
    conn->execute("create table m(id int not null primary key, d decimal(10,2) not null, f float null, s varchar(10) null)");
    conn->execute("insert into m values (1, 1.00, 0.5, 'abc'), (2, 2.50, null, 'a  '), (3, -3.25, 2, null)");
    struct Case {
        const char* sql;
        long long rows;    // rows matched, as the server reports them
        const char* after; // id|d|f|s of every row afterwards
    };
    const Case cases[] = {
        {"update m set d = d * 1", 3, "1|1.00|0.5|abc,2|2.50|NULL|a  ,3|-3.25|2|NULL"},
        {"update m set d = d + 0.004", 3, "1|1.00|0.5|abc,2|2.50|NULL|a  ,3|-3.25|2|NULL"}, // rounds back
        {"update m set d = d + 0.005 where id = 1", 1, "1|1.01|0.5|abc,2|2.50|NULL|a  ,3|-3.25|2|NULL"},
        {"update m set s = upper(s)", 3, "1|1.01|0.5|ABC,2|2.50|NULL|A  ,3|-3.25|2|NULL"},            // case is a change
        {"update m set s = rtrim(s) where id = 2", 1, "1|1.01|0.5|ABC,2|2.50|NULL|A,3|-3.25|2|NULL"}, // so are blanks
        {"update m set f = null where id < 3", 2, "1|1.01|NULL|ABC,2|2.50|NULL|A,3|-3.25|2|NULL"},
        {"update m set f = 2 where id > 1", 2, "1|1.01|NULL|ABC,2|2.50|2|A,3|-3.25|2|NULL"},
        {"update m set s = '05' where id = 3", 1, "1|1.01|NULL|ABC,2|2.50|2|A,3|-3.25|2|05"},
        {"update m set s = 5 where id = 3", 1, "1|1.01|NULL|ABC,2|2.50|2|A,3|-3.25|2|5"}, // '05' is not '5'
        {"update m set d = '2.5', f = '2' where id = 2", 1, "1|1.01|NULL|ABC,2|2.50|2|A,3|-3.25|2|5"},
        {"update m set d = case when d < 0 then -d else 0 end, s = s where id = 3", 1, "1|1.01|NULL|ABC,2|2.50|2|A,3|3.25|2|5"},
        {"update m set s = s where id = 9", 0, "1|1.01|NULL|ABC,2|2.50|2|A,3|3.25|2|5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conn->execute(c.sql), c.rows) << c.sql;
        EXPECT_EQ(rows("select id, d, f, s from m order by id").join(','), c.after) << c.sql;
    }
    EXPECT_TRUE(conn->translate("update m set d = d * 1 where id > 1").contains("IS NOT +("));
    // evaluated once only: variables, subqueries and the clock
    EXPECT_FALSE(conn->translate("declare @x int set @x = 1 update m set d = @x").contains("IS NOT +("));
    EXPECT_FALSE(conn->translate("update m set d = (select max(d) from m)").contains("IS NOT +("));
    EXPECT_FALSE(conn->translate("update m set s = convert(char(10), getdate(), 120)").contains("IS NOT +("));
    // … new ids, the catalog and the last insert, in the WHERE too
    EXPECT_FALSE(conn->translate("update m set s = newid()").contains("IS NOT +("));
    EXPECT_FALSE(conn->translate("update m set f = 1 where object_id('m') is not null").contains("IS NOT +("));
    EXPECT_FALSE(conn->translate("update m set f = scope_identity()").contains("IS NOT +("));
    EXPECT_TRUE(conn->translate("update m set s = upper(s) where len(s) > 1").contains("IS NOT +("));
    EXPECT_EQ(conn->execute("declare @x int set @x = 1 update m set d = @x where id < 3"), 2);
    EXPECT_EQ(conn->execute("update m set d = (select max(d) from m) where id = 1"), 1);
    EXPECT_EQ(one("select d from m where id = 1"), "3.25");
    // an error in a value raises even where the row would not change
    conn->execute("update m set s = 'x' where id = 1");
    EXPECT_EQ(errorOf("update m set d = convert(int, s)"),
              "Conversion failed when converting the varchar value 'x' to data type int.");
    EXPECT_EQ(rows("select id, d, f, s from m order by id").join(','), "1|3.25|NULL|x,2|1.00|2|A,3|3.25|2|5");
}

TEST_F(Sargable, DecimalRoundingOfValuesAtOrNearTheirScale)
{
    struct Case {
        const char* expr;
        const char* value;
    };
    const Case cases[] = {
        {"1.25", "1.25"},
        {"-3.1", "-3.10"},
        {"convert(float, 0.1) + convert(float, 0.2)", "0.30"},
        {"convert(float, '1234567.89')", "1234567.89"},
        {"-convert(float, 0)", "0.00"},
        {"convert(float, '99999999.99')", "99999999.99"},
        {"convert(float, '2.675')", "2.68"},
        {"convert(float, '-2.675')", "-2.68"},
        {"convert(float, '1.005')", "1.01"},
        {"convert(float, '0.125')", "0.13"},
        {"convert(float, 1) / 1000000000", "0.00"},
        {"convert(float, '1e-9')", "0.00"},
        {"convert(float, '2.5E+3')", "2500.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(QStringLiteral("select convert(decimal(10,2), %1)").arg(c.expr)), c.value) << c.expr;
    // an exponent is a float's, not an int's
    EXPECT_TRUE(errorOf("select convert(int, '1e3')")
                    .startsWith("Conversion failed when converting the varchar value '1e3' to data type int."));
    conn->execute("create table r(id int not null, d decimal(10,2) not null)");
    conn->execute("insert into r values (1, convert(float, 0.1) + convert(float, 0.2))");
    EXPECT_EQ(one("select d, case when d = 0.3 then 1 else 0 end from r"), "0.30|1");
}

} // namespace

// A filtered index: its condition is printed as the same condition in a
// statement on the table is, so that SQLite finds it among the statement's
// terms; the rows are those of the condition, and a filter may not hold a
// variable.
TEST_F(Sargable, FilteredIndexKeepsItsConditionAsStatementsPrintIt)
{
    const QString condition = QStringLiteral("(n = 'a') and (k > 2 or len(w) = 0)");
    conn->execute(QStringLiteral("create index ix_due on t(k) where ") + condition);
    EXPECT_EQ(rows("select name from sysindexes where name = 'ix_due'"), QStringList{"ix_due"});
    const QString index = conn->translate(QStringLiteral("create index ix_other on t(k) where ") + condition);
    const QString query = conn->translate(QStringLiteral("select id from t where ") + condition);
    const QString filter = index.mid(index.indexOf(QLatin1String(" WHERE ")) + 7);
    ASSERT_TRUE(index.contains(QLatin1String(" WHERE "))) << index.toStdString();
    EXPECT_TRUE(query.contains(filter)) << index.toStdString() << "\n" << query.toStdString();
    EXPECT_EQ(ids(QStringLiteral("select id from t where ") + condition + QStringLiteral(" order by id")), "3,4");
    conn->execute("update t set k = 7 where id = 2");
    EXPECT_EQ(ids(QStringLiteral("select id from t where ") + condition + QStringLiteral(" order by id")), "2,3,4");
    EXPECT_FALSE(errorOf("declare @k int; set @k = 1; create index ix_var on t(k) where k > @k").isEmpty());
}
