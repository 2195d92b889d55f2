/*
 * Runs T-SQL text through a connection and compares what comes back with the results SQL Server's
 * rules call for: conversion, collation, rounding, rollup, joins in UPDATE and DELETE, variables,
 * temp tables and transactions. The tests share one fixture, which sets up a five-row bill table
 * before each test, so the expected ids and sums below follow from those rows. Results are mostly
 * compared as text, with columns joined by "|" and a null shown as NULL, which makes the scale of
 * a decimal and trailing blanks part of the check. Within a test the statements build on each
 * other, so their order matters.
 */
#include "test_tsql_fixture.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

// A small bill table in the shape of the transaction table (amounts decimal(10,2) as there).
const char* kBills =
    "create table cyBill([id] int not null primary key identity(1,1), [kh] int not null, [empid] int, "
    "[type] int not null default 0, [rq] datetime not null, [je] decimal(10,2) not null default 0, [ye] decimal(10,2) default 0, "
    "[cc] varchar(10) not null default '', [bc] int default 0, [jh] int default 0, [jg] varchar(4) default '')";

// Gives each test the same five bills, so a change to one row shifts expected values in many
// tests. The helpers one, rows and errorOf, the connection and the clock are not declared here but
// come in with the base fixture.
class Semantics : public TsqlTest {
protected:
    void SetUp() override
    {
        // The base setup goes first, since the statements after it already work on conn.
        TsqlTest::SetUp();
        conn->execute(kBills);
        // The identity column numbers these rows 1 to 5 in the order listed, and the tests refer
        // to them by those ids. Several rows are edge cases: row 3 is the only one of type 2 and
        // spells its code in lower case, row 4 has a trailing blank in cc, and rows 3 and 5 fall
        // exactly on midnight.
        conn->execute("insert into cyBill(kh, empid, type, rq, je, ye, cc, bc, jh, jg) values "
                      "(10001, 1, 6, '2023-06-01 07:30:00', -5.50, 94.50, 'C001', 1, 12, '01'),"
                      "(10001, 1, 6, '2023-06-01 12:00', -10.00, 84.50, 'C002', 2, 12, '01'),"
                      "(10002, 2, 2, '2023-06-02', 100.00, 100.00, 'c002', 2, 0, '02'),"
                      "(10002, 2, 6, '2023-06-02 18:10:05', -0.10, 99.90, 'C003 ', 3, 13, '02'),"
                      "(10003, 3, 6, '2023-06-03 00:00:00.000', -0.20, 9.80, 'C004', 4, 13, '01')");
    }
};

TEST_F(Semantics, BasicSelectTypesAndValues)
{
    auto ds = conn->query("select kh, rq, je, cc from cyBill where id = 1");
    ASSERT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->field(0).type, FieldType::Integer);
    EXPECT_EQ(ds->field(1).type, FieldType::DateTime);
    EXPECT_EQ(ds->field(2).type, FieldType::Decimal);
    // Scale and size come from the column declarations, decimal(10,2) and varchar(10), not from
    // the value in the row.
    EXPECT_EQ(ds->field(2).scale, 2);
    EXPECT_EQ(ds->field(3).type, FieldType::Text);
    EXPECT_EQ(ds->field(3).size, 10);
    // The select wrote the table as it was created; the field reports that base name although the
    // dataset comes from a query.
    EXPECT_EQ(ds->field(0).baseTable, "cyBill");
    EXPECT_EQ(ds->valueAt(0, 1).toDateTime(), QDateTime(QDate(2023, 6, 1), QTime(7, 30)));
    EXPECT_EQ(ds->valueAt(0, 2).type(), ValueType::Decimal);
    // The last zero has to survive: a value that passed through a binary float would print as
    // -5.5.
    EXPECT_EQ(ds->valueAt(0, 2).toString(), "-5.50");
}

TEST_F(Semantics, ExpressionsAsSqlServerEvaluatesThem)
{
    struct Case {
        const char* sql;
        // Columns of the one result row are joined by "|", and the text is read as UTF-8 because
        // one case holds an umlaut.
        const char* expected;
    };
    // Some cases worth tracing: integer division cuts toward zero, so -7/2 is -3. SUBSTRING from 0
    // for 2 covers positions 0 and 1, and only position 1 exists, giving "a". 30/60.0/24 is half
    // an hour as a fraction of a day, so 11:30 becomes 11:00; a result a hair too small would
    // print 10:59. With the clock at 2 June 10:30, 17 May lies 16.4375 days back and 19 May
    // 14.4375, on either side of 15. The CASE with 5 and 'never' has type int, yet the text is not
    // converted because its branch is not taken.
    const Case cases[] = {
        {"select -7/2", "-3"},
        {"select -7 % 2", "-1"},
        {"select 7 % -2", "1"},
        {"select 7/2.0", "3.500000"},
        {"select 'ab' + 'cd'", "abcd"},
        {"select '12' + 3", "15"},
        {"select null + 'x'", "NULL"},
        {"select len('abc  ')", "3"},
        {"select len('')", "0"},
        {"select left('abcdef', 2), right('abcdef', 2), substring('abcdef', 2, 3)", "ab|ef|bcd"},
        {"select substring('abc', 0, 2)", "a"},
        {"select upper('abc'), lower('ÄB')", "ABC|äb"},
        {"select ltrim('  a '), rtrim(' a  ')", "a | a"},
        {"select charindex('C', 'abcabc'), charindex('x', 'abc')", "3|0"},
        {"select replace('aXbx', 'x', '-')", "a-b-"},
        {"select case when 'abc' = 'ABC  ' then 1 else 0 end", "1"},
        {"select case when 'abc' like 'A%' then 1 else 0 end", "1"},
        {"select case when 'abc' like '[a-b]_C' then 1 else 0 end", "1"},
        {"select isdate('2023-02-29'), isdate('2024-02-29'), isdate('abc'), isdate('11:00')", "0|1|0|1"},
        {"select convert(char(5), convert(datetime, '2023-06-01 08:05:09'), 108)", "08:05"},
        {"select convert(char(10), convert(datetime, '2023-06-01 08:05:09'), 120)", "2023-06-01"},
        {"select convert(char(7), convert(datetime, '2023-06-01 08:05:09'), 120)", "2023-06"},
        {"select convert(varchar(20), convert(datetime, '2023-06-01 08:05:09'), 120)", "2023-06-01 08:05:09"},
        {"select convert(datetime, '11:00')", "1900-01-01 11:00:00.000"},
        {"select CONVERT(char(5),CONVERT(datetime, '11:30') - 30/60.0/24,108)", "11:00"},
        {"select convert(datetime, '2023-06-01') + 1.5", "2023-06-02 12:00:00.000"},
        {"select getdate()", "2023-06-02 10:30:00.000"},
        {"select case when getdate() - convert(datetime, '2023-05-17') > 15 then 1 else 0 end", "1"},
        {"select case when getdate() - convert(datetime, '2023-05-19') > 15 then 1 else 0 end", "0"},
        {"select isnull(null, 5), isnull(2, 5)", "5|2"},
        {"select convert(numeric(10,2), 1.005), convert(numeric(10,2), 2.675), cast(-2.675 as decimal(10,2))", "1.01|2.68|-2.68"},
        {"select round(2.675, 2)", "2.680"},
        {"select cast(2.7 as int), cast('12' as int)", "2|12"},
        {"select left('00000000000', abs(11 - len('123'))) + '123'", "00000000123"},
        {"select year(convert(datetime, '2023-06-01')), month(convert(datetime, '2023-06-01')), day(convert(datetime, "
         "'2023-06-01'))",
         "2023|6|1"},
        {"select dateadd(day, 2, '2023-06-01'), datediff(day, '2023-06-01', '2023-06-03 23:00')", "2023-06-03 00:00:00.000|2"},
        {"select datepart(hour, '2023-06-01 13:45')", "13"},
        {"select ((5 - 1) % 4 + 1)", "1"},
        {"select cast('' as int), convert(datetime, '')", "0|1900-01-01 00:00:00.000"},
        {"select case when 1 = 1 then 5 else 'never' end", "5"},
        {"select /* a comment */ 1 -- and another\n + 1", "2"},
        {"select [x].[a] from (select 3 as [a]) [x]", "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(c.sql), QString::fromUtf8(c.expected)) << c.sql;
    // GETDATE() is read when a statement runs, not when it is prepared: the
    // same text run again after the clock moved sees the new time.
    clock.set(QDateTime(QDate(2023, 6, 3), QTime(8, 0)));
    EXPECT_EQ(one("select getdate()"), "2023-06-03 08:00:00.000");
    EXPECT_EQ(one("select case when getdate() - convert(datetime, '2023-05-19') > 15 then 1 else 0 end"), "1");
}

TEST_F(Semantics, DatetimeComparedWithTextLiterals)
{
    // a row at exactly midnight of the end day is inside the range
    EXPECT_EQ(rows("select id from cyBill where rq between '2023-06-01' and '2023-06-02' order by id"),
              (QStringList{"1", "2", "3"}));
    // Row 3 sits on the lower bound and is included; row 5, at midnight of 3 June, is one second
    // past the upper one.
    EXPECT_EQ(rows("select id from cyBill where rq between '2023-06-02 00:00:00' and '2023-06-02 23:59:59' order by id"),
              (QStringList{"3", "4"}));
    // A literal without seconds means 18:10:00, so row 4 at 18:10:05 qualifies.
    EXPECT_EQ(rows("select id from cyBill where rq >= '2023-06-02 18:10' order by id"), (QStringList{"4", "5"}));
    // Row 2 is exactly at noon and must stay out of a strict comparison, whether the bound value
    // arrives as text or, in the next check, as a QDateTime.
    EXPECT_EQ(rows("select id from cyBill where rq < ? order by id", {Value("2023-06-01 12:00")}), (QStringList{"1"}));
    EXPECT_EQ(rows("select id from cyBill where rq < ? order by id", {Value(QDateTime(QDate(2023, 6, 1), QTime(12, 0)))}),
              (QStringList{"1"}));
}

TEST_F(Semantics, TextComparisonIgnoresCaseAndTrailingBlanks)
{
    // Row 3 holds 'c002' and still matches.
    EXPECT_EQ(rows("select id from cyBill where cc = 'C002' order by id"), (QStringList{"2", "3"}));
    // Both rules at once: the stored value is 'C003 ' with a blank, the literal is lower case and
    // has none.
    EXPECT_EQ(rows("select id from cyBill where cc = 'c003' order by id"), (QStringList{"4"}));
    EXPECT_EQ(rows("select id from cyBill where cc in ('c001', 'C004') order by id"), (QStringList{"1", "5"}));
    // Grouping uses the same equality, so rows 2 and 3 fall into one group, while the printed
    // value keeps its stored form, including the blank after C003.
    EXPECT_EQ(rows("select cc, count(*) from cyBill group by cc order by cc"),
              (QStringList{"C001|1", "C002|2", "C003 |1", "C004|1"}));
    EXPECT_EQ(one("select count(distinct cc) from cyBill"), "4");
    // grouped expressions may be used in the select list and ORDER BY
    EXPECT_EQ(rows("select convert(char(10), rq, 120) as d, count(*) from cybill group by convert(char(10), rq, 120) "
                   "order by convert(char(10), rq, 120) desc"),
              (QStringList{"2023-06-03|1", "2023-06-02|2", "2023-06-01|2"}));
    // The outer filter leaves only rows 1 and 2, but the subquery counts over the whole table, so
    // C002 still gets 2 through row 3. Its reference to c.cc is allowed because cc is the grouping
    // column.
    EXPECT_EQ(rows("select upper(cc) + '!', (select count(*) from cybill x where x.cc = c.cc) from cybill c where id < 3 "
                   "group by cc order by 1"),
              (QStringList{"C001!|1", "C002!|2"}));
    EXPECT_EQ(rows("select id from cyBill where cc like 'c00[12]' order by id"), (QStringList{"1", "2", "3"}));
    // full-width letters equal their ASCII forms; Chinese sorts in code page 936 (pinyin) order
    conn->execute(QString::fromUtf8(
        "create table n(s nvarchar(10)); insert into n values (N'中'), (N'阿'), (N'b'), (N'Ａ'), (N'博'), (N'a')"));
    // NOT IN ('a') removes the full-width letter along with the plain one, leaving four of the six
    // rows.
    EXPECT_EQ(rows("select s from n where s not in ('a') order by s").join(','), QString::fromUtf8("b,阿,博,中"));
    EXPECT_EQ(rows("select s from n where s not in ('a') order by s desc").join(','), QString::fromUtf8("中,博,阿,b"));
    EXPECT_EQ(one("select count(*) from n where s = 'A'"), "2");
    // Six rows but five values, since the two forms of the letter a count once.
    EXPECT_EQ(one("select count(distinct s) from n"), "5");
}

TEST_F(Semantics, ImplicitConversionByPrecedence)
{
    // An int compared with text turns the text into an int, not the column into text; the list
    // elements are converted one by one.
    EXPECT_EQ(rows("select id from cyBill where jh in ('0','12') order by id"), (QStringList{"1", "2", "3"}));
    // The expression maps bc 1 to 4 onto itself, so the texts '1' and '3' pick the rows with bc 1
    // and 3, which are ids 1 and 4.
    EXPECT_EQ(rows("select id from cyBill where ((bc-1) % 4 + 1) in ('1','3') order by id"), (QStringList{"1", "4"}));
    EXPECT_EQ(rows("select id from cyBill where kh = '10003'"), (QStringList{"5"}));
    // Since the text side is the one converted, text that is no number is an error rather than a
    // comparison that finds no rows.
    EXPECT_TRUE(errorOf("select id from cyBill where kh = 'abc'").startsWith("Conversion failed"));
}

TEST_F(Semantics, AggregatesAreExact)
{
    // -5.50 - 10.00 + 100.00 - 0.10 - 0.20 comes to exactly 84.20.
    EXPECT_EQ(one("select sum(je) from cyBill"), "84.20");
    EXPECT_EQ(one("select sum(je) from cyBill where kh = 0"), "NULL");
    // The replacement 0 is an int, but ISNULL gives the type of its first argument, so the answer
    // has two places.
    EXPECT_EQ(one("select isnull(sum(je), 0) from cyBill where kh = 0"), "0.00");
    EXPECT_EQ(one("select count(*), count(empid), min(rq), max(cc) from cyBill"), "5|5|2023-06-01 07:30:00.000|C004");
    // The sum of bc is 12 over five rows; the average of an int column is an int, so 2.4 is cut to
    // 2.
    EXPECT_EQ(one("select avg(bc) from cyBill"), "2");
    conn->execute("create table m(v money)");
    // A thousand additions of 0.1 in binary floating point would drift away from 100, so this
    // fails if the sum is not kept as a decimal.
    for (int i = 0; i < 1000; ++i)
        conn->execute("insert into m values (0.1)");
    // money has four places
    EXPECT_EQ(one("select sum(v) from m"), "100.0000");
}

TEST_F(Semantics, GroupByWithRollup)
{
    // Each kh is followed by a subtotal with cc NULL, and the grand total comes last with both
    // NULL. There is no ORDER BY here, so the check also fixes the order in which the levels are
    // returned. Row 3 is filtered out by its type, which is why 10002 has a single detail row of
    // -0.10 and a subtotal of the same amount.
    EXPECT_EQ(rows("select kh, cc, sum(je) as je, count(*) as n from cyBill where type = 6 group by kh, cc with rollup"),
              (QStringList{"10001|C001|-5.50|1", "10001|C002|-10.00|1", "10001|NULL|-15.50|2", "10002|C003 |-0.10|1",
                           "10002|NULL|-0.10|1", "10003|C004|-0.20|1", "10003|NULL|-0.20|1", "NULL|NULL|-15.80|4"}));
    // ordered from outside, as the summaries do: NULLs last when descending
    EXPECT_EQ(rows("select * from (select kh, cc, -sum(je) as je from cyBill where type = 6 group by kh, cc with rollup) a "
                   "order by kh desc, cc desc"),
              (QStringList{"10003|C004|0.20", "10003|NULL|0.20", "10002|C003 |0.10", "10002|NULL|0.10", "10001|C002|10.00",
                           "10001|C001|5.50", "10001|NULL|15.50", "NULL|NULL|15.80"}));
    // a correlated subquery on a rolled-up column sees NULL
    EXPECT_EQ(rows("select (select max(jg) from cyBill x where x.kh = c.kh) as jg, kh, sum(je) from cyBill c "
                   "where type = 6 group by kh with rollup"),
              (QStringList{"01|10001|-15.50", "02|10002|-0.10", "01|10003|-0.20", "NULL|NULL|-15.80"}));
    // HAVING filters the subtotal rows too
    EXPECT_EQ(rows("select kh, sum(je) from cyBill where type = 6 group by kh with rollup having sum(je) < -1"),
              (QStringList{"10001|-15.50", "NULL|-15.80"}));
    // over no rows only the grand total remains
    EXPECT_EQ(rows("select kh, cc, sum(je), count(*) from cyBill where type = 99 group by kh, cc with rollup"),
              (QStringList{"NULL|NULL|NULL|0"}));
}

TEST_F(Semantics, IdentityOfTheLastInsert)
{
    conn->execute("create table idt(id int identity(1,1) primary key, a varchar(10))");
    conn->execute("insert into idt(a) values('x'); insert into idt(a) values('y')");
    // Asked in a later batch than the inserts, so the value has to be remembered by the connection
    // between calls.
    EXPECT_EQ(one("select @@IDENTITY"), "2");
    // SCOPE_IDENTITY() is the batch's own
    EXPECT_EQ(one("insert into idt(a) values('z'); select scope_identity()"), "3");
}

TEST_F(Semantics, TempTablesSelectIntoAndObjectId)
{
    // A name that does not exist gives NULL, not an error, and scripts rely on that to test for a
    // table before dropping it.
    EXPECT_EQ(one("select object_id(N'tempdb.dbo.#t')"), "NULL");
    // The new table takes its columns from the query, so the aliases become column names and the
    // types of the aggregates have to be carried over; the field checks below read them back from
    // #t.
    conn->execute("select kh, sum(je) as je, max(rq) as rq, max(cc) as cc into #t from cyBill group by kh");
    EXPECT_NE(one("select object_id(N'tempdb.dbo.#t')"), "NULL");
    auto ds = conn->query("select * from #t order by kh");
    ASSERT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->field(1).type, FieldType::Decimal);
    EXPECT_EQ(ds->field(2).type, FieldType::DateTime);
    EXPECT_EQ(ds->valueAt(0, 1).toString(), "-15.50");
    EXPECT_EQ(one("select count(*) from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#t')"), "1");
    // Temp tables are visible through object_id and tempdb's sysobjects but are left out of the
    // connection's table list.
    EXPECT_FALSE(conn->tableNames().contains("#t"));
    // The guard and the DROP are one batch; the condition is true here, so the table goes and the
    // lookup after it gives NULL again.
    conn->execute("if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#t')) drop table #t");
    EXPECT_EQ(one("select object_id(N'tempdb.dbo.#t')"), "NULL");
    // a temp table lives in its connection only
    conn->execute("create table #x(a int)");
    // A second connection on the database file in the test's directory; #x still exists on conn at
    // this point, so a null here shows the separation and not a dropped table.
    SqliteConnection other(dir.filePath("t.db"));
    EXPECT_EQ(other.query("select object_id('tempdb..#x')")->valueAt(0, 0).isNull(), true);
}

TEST_F(Semantics, IdentityAndTruncate)
{
    conn->execute("create table #h([Id] int not null primary key IDENTITY(1,1), [rq] varchar(40), [cz] float default 0)");
    // Neither insert names id or cz, so the identity and the default fill them; a float 0 prints
    // as plain "0".
    conn->execute("insert into #h(rq) values ('a'); insert into #h(rq) values ('b')");
    EXPECT_EQ(rows("select id, rq, cz from #h order by id"), (QStringList{"1|a|0", "2|b|0"}));
    // Number 2 was used and deleted and must not be given out again. Taking the highest existing
    // id plus one, as a plain SQLite rowid does, would yield 2 instead of 3.
    conn->execute("delete from #h where id = 2; insert into #h(rq) values ('c')");
    EXPECT_EQ(one("select max(id) from #h"), "3");
    // Unlike DELETE, TRUNCATE also resets the identity to its seed, so the next row is number 1.
    conn->execute("truncate table #h; insert into #h(rq) values ('d')");
    EXPECT_EQ(rows("select id, rq from #h"), (QStringList{"1|d"}));
}

TEST_F(Semantics, AlterTableAddAndAlterColumn)
{
    conn->execute("create table cyLog(Even varchar(200), Operator varchar(20), Type int)");
    conn->execute("insert into cyLog values ('a', 'x', 1); insert into cyLog values ('b', 'y', 9)");
    // Before the ALTER there is no id column, so the lookup finds no row; the helper reports that
    // as "<no row>", which is distinct from a row holding NULL. The table is found although its
    // name is written in another case.
    EXPECT_EQ(one("select id from syscolumns where  id=(select id from sysobjects where name='cylog') and name='id'"),
              "<no row>");
    // Rows already in the table are numbered too: the two existing ones get 1 and 2.
    conn->execute("ALTER TABLE dbo.cyLog ADD id int NOT NULL IDENTITY (1, 1)");
    EXPECT_NE(one("select id from syscolumns where  id=(select id from sysobjects where name='cylog') and name='id'"),
              "<no row>");
    EXPECT_EQ(rows("select id, even from cylog order by id"), (QStringList{"1|a", "2|b"}));
    // Two columns in one statement, with DEFAULT and NOT NULL in either order. A NOT NULL column
    // can be added to a filled table only because the default supplies a value for the old rows.
    conn->execute("alter table cylog add tc int NOT NULL DEFAULT 0, glk varchar(10) default '1' not null");
    EXPECT_EQ(rows("select tc, glk from cylog"), (QStringList{"0|1", "0|1"}));
    // Created before the column change, to be looked for after it.
    conn->execute("create index ix_type on cylog(type)");
    conn->execute("alter table cylog alter column Operator varchar(50)");
    // Forty characters are twice what the column held before. The insert also leaves out id and
    // tc, so the result 3|40|0 shows that the identity goes on counting and the default still
    // applies after the change.
    conn->execute("insert into cylog(even, operator, type) values ('c', '" + QString(40, 'o') + "', 1)");
    EXPECT_EQ(one("select id, len(operator), tc from cylog where even = 'c'"), "3|40|0");
    // the index survived the rebuild
    EXPECT_FALSE(errorOf("create index ix_type on cylog(type)").isEmpty());
    conn->execute("create table r(yxje float)");
    conn->execute("insert into r values (1.005)");
    // As a double, 1.005 lies slightly below its decimal value, so rounding the raw bits would
    // give 1.00; the expected 1.01 needs the decimal reading.
    conn->execute("alter table r alter column yxje numeric(18,2)");
    EXPECT_EQ(one("select yxje from r"), "1.01");
    // a view on a rebuilt table keeps working
    conn->execute("create view v_r as select yxje * 2 as d from r");
    // The column is altered while v_r depends on it. The value was already rounded to 1.01, so a
    // third place does not bring 1.005 back and the view gives 2.02.
    conn->execute("alter table r alter column yxje numeric(18,3)");
    EXPECT_EQ(one("select d from v_r"), "2.02");
    // The default is an expression, not a constant; the old rows are filled with the time of the
    // test clock.
    conn->execute("alter table cybill add tq datetime not null default getdate()");
    EXPECT_EQ(one("select max(tq) from cybill"), "2023-06-02 10:30:00.000");
}

TEST_F(Semantics, UpdateFromJoin)
{
    conn->execute("create table cyCanCi(xh varchar(4), BeginTime varchar(5), EndTime varchar(5))");
    conn->execute(
        "insert into cyCanCi values ('C001', '06:00', '09:00'), ('C002', '11:00', '13:00'), ('C003', '17:00', '19:00')");
    // Blanks the codes so that the Len(A.CC) = 0 condition below lets every row through.
    conn->execute("update cyBill set cc = ''");
    // The target cyBill appears in FROM under the alias A and means that same instance, so each
    // row is updated from its own match. Times compare as "hh:mm" text: 07:30, 12:00 and 18:10
    // fall into C001, C002 and C003. Row 3 is skipped by its type, and row 5 at 00:00 matches no
    // span and is dropped by the NOT NULL test on B.
    conn->execute("Update cyBill Set CC = xh From cyBill A left Join cyCanCi B on convert(char(5), rq, 108)  between "
                  "B.BeginTime and Endtime where Len(A.CC) = 0 and A.type in(6,7) and (not B.XH is NUll)");
    EXPECT_EQ(rows("select id, cc from cyBill order by id"), (QStringList{"1|C001", "2|C002", "3|", "4|C003", "5|"}));
    conn->execute("create table cyDevice(jh int, pzno varchar(4))");
    conn->execute("create table cyQiYu(QyNO varchar(4), JgNO varchar(4))");
    conn->execute("insert into cyDevice values (12, 'Q1'), (13, 'Q2'); insert into cyQiYu values ('Q1', 'J1'), ('Q2', 'J2')");
    conn->execute("update cybill set jg = ''");
    // The value travels over two joins, jh to pzno to JgNO: 12 leads to Q1 and J1, 13 to Q2 and
    // J2. Row 3 has jh 0 and no device, so the inner join leaves it alone.
    const auto n = conn->execute("Update cyBill Set jg = C.JgNO From cyBill A Inner Join cyDevice B ON A.JH = B.JH  join cyQiYu "
                                 "C ON B.PZNO = C.QyNO Where Len(jg) = 0");
    // The count is the number of changed bills, which leaves out row 3.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(rows("select id, jg from cyBill order by id"), (QStringList{"1|J1", "2|J1", "3|", "4|J2", "5|J2"}));
    // the target named by its alias, joined to another instance of its table
    conn->execute("update a set bc = b.bc + 10 from cybill a inner join cybill b on a.id = b.id + 1 where a.kh = b.kh");
    EXPECT_EQ(rows("select id, bc from cyBill order by id"), (QStringList{"1|1", "2|11", "3|2", "4|12", "5|4"}));
    // The second FROM carries the join while the first names the target. Q2 is device 13, so bills
    // 4 and 5 go; the rows of cyDevice are only read.
    conn->execute("delete from cybill from cybill a join cydevice d on a.jh = d.jh where d.pzno = 'Q2'");
    EXPECT_EQ(one("select count(*) from cybill"), "3");
}

TEST_F(Semantics, BatchesWithVariables)
{
    // The date variables are varchar and are converted when compared with rq. Rows 1 and 2
    // qualify; row 4 lies in another jg and row 5 is past the end date.
    EXPECT_EQ(rows("DECLARE @jg varchar(4); DECLARE @rq1 varchar(10); DECLARE @rq2 varchar(10); set @rq1='2023-06-01'; "
                   "set @rq2='2023-06-02'; set @jg='01'; select isnull(sum(je),0) as xf, isnull(count(je),0) as cs "
                   "from cybill where jg=@jg and type in (6) and (rq between @rq1 and @rq2)"),
              (QStringList{"-15.50|2"}));
    // varchar(n) holds n bytes of code page 936
    EXPECT_EQ(one("declare @v varchar(5)\nset @v = N'食堂名称'\nselect @v"), QString::fromUtf8("食堂"));
    // No separator stands between the statements, so the parser has to see where each one ends.
    // Assigning a text that is too long cuts it silently, whereas an INSERT of such a text into a
    // column is an error.
    EXPECT_EQ(one("declare @v varchar(3) set @v = 'abcdef' select @v"), "abc");
    EXPECT_EQ(one("declare @n int = 5; if @n > 3 select 'big' else select 'small'"), "big");
    EXPECT_EQ(one("if not exists (select * from cybill where kh = 1) begin select 'none' end"), "none");
    // One SELECT assigns both variables from the same row. The sum is stored as money, hence the
    // four places.
    EXPECT_EQ(one("declare @n int, @s money\nselect @n = count(*), @s = sum(je) from cybill where kh = 10001\nselect @n, @s"),
              "2|-15.5000");
    // A SELECT that finds no row assigns nothing, so the variable keeps 7 and does not become
    // NULL.
    EXPECT_EQ(one("declare @k int = 7; select @k = kh from cybill where kh = 0; select @k"), "7");
    // An assigning SELECT returns no result set, so only the last of the two counts.
    EXPECT_EQ(conn->queryAll("declare @k int; select @k = 1; select @k").size(), 1u);
}

// Each variable takes its own value wherever the statement uses it, in
// whatever order the printed text and its parts come.
TEST_F(Semantics, VariablesInEveryClausePosition)
{
    // Prepended to each case, since variables last for one batch only.
    const QString declare = "declare @a varchar(4), @b varchar(5), @k int, @t int; "
                            "set @a = 'C002'; set @b = '12:00'; set @k = 10002; set @t = 6; ";
    struct Case {
        const char* sql;
        QStringList expected;
    };
    // A mix-up of values changes the outcome: with @a and @b exchanged, the first case would
    // return a row instead of none. In the grouped case 10001 has two rows of type 6, so the count
    // 2 passes HAVING (10002 - 10000 = 2) and prints as 2 + 6 = 8. In the ORDER BY case @t - 2 is
    // 4, which puts row 4 ahead of row 3.
    const Case cases[] = {
        // a select-list subquery and a FROM subquery with one variable each
        {"select (select @a) as x, y from (select 2 as y where @b = 'C002') t", {}},
        {"select (select @a) as x, y from (select 2 as y where @b = '12:00') t", {"C002|2"}},
        {"select @a as x, id from cyBill where kh = @k order by id", {"C002|3", "C002|4"}},
        {"select @k as k, t.id from (select id from cyBill where type = @t) t where t.id < 3 order by t.id",
         {"10002|1", "10002|2"}},
        {"select @b as b, t.n from (select count(*) as n from cyBill where kh = @k) t where t.n > @t - 5", {"12:00|2"}},
        // JOIN conditions
        {"select @a as x, b.id from cyBill a join cyBill b on b.id = a.id and b.kh = @k where a.type = @t order by b.id",
         {"C002|4"}},
        {"select a.id, b.id from cyBill a join (select id, kh from cyBill where type <> @t) b on b.kh = a.kh and a.kh = @k "
         "where a.type = @t",
         {"4|3"}},
        // ORDER BY
        {"select @a as x, id from cyBill where kh = @k order by case when id = @t - 2 then 0 else 1 end, id",
         {"C002|4", "C002|3"}},
        // grouping: select list, WHERE, HAVING; a ROLLUP prints its WHERE once per level
        {"select kh, count(*) + @t as n from cyBill where type = @t group by kh having count(*) >= @k - 10000 order by kh",
         {"10001|8"}},
        {"select kh, count(*) as n from cyBill where type = @t group by kh with rollup",
         {"10001|2", "10002|1", "10003|1", "NULL|4"}},
        {"select @a as v union all select @b order by 1", {"12:00", "C002"}},
        // nested: a correlated subquery in the select list, IN (subquery) in the WHERE
        {"select (select count(*) from cyBill b where b.kh = a.kh and b.type = @t) as n, a.id from cyBill a "
         "where a.id in (select id from cyBill where cc = @a and kh <> @k - 10002) order by a.id",
         {"2|2", "1|3"}},
        {"select id from cyBill where exists (select * from (select @k as k) v where v.k = cyBill.kh and @t = 6) order by id",
         {"3", "4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows(declare + c.sql), c.expected) << c.sql;
    // UPDATE through an outer join: the SET, the join and the WHERE
    conn->execute(declare + "update a set cc = @a from cyBill a left join cyBill b on b.id = a.id + @t where a.kh = @k");
    EXPECT_EQ(rows("select id, cc from cyBill where cc = 'C002' order by id"), (QStringList{"2|C002", "3|C002", "4|C002"}));
}

TEST_F(Semantics, JoinsAndSubqueries)
{
    conn->execute("create table deptinfo(deptid int, deptnum varchar(10), deptname varchar(20))");
    conn->execute("create table empinfo(empid int, deptid int, gonghao varchar(10), name varchar(20))");
    conn->execute("insert into deptinfo values (1, '01', 'A'), (2, '02', 'B'), (3, '03', 'C')");
    // Department 3 has no employee; it supplies the unmatched side in the joins below.
    conn->execute("insert into empinfo values (1, 1, '001', 'x'), (2, 2, '002', 'y')");
    EXPECT_EQ(rows("select b.deptnum as bm_bh, b.deptname as bm_name, a.gonghao as gh, name from empinfo a right join "
                   "deptinfo b on a.deptid=b.deptid order by b.deptnum, gonghao"),
              (QStringList{"01|A|001|x", "02|B|002|y", "03|C|NULL|NULL"}));
    // A right join keeps the columns of * in the order of the FROM clause, also
    // as the first join of several and with a join on its left.
    EXPECT_EQ(rows("select * from empinfo a right join deptinfo b on a.deptid=b.deptid where b.deptid >= 2 order by b.deptid"),
              (QStringList{"2|2|002|y|2|02|B", "NULL|NULL|NULL|NULL|3|03|C"}));
    // The joins after the right join must not lose its unmatched row: department 03 stays, and the
    // later left join on a.empid, which is NULL there, finds nobody.
    EXPECT_EQ(rows("select b.deptnum, a.gonghao, c.name from empinfo a right join deptinfo b on a.deptid=b.deptid "
                   "join deptinfo d on d.deptid = b.deptid left join empinfo c on c.empid = a.empid order by 1"),
              (QStringList{"01|001|x", "02|002|y", "03|NULL|NULL"}));
    // The right join applies to the result of the whole join on its left, so department 03 comes
    // through although the inner join before it has no row for it.
    EXPECT_EQ(rows("select b.deptnum, a.gonghao from empinfo a join deptinfo x on x.deptid = a.deptid right join "
                   "deptinfo b on a.deptid=b.deptid order by 1"),
              (QStringList{"01|001", "02|002", "03|NULL"}));
    // "a. *" with a blank inside is valid and expands to the eleven columns of the bill table in
    // declared order.
    EXPECT_EQ(rows("select gonghao, b.name, a. * from cybill a left join empinfo b on a.empid = b.empid where a.id = 1"),
              (QStringList{"001|x|1|10001|1|6|2023-06-01 07:30:00.000|-5.50|94.50|C001|1|12|01"}));
    // The second "type" is a column alias given without AS.
    EXPECT_EQ(rows("select type type from cybill where id = 3"), (QStringList{"2"}));
    // The extra condition sits in ON, so it limits matching and removes no rows: only department 1
    // pairs up, employee 002 appears without a department, and departments 02 and 03 without an
    // employee. NULL sorts first in ascending order.
    EXPECT_EQ(rows("select d.deptnum, e.gonghao from empinfo e full join deptinfo d on e.deptid = d.deptid and d.deptid < 2 "
                   "order by 1, 2"),
              (QStringList{"NULL|002", "01|001", "02|NULL", "03|NULL"}));
    // Card 10002 has jh 0 and 13, so 13 is excluded and 12 remains, once because of DISTINCT.
    EXPECT_EQ(rows("select distinct jh from cybill where (jh>0 and jh<65000) and jh not in(select jh from cybill where kh = "
                   "10002) order by 1"),
              (QStringList{"12"}));
    // The derived table is grouped on its own and only then tied to the outer row, which keeps the
    // highest id of each kh: rows 2, 4 and 5.
    EXPECT_EQ(rows("select kh from cybill a where exists (select * from (select kh, max(id) as id from cybill group by kh) b "
                   "where a.kh = b.kh and a.id = b.id) order by kh"),
              (QStringList{"10001", "10002", "10003"}));
    // TOP cuts after sorting; the two lowest amounts are -10.00 and -5.50.
    EXPECT_EQ(rows("select top 2 id from cybill order by je"), (QStringList{"2", "1"}));
    // Set operators work from left to right: UNION removes the repeated 10001 first, then UNION
    // ALL appends the 1. The ORDER BY belongs to the whole result.
    EXPECT_EQ(rows("select kh from cybill where id = 1 union select kh from cybill union all select 1 order by 1"),
              (QStringList{"1", "10001", "10002", "10003"}));
}

TEST_F(Semantics, InsertConvertsAndRoundsOnWrite)
{
    // Text becomes an int and a datetime on the way in, and 1.005 is rounded half up to the
    // column's two places.
    conn->execute("insert into cybill(kh, rq, je) values ('10009', '2023-07-01 08:00', 1.005)");
    EXPECT_EQ(one("select kh, rq, je from cybill where kh = 10009"), "10009|2023-07-01 08:00:00.000|1.01");
    // The source is the stored 1.01, not 1.005: times 1.5 that is 1.515, which rounds to 1.52.
    // Adding 1 to a datetime adds a day.
    conn->execute("insert into cybill(kh, rq, je) select kh + 1, rq + 1, je * 1.5 from cybill where kh = 10009");
    EXPECT_EQ(one("select kh, rq, je from cybill where kh = 10010"), "10010|2023-07-02 08:00:00.000|1.52");
    // 1.52 / 3 is about 0.5067 and is stored as 0.51.
    conn->execute("update cybill set je = je / 3 where kh = 10010");
    EXPECT_EQ(one("select je from cybill where kh = 10010"), "0.51");
    // The decimal is given as unscaled digits and a scale, 1234 with two places, and reads back as
    // 12.34 at the end of the test.
    conn->execute("insert into cybill(kh, rq, je) values (?, ?, ?)",
                  {Value(10011), Value("2023-07-03"), Value(Decimal(1234, 2))});
    // texts fit by the bytes of code page 936; blanks past the end go
    conn->execute("insert into cybill(kh, rq, cc) values (1, '2023-01-01', N'早餐'), (2, '2023-01-01', 'C001    ')");
    EXPECT_EQ(rows("select cc from cybill where kh in (1, 2) order by kh"), (QStringList{QString::fromUtf8("早餐"), "C001    "}));
    // Six characters would fit if characters were counted, but they need twelve bytes and the
    // column holds ten. Nothing but blanks may be cut off, so this fails.
    EXPECT_FALSE(errorOf("insert into cybill(kh, rq, cc) values (3, '2023-01-01', N'早餐早餐早餐')").isEmpty());
    // Twelve characters, of which the last two are blanks past the limit; they are dropped without
    // an error.
    EXPECT_EQ(conn->execute("update cybill set cc = ? where kh = 2", {Value("C002        ")}), 1);
    // The same limit applies to bound parameters. The check after it shows that the failed update
    // left the previous value, blank-padded to ten characters, in place.
    EXPECT_THROW(conn->execute("update cybill set cc = ? where kh = 2", {Value(QString::fromUtf8("早餐早餐早餐"))}), DbError);
    EXPECT_EQ(one("select cc from cybill where kh = 2"), "C002      ");
    EXPECT_EQ(one("select rq, je from cybill where kh = 10011"), "2023-07-03 00:00:00.000|12.34");
}

TEST_F(Semantics, ViewsAndSystemTables)
{
    conn->execute("create view v_kq as select kh, sum(je) as je from cybill group by kh");
    // 100.00 - 0.10 gives 99.90 for 10002; the view covers bills of both types.
    EXPECT_EQ(rows("select kh, je from v_kq order by kh"), (QStringList{"10001|-15.50", "10002|99.90", "10003|-0.20"}));
    // The underscore in LIKE stands for one character of whatever kind, so the pattern is looser
    // than the name it finds.
    EXPECT_EQ(rows("select UPPER(name) from dbo.sysobjects where UPPER(name) like 'V_K%'"), (QStringList{"V_KQ"}));
    EXPECT_EQ(one("select xtype from sysobjects where name = 'V_KQ'"), "V");
    EXPECT_EQ(one("select xtype from sysobjects where name = 'cybill'"), "U");
    // Names are listed as they were created, and views are listed along with tables.
    EXPECT_TRUE(conn->tableNames().contains("cyBill"));
    EXPECT_TRUE(conn->tableNames().contains("v_kq"));
    EXPECT_EQ(conn->primaryKey("CYBILL"), QStringList{"id"});
    // The key lookup accepts a bracketed name with its schema and ignores case.
    EXPECT_EQ(conn->primaryKey("[dbo].[cyBill]"), QStringList{"id"});
    // A view or an unknown name has no key and gives an empty list, not an error.
    EXPECT_TRUE(conn->primaryKey("v_kq").isEmpty());
    EXPECT_TRUE(conn->primaryKey("nosuch").isEmpty());
    conn->execute("create table k2(a int not null, b varchar(5) not null, c int, primary key (b, a))");
    // Key columns come in the order of the PRIMARY KEY clause, not in that of the column list.
    EXPECT_EQ(conn->primaryKey("k2"), (QStringList{"b", "a"}));
    // The key compares text without regard to case, so (1, 'x') and (1, 'X') are duplicates.
    EXPECT_FALSE(errorOf("insert into k2 values (1, 'x', 1); insert into k2 values (1, 'X', 2)").isEmpty());
    // Joins by the old comma syntax, with the condition in WHERE. A view has its columns in
    // syscolumns like a table, and colid gives their order.
    EXPECT_EQ(rows("select b.name from sysobjects a,syscolumns b where a.id=b.id and upper(a.name)= 'V_KQ' order by b.colid"),
              (QStringList{"kh", "je"}));
    conn->execute("drop view v_kq");
    EXPECT_FALSE(conn->tableNames().contains("v_kq"));
}

TEST_F(Semantics, TransactionsRollBackEverything)
{
    conn->begin();
    conn->execute("insert into cybill(kh, rq) values (1, '2023-01-01')");
    // Creating a table belongs to the transaction too, so the rollback has to take it back.
    conn->execute("create table tx(a int)");
    // A failed statement must not end the transaction by itself; the caller still decides, as the
    // next check shows.
    EXPECT_FALSE(errorOf("insert into cybill(kh, rq) values ('x', '2023-01-01')").isEmpty());
    EXPECT_TRUE(conn->inTransaction());
    conn->rollback();
    EXPECT_FALSE(conn->inTransaction());
    // Back to the five bills of the setup, without the row inserted after begin().
    EXPECT_EQ(one("select count(*) from cybill"), "5");
    EXPECT_FALSE(conn->tableNames().contains("tx"));
    EXPECT_FALSE(errorOf("select * from tx").isEmpty());
}

} // namespace

namespace {

TEST_F(Semantics, EveryResultSetOfABatch)
{
    // The SELECT inside the IF counts like the others because its condition holds, and the last
    // one begins after a line break with no semicolon.
    auto all =
        conn->queryAll("select 1 as a; if exists (select * from cybill) select kh from cybill where id = 2\nselect 'x', 'y'");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->valueAt(0, 0).toInt(), 1);
    EXPECT_EQ(all[1]->valueAt(0, 0).toInt(), 10001);
    EXPECT_EQ(all[2]->fieldCount(), 2);
    // query() gives the last one; a batch without a SELECT gives an empty dataset
    EXPECT_EQ(one("select 1; select 2"), "2");
    EXPECT_EQ(conn->query("update cybill set bc = bc")->fieldCount(), 0);
    // execute() returns the number of rows the update touched, even though their values stay the
    // same.
    EXPECT_EQ(conn->execute("update cybill set bc = bc where kh = 10001"), 2);
}

} // namespace
