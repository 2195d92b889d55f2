// What report statements lean on: ROLLUP ordered by its grouping columns,
// GROUPING(), @@ROWCOUNT and SELECT … INTO keeping an IDENTITY. Expected
// rows by hand from SQL Server's documented behaviour.
#include "test_tsql_fixture.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

class Reporting : public TsqlTest {
protected:
    void SetUp() override
    {
        TsqlTest::SetUp();
        conn->execute("create table b(id int identity(1,1) primary key, dept varchar(10), cc varchar(4), je decimal(10,2))");
        conn->execute("insert into b(dept, cc, je) values ('sales', 'C002', 10.00), ('admin', 'C001', 2.50), "
                      "('sales', 'C001', 1.00), ('admin', 'C001', 0.50), ('Sales', 'C003', 4.00)");
    }
};

TEST_F(Reporting, RollupOrderedByGroupingColumnsAndGrouping)
{
    // ORDER BY grouping columns not in the select list: NULL (the subtotal) sorts first
    EXPECT_EQ(rows("select sum(je) as s, grouping(cc) as g from b group by dept, cc with rollup order by dept, cc"),
              (QStringList{"18.00|1", "3.00|1", "3.00|0", "15.00|1", "1.00|0", "10.00|0", "4.00|0"}));
    // descending, and a column that is selected too
    EXPECT_EQ(rows("select dept, sum(je) as s from b group by dept with rollup order by dept desc"),
              (QStringList{"sales|15.00", "admin|3.00", "NULL|18.00"}));
    // GROUPING() tells a subtotal's NULL from a NULL in the data
    conn->execute("insert into b(dept, cc, je) values (NULL, 'C001', 1.00)");
    EXPECT_EQ(
        rows("select dept, grouping(dept) as g, sum(je) as s from b group by dept with rollup order by grouping(dept), dept"),
        (QStringList{"NULL|0|1.00", "admin|0|3.00", "sales|0|15.00", "NULL|1|19.00"}));
    // outside a ROLLUP every row is a group of its own
    EXPECT_EQ(rows("select dept, grouping(dept) from b where dept = 'admin' group by dept"), (QStringList{"admin|0"}));
}

// A ROLLUP over a derived table (its rows computed once for every level):
// the derived table's WHERE and the outer WHERE, text keys under the
// collation, a correlated subquery in the select list, HAVING per level,
// and a variable.
TEST_F(Reporting, RollupOverADerivedTable)
{
    conn->execute("create table d(dept varchar(10), name varchar(20))");
    conn->execute("insert into d values ('sales', 'Sales dept'), ('admin', 'Admin dept')");
    EXPECT_EQ(rows("select (select name from d where d.dept = a.dept) as n, cc, sum(x) as s from (select dept, cc, id * 2 as x "
                   "from b where je > 0.75) a where cc <> 'C003' group by dept, cc with rollup order by dept, cc"),
              (QStringList{"NULL|NULL|12", "Admin dept|NULL|4", "Admin dept|C001|4", "Sales dept|NULL|8", "Sales dept|C001|6",
                           "Sales dept|C002|2"}));
    EXPECT_EQ(
        rows("declare @min money; set @min = 1.50; select dept, count(*) as c from (select dept, je from b where je >= @min) a "
             "group by dept with rollup having count(*) > 1 order by dept"),
        (QStringList{"NULL|3", "sales|2"}));
}

TEST_F(Reporting, RowCountOfTheLastStatement)
{
    struct Case {
        const char* batch;
        const char* rowCount;
    };
    const Case cases[] = {
        {"update b set je = je where dept = 'sales'; select @@ROWCOUNT", "3"}, // rows changed, case-insensitive
        {"delete from b where id = 99; select @@rowcount", "0"},
        {"select * from b where cc = 'C001'; select @@rowcount", "3"}, // rows a SELECT returned
        {"declare @n int; set @n = 5; select @@rowcount", "1"},        // an assignment sets 1
        {"declare @n int; select @@rowcount", "0"},                    // DECLARE resets it
        {"select @@rowcount", "0"},                                    // a batch starts at 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(QString::fromUtf8(c.batch)), c.rowCount) << c.batch;
    // the usual shape: insert when the update found no row
    conn->execute(
        "update b set je = 1 where dept = 'it'; if @@rowcount = 0 insert into b(dept, cc, je) values ('it', 'C001', 1)");
    conn->execute(
        "update b set je = 2 where dept = 'it'; if @@rowcount = 0 insert into b(dept, cc, je) values ('it', 'C001', 1)");
    EXPECT_EQ(one("select count(*), sum(je) from b where dept = 'it'"), "1|2.00");
}

TEST_F(Reporting, SelectIntoKeepsTheIdentityOfAColumnSelectedAsItIs)
{
    conn->execute("select * into #all from b where id <= 2");
    conn->execute("insert into #all(dept, cc, je) values ('new', 'C001', 1)");
    EXPECT_EQ(rows("select id, dept from #all order by id"), (QStringList{"1|sales", "2|admin", "3|new"}));

    // the new table's identity goes on from the highest value copied
    conn->execute("select id, dept into #some from b where id in (1, 4)");
    conn->execute("insert into #some(dept) values ('next')");
    EXPECT_EQ(rows("select id, dept from #some order by id"), (QStringList{"1|sales", "4|admin", "5|next"}));

    // not through an expression, a join or a UNION: a plain column, NULL when not given
    conn->execute("select id + 0 as id, dept into #expr from b where id = 1");
    conn->execute("insert into #expr(dept) values ('x')");
    EXPECT_EQ(rows("select id, dept from #expr order by dept"), (QStringList{"1|sales", "NULL|x"}));
    conn->execute("select b.id, c.dept into #joined from b join b c on c.id = b.id where b.id = 1");
    conn->execute("insert into #joined(dept) values ('x')");
    EXPECT_EQ(rows("select id, dept from #joined order by dept"), (QStringList{"1|sales", "NULL|x"}));
}

} // namespace
