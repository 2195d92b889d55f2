#include "platform/db/sqlite/sqlite_backup.h"

#include <QFileInfo>
#include <sqlite3.h>

#include "platform/db/error.h"

namespace canteen::db::sqlitebackup {

namespace {

// The rows of a statement, the columns of a row joined by `|`; a statement
// that cannot run gives one row with its error.
QStringList rowsOf(sqlite3* db, const QString& sql, bool* failed = nullptr)
{
    QStringList rows;
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (failed)
        *failed = false;
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK) {
        if (failed)
            *failed = true;
        return {QString::fromUtf8(sqlite3_errmsg(db))};
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        rows << columns.join(QLatin1Char('|'));
    }
    if (rc != SQLITE_DONE) {
        if (failed)
            *failed = true;
        rows << QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(st);
    return rows;
}

const char* kUserObjects = "m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND m.name NOT LIKE '\\_\\_tsql\\_%' ESCAPE '\\'";

} // namespace

void copyDatabase(sqlite3* from, sqlite3* to, const QString& what)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw DbError(QStringLiteral("%1 failed: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(to))));
    int rc;
    int waits = 0;
    do {
        rc = sqlite3_backup_step(backup, -1);
        // Another connection writing for a moment: wait a little, at most about a minute.
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 2400)
            sqlite3_sleep(25);
        else if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            break;
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw DbError(QStringLiteral("%1 failed: %2").arg(what, QString::fromUtf8(sqlite3_errstr(rc))));
}

QStringList checkDatabase(sqlite3* db, int limit)
{
    QStringList problems;
    bool failed = false;
    for (const QString& row : rowsOf(db, QStringLiteral("PRAGMA main.integrity_check(%1)").arg(limit), &failed))
        if (row != QLatin1String("ok"))
            problems << QStringLiteral("integrity check: ") + row;
    if (failed)
        return problems;

    if (rowsOf(db, QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = '__tsql_objects'"))
            .isEmpty() ||
        rowsOf(db, QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = '__tsql_columns'"))
            .isEmpty()) {
        problems << QStringLiteral("catalog: no type catalog (__tsql_objects, __tsql_columns): not a database of this system");
        return problems;
    }
    const auto add = [&](const QString& sql, const QString& format) {
        for (const QString& row : rowsOf(db, sql)) {
            if (problems.size() >= limit)
                return;
            const QStringList v = row.split(QLatin1Char('|'));
            problems << QStringLiteral("catalog: ") + format.arg(v.value(0), v.value(1));
        }
    };
    add(QStringLiteral("SELECT m.name, m.type FROM main.sqlite_master m WHERE m.type IN ('table', 'view') AND %1 "
                       "AND NOT EXISTS (SELECT 1 FROM main.__tsql_objects o WHERE o.name = m.name) ORDER BY m.name")
            .arg(QLatin1String(kUserObjects)),
        QStringLiteral("%1 (a %2) has no entry in __tsql_objects"));
    add(QStringLiteral("SELECT o.name, o.xtype FROM main.__tsql_objects o WHERE NOT EXISTS (SELECT 1 FROM main.sqlite_master m "
                       "WHERE m.name = o.name COLLATE NOCASE AND m.type = CASE o.xtype WHEN 'V' THEN 'view' ELSE 'table' END) "
                       "ORDER BY o.name"),
        QStringLiteral("__tsql_objects names %1 (xtype %2), which the database does not hold"));
    add(QStringLiteral("SELECT c.tbl, c.name FROM main.__tsql_columns c WHERE NOT EXISTS "
                       "(SELECT 1 FROM main.__tsql_objects o WHERE o.name = c.tbl) ORDER BY c.tbl, c.pos"),
        QStringLiteral("__tsql_columns holds %1.%2 of a table __tsql_objects does not name"));
    add(QStringLiteral("SELECT c.tbl, c.name FROM main.__tsql_columns c JOIN main.__tsql_objects o ON o.name = c.tbl "
                       "WHERE o.xtype = 'U' AND EXISTS (SELECT 1 FROM main.sqlite_master m WHERE m.name = o.name COLLATE NOCASE) "
                       "AND NOT EXISTS (SELECT 1 FROM pragma_table_info(c.tbl) p WHERE p.name = c.name COLLATE NOCASE) "
                       "ORDER BY c.tbl, c.pos"),
        QStringLiteral("__tsql_columns holds %1.%2, which the table does not have"));
    add(QStringLiteral(
            "SELECT o.name, p.name FROM main.__tsql_objects o, pragma_table_info(o.name) p WHERE o.xtype = 'U' "
            "AND NOT EXISTS (SELECT 1 FROM main.__tsql_columns c WHERE c.tbl = o.name AND c.name = p.name COLLATE NOCASE) "
            "ORDER BY o.name, p.cid"),
        QStringLiteral("column %1.%2 has no declared type in __tsql_columns"));
    return problems;
}

QString usersFolder(const QString& databasePath)
{
    return QFileInfo(databasePath).absolutePath();
}

QString usersLockName(const QString& databasePath)
{
    return QFileInfo(databasePath).fileName() + QStringLiteral("-users");
}

} // namespace canteen::db::sqlitebackup
