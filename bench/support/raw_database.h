#pragma once

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

#include "platform/db/sqlite/sqlite_functions.h"

namespace canteen::bench {

// A raw handle on a database file, with the functions and collation its
// tables declare: the hand-written SQLite a benchmark measures the
// translated statements against. Any failure ends the program.
class RawDatabase {
public:
    RawDatabase(const QString& path, const char* pragmas)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK)
            fail("open");
        db::sqlitefn::registerAll(db_);
        exec(QString::fromLatin1(pragmas));
    }
    ~RawDatabase() { sqlite3_close_v2(db_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    sqlite3* handle() const { return db_; }

    void exec(const QString& sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "SQLite: %s\n  in %s\n", err ? err : "?", qPrintable(sql));
            std::exit(2);
        }
    }
    // Runs one statement; the rows it changed.
    std::int64_t changes(const QString& sql)
    {
        exec(sql);
        return sqlite3_changes64(db_);
    }
    sqlite3_stmt* prepare(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            fail(sql);
        return st;
    }
    std::int64_t scalar(const QString& sql)
    {
        sqlite3_stmt* st = prepare(sql);
        const std::int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        return v;
    }
    // Prints the query plan of a statement, a line per step.
    void plan(const QString& sql)
    {
        sqlite3_stmt* st = prepare("EXPLAIN QUERY PLAN " + sql);
        while (sqlite3_step(st) == SQLITE_ROW)
            std::printf("    %d %d %s\n", sqlite3_column_int(st, 0), sqlite3_column_int(st, 1),
                        reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
    }

    [[noreturn]] void fail(const QString& what) const
    {
        std::fprintf(stderr, "SQLite: %s\n  in %s\n", sqlite3_errmsg(db_), qPrintable(what));
        std::exit(2);
    }

private:
    sqlite3* db_ = nullptr;
};

} // namespace canteen::bench
