// Scripts split into batches at "GO" lines, as the schema, the console and
// the corpus read them.
#include <gtest/gtest.h>

#include "platform/tsql/script.h"
#include "test_tsql_fixture.h"

using canteen::tsql::splitScript;

// Checks that a script is cut at lines holding just GO, in either case and with blanks around it,
// that each batch remembers the script line it starts on, and that a batch parts into its body and
// the comments above it.
TEST(Script, SplitsAtGoLines)
{
    const auto batches = splitScript(QStringLiteral("select 1\nGO\n\n  go  \r\nselect 2\nselect 'GO'\nGoing\n  Go\nselect 3"));
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].text, QStringLiteral("select 1"));
    EXPECT_EQ(batches[0].firstLine, 1);
    EXPECT_EQ(batches[1].text, QStringLiteral("select 2\nselect 'GO'\nGoing"));
    EXPECT_EQ(batches[1].firstLine, 5);
    EXPECT_EQ(batches[2].text, QStringLiteral("select 3"));
    EXPECT_EQ(batches[2].firstLine, 9);
    EXPECT_TRUE(splitScript(QStringLiteral("GO\n  \nGO\n")).empty());
}

TEST(Script, BodyAndLeadingComments)
{
    struct Case {
        QString batch;
        QString body;
        QStringList comments;
    };
    // A blank line ends a comment group, and only the group nearest the statement is kept.
    const Case cases[] = {
        {"-- a comment\nselect 1\n\n", "select 1", {"a comment"}},
        {"-- old group\n\n--  new group\n-- second line\nselect 1", "select 1", {"new group", "second line"}},
        {"create table t (a int\n-- inner comment\n, b int)", "create table t (a int\n-- inner comment\n, b int)", {}},
        {"-- only a comment", "", {"only a comment"}},
    };
    for (const Case& c : cases) {
        const canteen::tsql::ScriptBatch b{c.batch, 1};
        EXPECT_EQ(b.body(), c.body) << c.batch.toStdString();
        EXPECT_EQ(b.leadingComments(), c.comments) << c.batch.toStdString();
    }
}
