#pragma once

#include <QByteArray>
#include <QString>

#include "platform/core/export.h"

namespace canteen {

// A folder that only this user can write: a real directory (not a symlink)
// owned by the user and writable neither by its group nor by others. Files
// in it are opened relative to the folder's own descriptor, so a folder
// moved or replaced after the check is never used.
class CANTEEN_CORE_API PrivateFolder {
public:
    // Opens the folder, creating it (and missing parents) with mode 0700.
    // isOpen() is false when it is refused; error() says why.
    explicit PrivateFolder(const QString& path);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    QString error() const { return error_; }

    // A descriptor (closed by the caller) of the regular file `name` in the
    // folder whose bytes are exactly `bytes`: an existing file that is one,
    // or else a file written afresh in its place (a symlink, another file or
    // a file someone else could write is removed first). -1 on failure,
    // with error() set.
    int openExact(const QString& name, const QByteArray& bytes);

private:
    int fd_ = -1;
    QString error_;
};

} // namespace canteen
