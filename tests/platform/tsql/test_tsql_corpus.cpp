// Every statement the modules send, as collected in tests/corpus, runs on a
// new database in the order of its file.
#include "test_tsql_fixture.h"

#include <QDir>
#include <QFile>

#include "schema/schema.h"

using namespace canteen::db;
using namespace canteen::db::testing;

namespace {

class Corpus : public TsqlTest {};

TEST_F(Corpus, EveryStatementRuns)
{
    const QDir corpus(QStringLiteral(CANTEEN_SOURCE_DIR "/tests/corpus"));
    const QStringList files = corpus.entryList({"*.sql"}, QDir::Files, QDir::Name);
    // Without this check a missing or empty folder would pass, as the loop would run nothing.
    ASSERT_FALSE(files.isEmpty());
    QStringList failures;
    int statements = 0;
    for (const QString& name : files) {
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Each file gets its own database, so its batches see only what earlier ones in that file
        // left. Declared before the connection, the folder outlives it and is removed after it
        // closes.
        QTemporaryDir d;
        SqliteConnection c(d.filePath("c.db"));
        canteen::schema::createDatabase(c);
        const QStringList batches = canteen::schema::splitBatches(text);
        for (int i = 0; i < batches.size(); ++i) {
            ++statements;
            try {
                c.query(batches[i]);
            } catch (const DbError& e) {
                // Message and statement go into one arg() call, so a "%1" inside either is not
                // taken for a marker. The loop goes on, so one run lists the failures of all
                // files.
                failures << QStringLiteral("%1 #%2: %3\n    %4").arg(name).arg(i + 1).arg(e.message(), batches[i].left(300));
            }
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << statements << " failed:\n"
                                    << failures.join('\n').toStdString();
}

} // namespace
