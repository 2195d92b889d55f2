// Row counts of data statements whose literals hold ';' and quotes: the
// count execute() returns is the one SQL Server reports.

#include "test_tsql_fixture.h"

namespace canteen::db::testing {
namespace {

class RowCounts : public TsqlTest {
protected:
    void SetUp() override
    {
        TsqlTest::SetUp();
        conn->execute("create table t(id int primary key, b varchar(20), n int)");
        conn->execute("create table u(id int, note varchar(20))");
        conn->execute("insert into t values (1, 'a;b', 0), (2, 'it''s', 0), (3, 'x', 0), (4, 'a;b', 0)");
        conn->execute("insert into u values (1, 'k;'), (3, 'k;'), (9, 'z')");
    }
};

TEST_F(RowCounts, DataStatementsWithSemicolonsAndQuotesInLiterals)
{
    struct Case {
        const char* sql;
        std::int64_t count;
    };
    const Case cases[] = {
        {"delete from t where b = 'a;b'", 2},
        {"delete from t where b = 'it''s;'", 0},
        {"delete from t where id in (select id from u where note = 'k;')", 2},
        {"delete t from t join u on u.id = t.id where u.note = 'k;'", 2},
        {"insert into t(id, b, n) values (5, 'c;d', 0)", 1},
        {"insert into t(id, b, n) values (5, 'c;d', 0), (6, 'o''k;', 1)", 2},
        {"insert into t(id, b, n) select id + 10, b + ';''', 1 from t where b <> 'x'", 3},
        {"update t set b = 'y;z' where id in (select id from t where b = 'a;b')", 2},
        {"update t set b = 'q''s;' where id = 3", 1},
        // the same value again: SQL Server counts the rows matched
        {"update t set b = 'x' where id = 3", 1},
        {"update t set b = 'a;b' where b = 'a;b'", 2},
        {"update t set n = (select count(*) from u where note = 'k;')", 4},
        {"update t set b = u.note from t join u on u.id = t.id where u.note = 'k;'", 2},
        {"update t set b = ';' + isnull(u.note, '''') from t left join u on u.id = t.id", 4},
        {"select * into #s from t where b = 'a;b'", 2},
    };
    for (const Case& c : cases) {
        // each case on the same four rows
        conn->execute("begin transaction");
        EXPECT_EQ(conn->execute(QString::fromUtf8(c.sql)), c.count) << c.sql;
        conn->execute("rollback");
    }
}

TEST_F(RowCounts, LiteralsKeepTheirSemicolonsAndQuotes)
{
    conn->execute("insert into t(id, b, n) values (5, 'c;d', 0), (6, 'o''k;', 1)");
    conn->execute("update t set b = b + ';''' where id = 3");
    EXPECT_EQ(rows("select b from t where id in (3, 5, 6) order by id"), (QStringList{"x;'", "c;d", "o'k;"}));
}

// A rebuild of a table (adding an identity column) keeps its indexes.
TEST_F(RowCounts, TableRebuildKeepsIndexes)
{
    conn->execute("create index ix_b on t(b)");
    conn->execute("alter table t add seq int not null identity(1, 1)");
    EXPECT_FALSE(errorOf("create index ix_b on t(b)").isEmpty());
    EXPECT_EQ(conn->execute("delete from t where b = 'a;b'"), 2);
}

} // namespace
} // namespace canteen::db::testing
