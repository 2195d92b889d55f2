#include "platform/core/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace canteen {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Owned by this user and writable by nobody else.
bool privateTo(const struct stat& st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The whole content of an open file when it is exactly `bytes`.
bool holdsExactly(int fd, const QByteArray& bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !privateTo(st) || st.st_size != bytes.size())
        return false;
    QByteArray read(bytes.size(), '\0');
    qsizetype done = 0;
    while (done < read.size()) {
        const ssize_t n = ::pread(fd, read.data() + done, static_cast<size_t>(read.size() - done), done);
        if (n <= 0)
            return false;
        done += n;
    }
    return read == bytes;
}

} // namespace

PrivateFolder::PrivateFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QFileInfo info(clean);
    if (clean.isEmpty() || !QDir::isAbsolutePath(clean)) {
        error_ = QStringLiteral("the folder \"%1\" is not an absolute path").arg(path);
        return;
    }
    if (!QFileInfo::exists(clean) && !info.isSymLink()) {
        // Parents as well, private too; an existing parent is left as it is.
        if (!QDir().mkpath(QFileInfo(clean).absolutePath()) ||
            (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && errno != EEXIST)) {
            error_ = QStringLiteral("cannot create the folder \"%1\": %2").arg(clean, systemError());
            return;
        }
    }
    const int fd = ::open(QFile::encodeName(clean).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error_ = QStringLiteral("cannot open the folder \"%1\" (a symlink or not a folder?): %2").arg(clean, systemError());
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        error_ = QStringLiteral("\"%1\" is not a folder").arg(clean);
        return;
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        error_ = QStringLiteral("the folder \"%1\" belongs to another user").arg(clean);
        return;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        error_ = QStringLiteral("the folder \"%1\" can be written by other users").arg(clean);
        return;
    }
    fd_ = fd;
}

PrivateFolder::~PrivateFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int PrivateFolder::openExact(const QString& name, const QByteArray& bytes)
{
    if (fd_ < 0)
        return -1;
    const QByteArray file = QFile::encodeName(name);
    int fd = ::openat(fd_, file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 && holdsExactly(fd, bytes))
        return fd;
    if (fd >= 0)
        ::close(fd);
    // Missing, a symlink, another file or one that others could change:
    // replaced by the right bytes, written under a name of this process's
    // own and moved into place.
    const QByteArray temp = file + ".new." + QByteArray::number(static_cast<qint64>(::getpid()));
    ::unlinkat(fd_, temp.constData(), 0);
    const int out = ::openat(fd_, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0500);
    if (out < 0) {
        error_ = QStringLiteral("cannot write %1: %2").arg(name, systemError());
        return -1;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(out, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    const bool written = done == bytes.size() && ::close(out) == 0;
    if (!written || ::renameat(fd_, temp.constData(), fd_, file.constData()) != 0) {
        error_ = QStringLiteral("cannot write %1: %2").arg(name, systemError());
        ::unlinkat(fd_, temp.constData(), 0);
        return -1;
    }
    fd = ::openat(fd_, file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 && holdsExactly(fd, bytes))
        return fd;
    if (fd >= 0)
        ::close(fd);
    error_ = QStringLiteral("%1 changed while it was written").arg(name);
    return -1;
}

} // namespace canteen
