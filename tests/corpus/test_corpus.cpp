// Runs every statement of tests/corpus/*.sql, in order, on a copy of a demo
// database, through the embedded backend (T-SQL translated to SQLite).
// Statements listed in pending.txt are run but reported as pending.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <iostream>

#include <memory>
#include <string>
#include <vector>

#include "corpus/corpus_reader.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "schema/schema.h"

// Readable QString values in test names and messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using canteen::db::SqliteConnection;
using canteen::testsupport::readCorpus;
using canteen::testsupport::Statement;

// Absolute path, put together at compile time from the CANTEEN_SOURCE_DIR literal, so the tests do
// not depend on the working directory.
const QString kCorpusDir = QStringLiteral(CANTEEN_SOURCE_DIR "/tests/corpus");

// "file.sql:N" → reason
QMap<QString, QString> readPending()
{
    // A missing pending.txt is no error: the map stays empty and a failing statement then fails
    // its test.
    QMap<QString, QString> pending;
    QFile f(kCorpusDir + QStringLiteral("/pending.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return pending;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Trimming also removes a CR left by Windows line ends, which would otherwise become part
        // of the key.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first white space ends the key: "a.sql:3 needs x" gives key "a.sql:3" and reason
        // "needs x". A line without white space is a key with an empty reason.
        const int space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        pending.insert(space < 0 ? line : line.left(space), space < 0 ? QString() : line.mid(space).trimmed());
    }
    return pending;
}

// A batch whose last statement returns rows is opened as a query; commands
// (and SELECT … INTO) are executed.
bool returnsRows(const QString& sql)
{
    // The first word decides, as ^ matches just the start of the text here. "select * from t" is a
    // query, "select a into #t from t" a command because of the into pattern below.
    static const QRegularExpression start(QStringLiteral(R"(^\s*(select|declare)\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression into(QStringLiteral(R"(\binto\s+#)"), QRegularExpression::CaseInsensitiveOption);
    return start.match(sql).hasMatch() && !into.match(sql).hasMatch();
}

QStringList corpusFiles()
{
    // Returns bare file names in name order; callers add kCorpusDir, and the same names begin the
    // keys of pending.txt.
    return QDir(kCorpusDir).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
}

std::vector<QString> corpusFileVector()
{
    const QStringList files = corpusFiles();
    return std::vector<QString>(files.begin(), files.end());
}

// One test per corpus file. The demo database is built once for the suite and copied by each test,
// so changes made by the statements of one file are not seen by another.
class CorpusFile : public ::testing::TestWithParam<QString> {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        demoPath_ = dir_->filePath(QStringLiteral("demo.db"));
        // A local connection, gone when this function ends and so before a test copies the
        // database file.
        SqliteConnection c(demoPath_);
        canteen::schema::createDatabase(c);
        canteen::schema::fillDemoData(c, 1, QDate(2026, 12, 30));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the directory with the demo database and the copies
        // made from it.
        delete dir_;
        dir_ = nullptr;
    }
    static QTemporaryDir* dir_;
    static QString demoPath_;
};
QTemporaryDir* CorpusFile::dir_ = nullptr;
QString CorpusFile::demoPath_;

TEST_P(CorpusFile, EveryStatementRuns)
{
    const QString file = GetParam();
    const std::vector<Statement> statements = readCorpus(kCorpusDir + QLatin1Char('/') + file);
    // readCorpus returns an empty list for a file it cannot open too, so that case is reported
    // here instead of passing without running anything.
    ASSERT_FALSE(statements.empty()) << "no statements in " << file.toStdString();
    const QMap<QString, QString> pending = readPending();

    const QString path = dir_->filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".db"));
    // QFile::copy does not overwrite, so an existing file of that name has to go first.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(demoPath_, path));
    // One connection for the whole file: a statement sees what the earlier ones changed, so their
    // order in the file matters.
    SqliteConnection c(path);

    QStringList pendingFailures;
    QStringList pendingPasses;
    for (const Statement& s : statements) {
        // Same form as the keys of pending.txt, for example "a.sql:3" for the third statement.
        const QString key = file + QLatin1Char(':') + QString::number(s.number);
        QString error;
        try {
            if (returnsRows(s.sql)) {
                c.query(s.sql);
                // The modules join the lines of a statement with CR LF; a query can run twice.
                if (s.sql.contains(QLatin1Char('\n'))) {
                    QString crlf = s.sql;
                    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
                    c.query(crlf);
                }
            } else {
                c.execute(s.sql);
            }
        } catch (const canteen::db::DbError& e) {
            // Errors are kept as text, so one failing statement does not end the loop. An empty
            // text means success below.
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        const QString where = QStringLiteral("%1 #%2 (%3)").arg(file).arg(s.number).arg(s.description);
        if (pending.contains(key)) {
            if (error.isEmpty())
                pendingPasses << key;
            else
                pendingFailures << where + QStringLiteral(": ") + error;
            // Leaves before ADD_FAILURE: a pending statement cannot fail the test, whether it ran
            // or not.
            continue;
        }
        if (!error.isEmpty())
            ADD_FAILURE() << where.toStdString() << "\n  error: " << error.toStdString()
                          << "\n  statement: " << s.sql.toStdString();
    }
    for (const QString& key : pendingPasses)
        std::cout << "[ NOTE     ] " << key.toStdString() << " runs now: remove it from pending.txt\n";
    // Real failures come first: the test is marked as skipped when pending statements are the sole
    // trouble. Pending statements that now run are just printed above.
    if (!pendingFailures.isEmpty() && !HasFailure())
        GTEST_SKIP() << pendingFailures.size() << " pending statement(s) still fail:\n  "
                     << pendingFailures.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(corpusFileVector()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and needs them to be unique, which limits how corpus files may be
                             // named.
                             return QFileInfo(info.param).completeBaseName().toStdString();
                         });

// The corpus itself: statements are kept as sent, so no file may lose its
// statements to a missing GO, and every pending entry names a statement.
TEST(CorpusFiles, PendingEntriesNameExistingStatements)
{
    const QStringList files = corpusFiles();
    // A lower limit, so that a wrong directory or lost files cannot let the loops below pass on
    // nothing.
    ASSERT_GE(files.size(), 20);
    QSet<QString> keys;
    for (const QString& file : files) {
        const std::vector<Statement> statements = readCorpus(kCorpusDir + QLatin1Char('/') + file);
        for (const Statement& s : statements) {
            keys.insert(file + QLatin1Char(':') + QString::number(s.number));
            // readCorpus hands a description on to the statements after it that have none, so a
            // file whose first statement lacks comment lines fails here.
            EXPECT_FALSE(s.description.isEmpty()) << file.toStdString() << " #" << s.number;
            // A batch holds one statement of the system: a missing GO would glue two together.
            EXPECT_LE(
                s.sql.count(QRegularExpression(QStringLiteral(R"(^\s*(insert|update|delete|create|alter|drop|truncate)\b)"),
                                               QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption)),
                1)
                << file.toStdString() << " #" << s.number;
        }
    }
    const QMap<QString, QString> pending = readPending();
    // Numbers count from 1 within a file, so adding or removing a statement shifts the ones after
    // it. This catches entries past the end or with a wrong file name, not entries that now point
    // at a neighbour.
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        EXPECT_TRUE(keys.contains(it.key())) << "pending.txt names no statement: " << it.key().toStdString();
}

} // namespace
