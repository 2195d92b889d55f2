// Backup, restore and check of the embedded database: the online backup
// holds what a plain copy of the file under the write-ahead log misses, a
// restore waits for no one and overwrites no one's open database, and the
// check finds each kind of fault planted in a demo database.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <sqlite3.h>
#include <thread>

#include "domain/site/db_check.h"
#include "platform/core/clock.h"
#include "platform/core/owner_lock.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_connection.h"
#include "schema/schema.h"

using namespace canteen;

namespace {

const QString kSql = QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-sql");

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ProgramRun runSql(const QStringList& args)
{
    QProcess p;
    p.start(kSql, args);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

qint64 count(db::Connection& con, const QString& table)
{
    return con.query(QStringLiteral("select count(*) from ") + table)->valueAt(0, 0).toInt();
}

// A raw SQLite handle without this system's collation: what any other tool sees.
struct RawFile {
    sqlite3* db = nullptr;
    explicit RawFile(const QString& path) { sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr); }
    ~RawFile() { sqlite3_close_v2(db); }
    QString exec(const QString& sql)
    {
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
        const QString m = rc == SQLITE_OK ? QString() : QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        return m;
    }
};

} // namespace

// Rows committed by another connection before the backup starts are all in
// the backup, and the backup is one consistent state (ids 1..n without a
// gap); a plain copy of the database file taken while the write-ahead log
// holds the same commits lacks them.
TEST(Backup, HoldsEveryCommittedRowWhileAnotherConnectionCommits)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("canteen.db"));
    {
        db::SqliteConnection setup(file, true);
        setup.execute(QStringLiteral("create table tx(id int not null primary key, note varchar(40) not null)"));
    } // the last connection's close moves the log into the file: it starts with the table and no row

    std::atomic<int> committed{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        db::SqliteConnection w(file, false);
        for (int i = 1; !stop && i <= 200000; ++i) {
            w.execute(QStringLiteral("insert into tx(id, note) values(?, ?)"), {i, QStringLiteral("committed row %1").arg(i)});
            committed = i;
        }
    });
    while (committed < 300)
        std::this_thread::yield();

    // A plain copy of the file: the commits are in the log beside it.
    const int beforeCopy = committed;
    const QString copy = tmp.filePath(QStringLiteral("copy.db"));
    ASSERT_TRUE(QFile::copy(file, copy));
    qint64 copiedRows = 0;
    {
        db::SqliteConnection c(copy, false);
        copiedRows = count(c, QStringLiteral("tx"));
    }
    EXPECT_LT(copiedRows, beforeCopy);

    // The online backup, while the writer goes on committing.
    const int beforeBackup = committed;
    const QString backup = tmp.filePath(QStringLiteral("backup.db"));
    {
        db::SqliteConnection reader(file, false);
        reader.backupTo(backup);
    }
    const int afterBackup = committed;
    stop = true;
    writer.join();
    EXPECT_GT(afterBackup, beforeBackup) << "the writer was to go on committing during the backup";

    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("-wal")));
    db::SqliteConnection b(backup, false);
    auto rows = b.query(QStringLiteral("select count(*), isnull(min(id), 0), isnull(max(id), 0) from tx"));
    const qint64 n = rows->valueAt(0, 0).toInt();
    EXPECT_GE(n, beforeBackup);
    EXPECT_EQ(rows->valueAt(0, 1).toInt(), 1);
    EXPECT_EQ(rows->valueAt(0, 2).toInt(), n); // no gap: one committed state
    EXPECT_TRUE(b.integrityProblems().isEmpty());
    EXPECT_EQ(b.query(QStringLiteral("select note from tx where id = ?"), {static_cast<int>(n)})->valueAt(0, 0).toString(),
              QStringLiteral("committed row %1").arg(n));

    // A second backup under the same name is refused and leaves the first one.
    db::SqliteConnection again(file, false);
    EXPECT_THROW(again.backupTo(backup), db::DbError);
    db::SqliteConnection still(backup, false);
    EXPECT_EQ(count(still, QStringLiteral("tx")), n);
}

// A restore is refused while another connection (of this process or of
// another program) has the database open, and done once it is alone; a
// connection opened while a restore runs is refused.
TEST(Restore, RefusedWhileTheDatabaseIsHeld)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("canteen.db"));
    const QString backup = tmp.filePath(QStringLiteral("backup.db"));
    auto restorer = std::make_unique<db::SqliteConnection>(file, true);
    restorer->execute(QStringLiteral("create table tx(id int not null primary key)"));
    restorer->execute(QStringLiteral("insert into tx(id) values(1)"));
    restorer->backupTo(backup);
    restorer->execute(QStringLiteral("insert into tx(id) values(2)"));

    {
        db::SqliteConnection other(file, false); // the host, a job …
        bool inUse = false;
        EXPECT_THROW(restorer->restoreFrom(backup, &inUse), db::DbError);
        EXPECT_TRUE(inUse);
        EXPECT_EQ(count(other, QStringLiteral("tx")), 2); // nothing changed under it

        // canteen-sql refuses too, with its own exit status.
        const ProgramRun r = runSql({QStringLiteral("--db"), file, QStringLiteral("--restore"), backup});
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("in use by another program"))) << r.err.toStdString();
    }
    bool inUse = true;
    restorer->restoreFrom(backup, &inUse);
    EXPECT_FALSE(inUse);
    EXPECT_EQ(count(*restorer, QStringLiteral("tx")), 1);
    // The restoring connection goes on working, and others may open the file again.
    restorer->execute(QStringLiteral("insert into tx(id) values(3)"));
    auto later = std::make_unique<db::SqliteConnection>(file, false);
    EXPECT_EQ(count(*later, QStringLiteral("tx")), 2);
    restorer.reset();

    // While a restore holds the file, no one opens it.
    OwnerLock restoring;
    ASSERT_EQ(restoring.tryTake(tmp.path(), QStringLiteral("canteen.db-users"), "restore from x"), OwnerLock::Result::Busy);
    later.reset();
    ASSERT_EQ(restoring.tryTake(tmp.path(), QStringLiteral("canteen.db-users"), "restore from x"), OwnerLock::Result::Taken);
    try {
        db::SqliteConnection refused(file, false);
        ADD_FAILURE() << "opened while a restore held the file";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("being restored (restore from x)"))) << e.message().toStdString();
    }
    restoring.release();

    // A restore by the program, when no one holds the database.
    const ProgramRun r = runSql({QStringLiteral("--db"), file, QStringLiteral("--restore"), backup});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    db::SqliteConnection after(file, false);
    EXPECT_EQ(count(after, QStringLiteral("tx")), 1);
}

// A backup that is not a sound database of this system is refused before
// anything is overwritten.
TEST(Restore, RefusesAnUnsoundBackup)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("canteen.db"));
    db::SqliteConnection con(file, true);
    con.execute(QStringLiteral("create table tx(id int not null primary key)"));
    con.execute(QStringLiteral("insert into tx(id) values(1)"));

    const QString garbage = tmp.filePath(QStringLiteral("garbage.db"));
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(QByteArray(8192, 'x'));
    g.close();
    const QString foreign = tmp.filePath(QStringLiteral("foreign.db"));
    {
        sqlite3* db = nullptr;
        sqlite3_open(foreign.toUtf8().constData(), &db);
        sqlite3_exec(db, "create table other(x int); insert into other values(1);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    for (const QString& bad : {garbage, foreign, tmp.filePath(QStringLiteral("missing.db"))}) {
        SCOPED_TRACE(bad.toStdString());
        bool inUse = true;
        EXPECT_THROW(con.restoreFrom(bad, &inUse), db::DbError);
        EXPECT_FALSE(inUse);
        EXPECT_EQ(count(con, QStringLiteral("tx")), 1);
    }
}

// The check passes on a demo database and finds a planted fault of each
// kind, in process and through canteen-sql --check (exit status 1).
TEST(Check, FindsEachPlantedFaultAndPassesOnADemoDatabase)
{
    FixedClock clock(QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
    ScopedClock useClock(clock);
    QTemporaryDir tmp;
    const QString demo = tmp.filePath(QStringLiteral("demo.db"));
    {
        db::SqliteConnection con(demo, true);
        schema::createDatabase(con);
        schema::fillDemoData(con, 1, QDate(2026, 3, 14), 1);
        ASSERT_GT(count(con, QStringLiteral("cyBillRecord")), 100);
        ASSERT_GT(count(con, QStringLiteral("cyBill")), 100);
    }
    // The check that other tools cannot make: they lack the collation.
    {
        RawFile raw(demo);
        EXPECT_TRUE(raw.exec(QStringLiteral("PRAGMA integrity_check")).contains(QStringLiteral("TSQL_CI")));
    }

    struct Case {
        const char* name;
        std::function<void(db::SqliteConnection&, const QString& file)> plant; // empty: none
        const char* finding;
    };
    const auto tsql = [](const char* sql) {
        return [=](db::SqliteConnection& con, const QString&) { con.execute(QString::fromUtf8(sql)); };
    };
    const auto raw = [](const char* sql) {
        return [=](db::SqliteConnection&, const QString& file) {
            RawFile r(file);
            ASSERT_EQ(r.exec(QString::fromUtf8(sql)), QString());
        };
    };
    const Case cases[] = {
        {"the demo database as it is", {}, ""},
        {"a terminal record lost from cyBill",
         tsql("delete from cyBill where id = (select top 1 B.id from cyBill B inner join cyBillRecord A "
              "on B.kh = A.nKh and B.lsh = A.nSerial and B.ye = A.nLeft order by B.id)"),
         "is not in cyBill"},
        {"a terminal record of an unknown card",
         tsql("insert into cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
              "values(0, 987654, 1, 5, 10, 10002, 0, '2026-03-14 12:01')"),
         "names card 987654, which cyCard does not hold"},
        {"a card balance that is not its last transaction's",
         tsql("update cyCard set YE = YE + 0.01 where kh = (select top 1 kh from cyBill where type = 6 order by kh) and "
              "CardLevel < 9"),
         "after its last transaction"},
        {"a table the type catalog does not know", raw("create table stray(x int)"),
         "stray (a table) has no entry in __tsql_objects"},
        {"a catalog entry of a dropped table", raw("insert into __tsql_objects(name, xtype) values('cyGone', 'U')"),
         "__tsql_objects names cyGone"},
        {"a declared column the table lacks",
         raw("insert into __tsql_columns(tbl, pos, name, type) values('cyJG', 99, 'ghost', 'int')"),
         "__tsql_columns holds cyJG.ghost, which the table does not have"},
        {"a column without a declared type", raw("alter table cyJG add column extra int"),
         "column cyJG.extra has no declared type"},
        {"an index written under another collation",
         [](db::SqliteConnection& con, const QString& file) {
             con.execute(QStringLiteral("create table cyNames(name varchar(10) not null primary key)"));
             RawFile r(file);
             // A collation of the same name that orders the other way round.
             sqlite3_create_collation(r.db, "TSQL_CI", SQLITE_UTF8, nullptr,
                                      [](void*, int n1, const void* a, int n2, const void* b) {
                                          const int c = memcmp(a, b, static_cast<size_t>(std::min(n1, n2)));
                                          return c != 0 ? -c : n2 - n1;
                                      });
             ASSERT_EQ(r.exec(QStringLiteral("insert into cyNames(name) values('a'); insert into cyNames(name) values('b'); "
                                             "insert into cyNames(name) values('c')")),
                       QString());
         },
         "integrity check: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = tmp.filePath(QStringLiteral("case.db"));
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
        {
            db::SqliteConnection source(demo, false);
            source.backupTo(file);
        }
        if (c.plant) {
            db::SqliteConnection con(file, false);
            c.plant(con, file);
        }
        db::SqliteConnection con(file, false);
        QStringList problems = con.integrityProblems();
        problems += domain::CanteenInvariantProblems(con);
        const ProgramRun r = runSql({QStringLiteral("--db"), file, QStringLiteral("--check")});
        if (*c.finding == 0) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
            EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
            EXPECT_TRUE(r.out.contains(QStringLiteral("check: no problem found")));
            continue;
        }
        ASSERT_FALSE(problems.isEmpty());
        EXPECT_TRUE(problems.join('\n').contains(QString::fromUtf8(c.finding))) << problems.join('\n').toStdString();
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.finding))) << r.out.toStdString();
    }
}
