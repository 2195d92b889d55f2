#pragma once

#include <QByteArray>
#include <QString>

#include "platform/core/export.h"

namespace canteen {

// An exclusive lock on a file `name` in a folder, shared by every process
// that uses the same file: held while the object holds it and never longer
// than its process lives (the system drops it when the process ends, also
// in a crash, so no lock outlives its holder). The holder writes a short
// note into the file, which others read to name it. Two objects of one
// process exclude each other as two processes do.
class CANTEEN_CORE_API OwnerLock {
public:
    enum class Result {
        Taken,  // this object holds the lock
        Busy,   // another holder has it
        Failed, // the lock file could not be used (error() says why)
    };

    OwnerLock();
    ~OwnerLock();
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

    // Tries once, without waiting. `folder` is created when missing; it must
    // be a real folder (not a symlink), and the lock file a regular file.
    // On Taken, `note` replaces the file's content.
    Result tryTake(const QString& folder, const QString& name, const QByteArray& note);
    // A shared hold of the same lock: any number of shared holders at once,
    // and none while an exclusive holder has it (then Busy). Writes no note.
    // A file's users hold it shared so that a holder that needs the file to
    // itself can take it exclusively only when no one else uses the file.
    Result tryTakeShared(const QString& folder, const QString& name);
    void release();
    bool held() const;
    QString error() const { return error_; }

    // The note in the lock file (at most 4 KiB); empty when there is none.
    static QByteArray readNote(const QString& folder, const QString& name);
    // This process's id, and whether the process with id `pid` runs.
    static qint64 processId();
    static bool processRuns(qint64 pid);

private:
    // Exclusive with a note, shared without one.
    Result take(const QString& folder, const QString& name, const QByteArray* note);
    struct Handle;
    Handle* handle_;
    QString error_;
};

} // namespace canteen
