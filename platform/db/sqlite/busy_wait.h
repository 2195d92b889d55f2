#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>

struct sqlite3;

namespace canteen::db {

// Waiting for a database file that another connection (usually another
// program: a gather, a consolidation) is writing to. The wait is bounded;
// once it has lasted a moment the notice callback hears of it once, naming
// the other work when it can. The work that holds a write transaction
// leaves a note beside the database file ("<file>-writer": its name, process
// id and start time) from BEGIN to COMMIT or ROLLBACK, which is how the
// waiting side can name it; a note of a process that no longer runs is
// ignored.
class BusyWait {
public:
    using Notice = std::function<void(const QString& text)>;

    BusyWait(sqlite3* db, const QString& databasePath);
    ~BusyWait();
    BusyWait(const BusyWait&) = delete;
    BusyWait& operator=(const BusyWait&) = delete;

    void setLimit(int milliseconds) { limitMs_ = milliseconds < 0 ? 0 : milliseconds; }
    int limit() const { return limitMs_; }
    void setNotice(Notice notice) { notice_ = std::move(notice); }
    void setWorkName(const QString& name) { workName_ = name; }

    // This connection now holds / no longer holds a write transaction.
    void holding();
    void released();

    // What a "database is locked" message adds: who holds the database and
    // how long this side waited.
    QString lockedDetail() const;

    static constexpr int kDefaultLimitMs = 60000;
    static constexpr int kNoticeAfterMs = 1000;

private:
    static int handler(void* self, int count);
    int wait(int count);
    // "canteen-job consolidate (process 123, since 2026-01-02 10:01:02)"
    // (in Chinese for the notice), or empty when no running work left a note.
    QString holder(bool chinese) const;

    QString notePath_;
    QString workName_;
    Notice notice_;
    int limitMs_ = kDefaultLimitMs;
    QElapsedTimer waited_;
    qint64 lastWaitMs_ = 0;
    bool noticed_ = false;
    bool wroteNote_ = false;
};

} // namespace canteen::db
