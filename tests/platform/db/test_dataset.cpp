// Dataset: filter, sort, editing in memory and write-back statements.
#include <gtest/gtest.h>

#include <QDateTime>

#include "db_test_support.h"
#include "platform/db/dataset.h"

using namespace canteen::db;

namespace {

// The parse result is dereferenced without a test, so callers pass only literals that parse. A
// bare date such as 2024-02-01 is accepted as well and stands for midnight.
QDateTime dt(const char* text)
{
    return *parseDateTimeText(QString::fromLatin1(text));
}

// id, name, je (money), cnt, rq, ok, note
std::unique_ptr<Dataset> sample()
{
    auto ds = std::make_unique<Dataset>(QVector<Field>{
        makeField("id", FieldType::Integer),
        makeField("name", FieldType::Text, 20),
        makeField("je", FieldType::Decimal, 0, 10, 2),
        makeField("cnt", FieldType::Integer),
        makeField("rq", FieldType::DateTime),
        makeField("ok", FieldType::Bool),
        makeField("Bei Zhu", FieldType::Text),
    });
    // Decimal takes the unscaled number and the scale, so Decimal(1250, 2) is 12.50 and
    // Decimal(-50, 2) is -0.50. The trailing blank in this name makes it equal to row 5's name
    // only when case and trailing blanks are ignored.
    ds->appendRow({1, "Alice ", Decimal(1250, 2), 3, dt("2024-01-05 08:00:00"), true, "x"});
    // The last field is null here and an empty text in row 3; the filters on [Bei Zhu] depend on
    // that difference.
    ds->appendRow({2, "bob", Decimal(-50, 2), 10, dt("2024-01-05 12:30:00"), false, Value()});
    ds->appendRow({3, QString::fromUtf8("张三"), Decimal(0, 2), 2, dt("2024-02-01"), true, ""});
    // Four nulls in one row: it must drop out of ordinary comparisons such as je>=0 and come first
    // in ascending sorts. The quote in the name exercises the doubled quote in filter texts.
    ds->appendRow({4, "O'Brien", Value(), Value(), Value(), Value(), "it's"});
    ds->appendRow({5, "alice", Decimal(999, 2), 10, dt("2023-12-31 23:59:59"), false, "y"});
    return ds;
}

// Reads the view, not the stored rows: the result holds only rows that pass the filter, in sorted
// order. Field 0 must be the id.
QList<int> ids(const Dataset& ds)
{
    QList<int> out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << static_cast<int>(ds.valueAt(r, 0).toInt());
    return out;
}

} // namespace

TEST(DatasetFilter, SelectsRowsByTypedComparison)
{
    struct Case {
        const char* filter;
        QList<int> expected;
    };
    // Several rows tell two readings apart. For je>'9.99', a text comparison would put 12.50
    // before 9.99 and lose row 1. For cnt>=3 AND cnt<=3 OR id=4, binding OR first would leave only
    // row 1, because row 4 has a null cnt; AND first gives 1 and 4.
    const Case cases[] = {
        {"", {1, 2, 3, 4, 5}},
        {"name='alice'", {1, 5}}, // case and trailing blanks do not count
        {"NAME = 'ALICE'", {1, 5}},
        {"name<>'alice'", {2, 3, 4}},
        {"name='O''Brien'", {4}},
        {"name='张三'", {3}},
        {"je>=0", {1, 3, 5}}, // numbers as numbers
        {"je>'9.99'", {1}},   // a quoted number on a number field
        {"je<0", {2}},
        {"je=12.5", {1}},
        {"cnt=10", {2, 5}},
        {"cnt>=3 and cnt<=10", {1, 2, 5}},
        {"cnt>=3 AND cnt<=3 OR id=4", {1, 4}}, // AND before OR
        {"(id=1 or id=2) and cnt=10", {2}},
        {"id=1 or (id=2 and cnt=3)", {1}},
        {"je=null", {4}},
        {"je<>null", {1, 2, 3, 5}},
        {"[Bei Zhu]=null", {2}},
        {"[Bei Zhu]=''", {3}},
        {"[Bei Zhu]<>''", {1, 4, 5}}, // null is neither '' nor not ''
        {"rq>='2024-01-01' and rq<='2024-01-31 23:59:59'", {1, 2}},
        {"rq>='2024/1/5 12:00'", {2, 3}},
        {"rq=#2024-02-01#", {3}},
        {"rq<'2024-01-01'", {5}},
        {"ok=true", {1, 3}},
        {"ok=0", {2, 5}},
        {"name like 'al*'", {1, 5}},
        {"name LIKE '%o%'", {2, 4}},
        {"name not like 'a%'", {2, 3, 4}},
        {"name like 'o''b*'", {4}},
        {"name like 'b_b'", {}}, // only * and % are wildcards
        {"name like '*三'", {3}},
        {"name is null", {}},
        {"je is not null and cnt is null", {}},
        {"ClassNO_missing_is_not_used=1 or id=1", {}}, // replaced below: bad field throws
    };
    // Each case gets a new dataset, so no filter or current row carries over from the case before.
    for (const auto& c : cases) {
        auto ds = sample();
        const QString f = QString::fromUtf8(c.filter);
        // The expected list of this entry is not compared. The unknown field must make setFilter
        // throw even though the other side of the OR is valid by itself.
        if (f.startsWith(QLatin1String("ClassNO_missing"))) {
            EXPECT_THROW(ds->setFilter(f), DbError);
            continue;
        }
        ds->setFilter(f);
        EXPECT_EQ(ids(*ds), c.expected) << c.filter;
        // The filter text comes back exactly as given, with its spacing and case, not in a
        // normalised form.
        EXPECT_EQ(ds->filter(), f);
    }
}

TEST(DatasetFilter, RejectsBadFiltersWithoutChangingTheView)
{
    // The list mixes broken syntax (missing operands, unclosed quotes, brackets and parentheses),
    // an unknown field, unquoted text, values that do not convert to the field's type, and an
    // ordering comparison with null, for which only = and <> are accepted.
    const char* bad[] = {
        "name=",           "name='abc", "=1",       "name 'a'", "id=1 and",   "(id=1",   "id=1)",     "je>'abc'",
        "rq='not a date'", "missing=1", "name=abc", "je>null",  "ok='maybe'", "[name=1", "id=1 id=2",
    };
    auto ds = sample();
    // A filter that really hides rows is set first. Without it, a rejected filter that had cleared
    // the old one could not be told from one that left it alone.
    ds->setFilter(QStringLiteral("cnt=10"));
    for (const char* f : bad) {
        try {
            ds->setFilter(QString::fromLatin1(f));
            ADD_FAILURE() << "accepted: " << f;
        } catch (const DbError& e) {
            // The message must mention the filter, so the exception is caught here rather than
            // only expected.
            EXPECT_TRUE(e.message().contains(QStringLiteral("filter"))) << qPrintable(e.message());
        }
        EXPECT_EQ(ids(*ds), (QList<int>{2, 5})) << f;
        EXPECT_EQ(ds->filter(), QStringLiteral("cnt=10"));
    }
}

TEST(DatasetSort, SortsByKeysStablyWithNullsFirst)
{
    struct Case {
        const char* sort;
        QList<int> expected;
    };
    // Nulls count as the lowest value: je ascending gives null, -0.50, 0.00, 9.99, 12.50, and
    // descending puts the null last. Descending order is not the ascending result reversed: that
    // would give 5, 2 for the tie on cnt 10, while the expected order keeps 2 before 5.
    const Case cases[] = {
        {"je", {4, 2, 3, 5, 1}},
        {"je ASC", {4, 2, 3, 5, 1}},
        {"je DESC", {1, 5, 3, 2, 4}},
        {"name", {1, 5, 2, 4, 3}}, // texts without regard to case; equal names keep fetch order
        {"name desc, id desc", {3, 4, 2, 5, 1}},
        {"cnt desc, [id] asc", {2, 5, 1, 3, 4}},
        {"cnt desc", {2, 5, 1, 3, 4}}, // stable for the tie 2/5
        {"rq", {4, 5, 1, 2, 3}},
        {"", {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        auto ds = sample();
        ds->setSort(QString::fromLatin1(c.sort));
        EXPECT_EQ(ids(*ds), c.expected) << c.sort;
    }
    auto ds = sample();
    // An unknown field, an unknown direction word and a trailing comma are each refused.
    EXPECT_THROW(ds->setSort(QStringLiteral("nosuch")), DbError);
    EXPECT_THROW(ds->setSort(QStringLiteral("id sideways")), DbError);
    EXPECT_THROW(ds->setSort(QStringLiteral("id,")), DbError);
}

TEST(DatasetSort, FilterAndSortApplyTogetherAndKeepTheCurrentRow)
{
    auto ds = sample();
    // Row 4 is the only one with a null cnt, so this hides it alone.
    ds->setFilter(QStringLiteral("cnt<>null"));
    ds->setSort(QStringLiteral("cnt desc, id"));
    EXPECT_EQ(ids(*ds), (QList<int>{2, 5, 1, 3}));
    // The search follows the sorted view 2, 5, 1, 3 and ignores case, so it stops at id 5. In
    // fetch order it would have stopped at id 1.
    ASSERT_TRUE(ds->locate(QStringLiteral("name"), Value("ALICE"))); // first visible match: id 5
    EXPECT_EQ(ds->value(QStringLiteral("id")).toInt(), 5);
    // The current row is followed by identity: id 5 moves from position 1 to position 3 and stays
    // current.
    ds->setSort(QStringLiteral("id"));
    EXPECT_EQ(ids(*ds), (QList<int>{1, 2, 3, 5}));
    EXPECT_EQ(ds->value(QStringLiteral("id")).toInt(), 5); // still on the same row
    // Clearing the filter leaves the sort by id in force, but unlike a new sort it resets the
    // current position.
    ds->setFilter(QString());
    EXPECT_EQ(ids(*ds), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds->recNo(), 0); // a new filter starts at the top

    // Rows appended by a backend or a summary join the filtered, sorted view.
    ds->setFilter(QStringLiteral("cnt>=3"));
    ds->setSort(QStringLiteral("cnt"));
    // With cnt 5 this row belongs between id 1 (3) and id 2 (10), not at the end. The next row has
    // cnt 1 and must stay out of the view.
    ds->appendRow({6, "late", Decimal(1, 2), 5, Value(), false, Value()});
    ds->appendRow({7, "hidden", Decimal(1, 2), 1, Value(), false, Value()});
    EXPECT_EQ(ids(*ds), (QList<int>{1, 6, 2, 5}));
}

TEST(DatasetEdit, EditsInMemoryInBatchMode)
{
    auto ds = sample();
    // Starting at -1, which is no row index, shows whether a signal arrived at all. The lambdas
    // run during the emitting call, so the values can be checked straight after it.
    int changed = -1, inserted = -1, removed = -1;
    QObject::connect(ds.get(), &Dataset::rowChanged, [&](int r) { changed = r; });
    QObject::connect(ds.get(), &Dataset::rowInserted, [&](int r) { inserted = r; });
    QObject::connect(ds.get(), &Dataset::rowRemoved, [&](int r) { removed = r; });
    // The sample has no connection or base table, so posts and deletes here change only memory.
    ASSERT_TRUE(ds->isBatch());

    ds->moveTo(1);
    ds->edit();
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
    ds->setValue(QStringLiteral("je"), Value("3.456")); // coerced to the field's scale
    EXPECT_EQ(ds->value(QStringLiteral("je")).toString(), QStringLiteral("3.46"));
    // value() reads the edit buffer of the current row, while valueAt() still shows the stored
    // row. The two agree again after post or cancel.
    EXPECT_EQ(ds->valueAt(1, 2).toString(), QStringLiteral("-0.50")); // not yet posted
    ds->cancel();
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    EXPECT_EQ(ds->value(QStringLiteral("je")).toString(), QStringLiteral("-0.50"));

    // No edit() is needed: setValue in the Browse state starts the edit itself.
    ds->setValue(QStringLiteral("name"), Value("Robert")); // edits the current row
    ds->post();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(ds->valueAt(1, 1).toString(), QStringLiteral("Robert"));

    // Conversion happens in setValue, not at post, so a bad value fails at the field that got it.
    // The cancel below drops any edit these calls began.
    EXPECT_THROW(ds->setValue(QStringLiteral("cnt"), Value("many")), DbError);
    EXPECT_THROW(ds->setValue(QStringLiteral("rq"), Value("2024-13-01")), DbError);
    ds->cancel();

    // Moving away posts a pending edit.
    ds->setValue(QStringLiteral("cnt"), Value(11));
    ds->next();
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    // Checked by row index, since the current row is now the one after it.
    EXPECT_EQ(ds->valueAt(1, 3).toInt(), 11);

    ds->append();
    EXPECT_EQ(ds->state(), Dataset::State::Insert);
    ds->setValue(0, Value(9));
    ds->setValue(4, Value("2024-03-01 10:00"));
    ds->post();
    // The five sample rows take indexes 0 to 4, so the new row is inserted at 5 and becomes
    // current.
    EXPECT_EQ(inserted, 5);
    EXPECT_EQ(ds->recNo(), 5);
    EXPECT_EQ(ds->value(4).toString(), QStringLiteral("2024-03-01 10:00:00.000"));

    ds->moveTo(0);
    ds->deleteRecord();
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(ids(*ds), (QList<int>{2, 3, 4, 5, 9}));
    // The position stays at 0, which now holds the row that followed the deleted one.
    EXPECT_EQ(ds->recNo(), 0);

    // Under a filter: the deleted row's neighbours keep their values.
    ds->setFilter(QStringLiteral("id>=4"));
    // The filter put the position on id 4: index 0 in the view but index 2 among the stored rows.
    // Mixing up the two would remove id 2 instead, which the unfiltered list below would show.
    ds->deleteRecord();
    EXPECT_EQ(ids(*ds), (QList<int>{5, 9}));
    ds->setFilter(QString());
    EXPECT_EQ(ids(*ds), (QList<int>{2, 3, 5, 9}));
    EXPECT_EQ(ds->valueAt(2, 1).toString(), QStringLiteral("alice"));

    // An append cancelled by delete leaves nothing behind.
    ds->append();
    ds->deleteRecord();
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
}

namespace {

// A connection that records statements and can be told to fail.
class RecordingConnection : public Connection {
public:
    struct Stmt {
        QString sql;
        Params params;
    };
    // Filled before execute can throw, so refused statements are listed too and the tests clear
    // the list between steps.
    std::vector<Stmt> statements;
    // While this is not empty, execute throws it as the error message.
    QString failWith;
    // The row count execute reports; 0 plays a row that no longer exists.
    std::int64_t affected = 1;
    // Returned by primaryKey for whatever table is asked; empty means a table without a key.
    QStringList key = {QStringLiteral("id")};

    QString backend() const override { return QStringLiteral("test"); }
    std::int64_t execute(const QString& sql, const Params& params) override
    {
        statements.push_back({sql, params});
        if (!failWith.isEmpty())
            throw DbError(failWith, sql);
        return affected;
    }
    std::unique_ptr<Dataset> query(const QString& sql, const Params& params) override
    {
        statements.push_back({sql, params});
        // Only the identity question gets an answer, with the fixed id 77 that the insert test
        // looks for. Other queries fail.
        if (sql.contains(QLatin1String("@@IDENTITY"))) {
            auto r = std::make_unique<Dataset>(QVector<Field>{makeField("id", FieldType::Integer)});
            r->appendRow({Value(77)});
            return r;
        }
        throw DbError(QStringLiteral("no such table"), sql);
    }
    // Transaction calls do nothing and leave no entry, so statements holds only SQL passed to
    // execute or query.
    void begin() override {}
    void commit() override {}
    void rollback() override {}
    bool inTransaction() const override { return false; }
    QStringList tableNames() override { return {}; }
    QStringList primaryKey(const QString&) override { return key; }
};

std::unique_ptr<Dataset> tableRows(const QString& table)
{
    // The closing bracket in the second name forces the writer to double it when quoting: na]me
    // becomes [na]]me].
    QVector<Field> f{makeField("id", FieldType::Integer), makeField("na]me", FieldType::Text),
                     makeField("je", FieldType::Decimal, 0, 10, 2), makeField("dept", FieldType::Text)};
    // Write-back needs to know where each column comes from; the first three belong to the given
    // table.
    for (int i = 0; i < 3; ++i) {
        f[i].baseTable = table;
        f[i].baseColumn = f[i].name;
    }
    f[0].autoIncrement = true;
    f[3].baseTable = QStringLiteral("deptinfo"); // a joined column is never written
    Dataset source(f);
    source.appendRow({1, "a", Decimal(100, 2), "D1"});
    source.appendRow({2, "b", Value(), "D2"});
    auto ds = std::make_unique<Dataset>();
    ds->assign(std::move(source));
    return ds;
}

} // namespace

TEST(DatasetEdit, WritesBackToTheBaseTableByKey)
{
    // A connection whose query hands out a copy of prepared rows, as a backend would.
    struct Opener : RecordingConnection {
        // Not owned; the dataset it points to must outlive the queries.
        Dataset* src = nullptr;
        std::unique_ptr<Dataset> query(const QString& sql, const Params& params) override
        {
            // The test is case-sensitive. The lower-case select given to open gets the copied rows
            // and is not recorded, while the upper-case SELECT @@IDENTITY goes to the base class,
            // which records it. That is why the first update is statement 0.
            if (sql.startsWith(QLatin1String("SELECT")))
                return RecordingConnection::query(sql, params);
            // Copying the field list also carries over the base table, base column and identity
            // marks that write-back uses.
            auto d = std::make_unique<Dataset>(src->fields());
            for (int r = 0; r < src->recordCount(); ++r)
                d->appendRow(src->rowAt(r));
            return d;
        }
    };
    auto data = tableRows(QStringLiteral("cyJG"));
    Opener opener;
    opener.src = data.get();
    Dataset view;
    view.open(opener, QStringLiteral("select id, [na]]me], je, dept from cyJG join deptinfo ..."));
    EXPECT_TRUE(view.isBatch()); // two tables: edits stay in memory
    // Naming one of the two tables settles where edits go and turns write-back on.
    view.setBaseTable(QStringLiteral("cyJG"));
    ASSERT_FALSE(view.isBatch());

    // UPDATE of the changed columns only, by the key as read.
    view.moveTo(0);
    view.setValue(QStringLiteral("na]me"), Value("bee"));
    view.setValue(QStringLiteral("je"), Value());
    // This column belongs to deptinfo, so it must not appear in the UPDATE although it was
    // changed.
    view.setValue(QStringLiteral("dept"), Value("elsewhere"));
    view.post();
    ASSERT_EQ(opener.statements.size(), 1u);
    EXPECT_EQ(opener.statements[0].sql, QStringLiteral("UPDATE [cyJG] SET [na]]me]=?, [je]=? WHERE [id]=?"));
    // Parameters follow the order of the question marks: the new values first, with the null bound
    // like the others, then the key.
    ASSERT_EQ(opener.statements[0].params.size(), 3);
    EXPECT_EQ(opener.statements[0].params[0].toString(), QStringLiteral("bee"));
    EXPECT_TRUE(opener.statements[0].params[1].isNull());
    EXPECT_EQ(opener.statements[0].params[2].toInt(), 1);

    // Nothing changed: no statement.
    view.edit();
    // je was already set to null by the update above, so the buffer equals the stored row.
    view.setValue(QStringLiteral("je"), Value());
    view.post();
    EXPECT_EQ(opener.statements.size(), 1u);

    // A refused write keeps the edit buffer and the Edit state.
    opener.failWith = QStringLiteral("The UPDATE statement conflicted with a constraint");
    view.setValue(QStringLiteral("na]me"), Value("x"));
    try {
        view.post();
        ADD_FAILURE() << "post did not fail";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), opener.failWith);
    }
    EXPECT_EQ(view.state(), Dataset::State::Edit);
    EXPECT_EQ(view.value(QStringLiteral("na]me")).toString(), QStringLiteral("x"));
    EXPECT_EQ(view.valueAt(0, 1).toString(), QStringLiteral("bee"));
    // Moving posts the pending edit first, and the same refusal comes out of moveTo.
    EXPECT_THROW(view.moveTo(1), DbError); // cannot leave the row while the post fails
    EXPECT_EQ(view.recNo(), 0);
    opener.failWith.clear();
    view.cancel();
    // The refused post and the refused move left their statements in the list; the checks below
    // count from 0 again.
    opener.statements.clear();

    // INSERT leaves out the identity and unset columns, then reads the identity back.
    view.append();
    view.setValue(QStringLiteral("na]me"), Value(QString::fromUtf8("新")));
    view.setValue(QStringLiteral("dept"), Value("D9"));
    view.post();
    // Stops the test before the indexing below if a statement is missing.
    ASSERT_GE(opener.statements.size(), 2u);
    EXPECT_EQ(opener.statements[0].sql, QStringLiteral("INSERT INTO [cyJG]([na]]me]) VALUES(?)"));
    EXPECT_EQ(opener.statements[1].sql, QStringLiteral("SELECT @@IDENTITY"));
    EXPECT_EQ(view.value(QStringLiteral("id")).toInt(), 77);
    EXPECT_EQ(view.recordCount(), 3);
    opener.statements.clear();

    // DELETE by key; a row that is gone is an error and stays.
    opener.affected = 0;
    // The statement itself succeeds but reports 0 rows, and that alone must count as a failure.
    // The current row is still the appended one, id 77.
    EXPECT_THROW(view.deleteRecord(), DbError);
    EXPECT_EQ(view.recordCount(), 3);
    opener.affected = 1;
    view.deleteRecord();
    EXPECT_EQ(opener.statements.back().sql, QStringLiteral("DELETE FROM [cyJG] WHERE [id]=?"));
    EXPECT_EQ(opener.statements.back().params[0].toInt(), 77);
    EXPECT_EQ(view.recordCount(), 2);

    // Without a key the row is found by all its columns (nulls as IS NULL).
    opener.key.clear();
    // The dotted name is quoted part by part, and the fields marked with plain cyJG must still
    // count as columns of this table.
    view.setBaseTable(QStringLiteral("dbo.cyJG"));
    view.moveTo(0);
    view.deleteRecord();
    // je is null in this row since the first update, and = ? would never match a null. dept is
    // left out because it belongs to the other table.
    EXPECT_EQ(opener.statements.back().sql,
              QStringLiteral("DELETE FROM [dbo].[cyJG] WHERE [id]=? AND [na]]me]=? AND [je] IS NULL"));

    // Batch mode forced: no statements.
    opener.statements.clear();
    view.setBatchMode(true);
    view.first();
    view.deleteRecord();
    EXPECT_TRUE(opener.statements.empty());
    EXPECT_EQ(view.recordCount(), 0);
}

// Pages of rows fetched under a filter and a sort land where a rebuild of
// the whole view would put them, and the current row stays current.
TEST(DatasetSort, PagesFetchedUnderFilterAndSortMatchARebuiltView)
{
    struct Case {
        const char* filter;
        const char* sort;
    } cases[] = {
        {"", "cnt DESC, name"},   {"cnt >= 3", ""}, {"cnt >= 3", "name, id DESC"},
        {"name LIKE 'a*'", "je"}, {"id = 0", "je"}, // nothing shows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + c.sort);
        Dataset paged(QVector<Field>{makeField("id", FieldType::Integer), makeField("name", FieldType::Text, 20),
                                     makeField("je", FieldType::Decimal, 0, 10, 2), makeField("cnt", FieldType::Integer)});
        // Filter and sort are set while the dataset is empty, so each page has to be merged into a
        // view already in force.
        paged.setFilter(QString::fromLatin1(c.filter));
        paged.setSort(QString::fromLatin1(c.sort));
        int merged = 0;
        // Adds up the rows reported as merged into the view; rows the filter hides must not be
        // counted, so the sum equals the visible rows at the end.
        QObject::connect(&paged, &Dataset::rowsMerged, [&](const std::vector<int>& rows) { merged += int(rows.size()); });
        const char* names[] = {"alice", "Bob", "carol", "Alice ", "dave", "bob", "eve"};
        int id = 0, currentId = -1;
        for (int page = 0; page < 6; ++page) {
            std::vector<QVector<Value>> rows;
            // id runs on across pages, giving 30 rows. Names and cnt repeat every seven ids: ids 0
            // and 7 are both alice with cnt 0 but come in different pages, so ties must keep fetch
            // order across a page border.
            for (int i = 0; i < 5; ++i, ++id)
                rows.push_back(
                    {id, names[(id * 3) % 7], id % 4 == 0 ? Value() : Value(Decimal((id * 37) % 11 - 5, 2)), (id * 5) % 7});
            paged.appendRows(std::move(rows));
            // After three pages the second visible row becomes current, and later pages must not
            // shift it. The filter id = 0 shows a single row, so there currentId stays -1 and the
            // check is skipped.
            if (page == 2 && paged.recordCount() > 1) {
                paged.moveTo(1);
                currentId = static_cast<int>(paged.value(0).toInt());
            }
            if (currentId >= 0) {
                EXPECT_EQ(paged.value(0).toInt(), currentId) << "page " << page;
            }
        }
        const QList<int> seen = ids(paged);
        EXPECT_EQ(merged, seen.size());
        // The same rows filtered and sorted at once.
        paged.setSort(QString());
        paged.setSort(QString::fromLatin1(c.sort));
        EXPECT_EQ(seen, ids(paged));
    }
}
