#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace canteen::db::sqlitebackup {

// Copies every page of database "main" of `from` into "main" of `to` with
// SQLite's online backup, as one consistent image of what `from` sees
// committed (the write-ahead log included). Other connections may go on
// reading and writing `from`. Throws DbError naming `what` on failure; the
// destination then keeps its content (the copy is one transaction).
void copyDatabase(sqlite3* from, sqlite3* to, const QString& what);

// SQLite's integrity check (the connection must have the collation and
// functions registered) and the consistency of the type catalog with the
// tables it describes: one text per problem, at most about `limit`.
QStringList checkDatabase(sqlite3* db, int limit);

// The lock file that a database file's users hold shared (beside the file).
QString usersFolder(const QString& databasePath);
QString usersLockName(const QString& databasePath);

} // namespace canteen::db::sqlitebackup
