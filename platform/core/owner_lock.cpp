#include "platform/core/owner_lock.h"

#include <QDir>
#include <QFile>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace canteen {

namespace {

constexpr qint64 kNoteLimit = 4096;

QString folderPath(const QString& folder)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(folder));
}

} // namespace

#if defined(_WIN32)

// The lock is a one-byte range far beyond the note, so that reading the note
// is never blocked by it; Windows drops it when the process ends.
struct OwnerLock::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {
constexpr DWORD kLockOffsetHigh = 1;

HANDLE openShared(const QString& path, DWORD access, DWORD disposition)
{
    return ::CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}
} // namespace

OwnerLock::OwnerLock() : handle_(new Handle) {}

OwnerLock::~OwnerLock()
{
    release();
    delete handle_;
}

bool OwnerLock::held() const
{
    return handle_->file != INVALID_HANDLE_VALUE;
}

OwnerLock::Result OwnerLock::tryTake(const QString& folder, const QString& name, const QByteArray& note)
{
    return take(folder, name, &note);
}

OwnerLock::Result OwnerLock::tryTakeShared(const QString& folder, const QString& name)
{
    return take(folder, name, nullptr);
}

OwnerLock::Result OwnerLock::take(const QString& folder, const QString& name, const QByteArray* note)
{
    release();
    const QString dir = folderPath(folder);
    if (!QDir().mkpath(dir)) {
        error_ = QStringLiteral("cannot create the folder \"%1\"").arg(dir);
        return Result::Failed;
    }
    HANDLE h = openShared(dir + QLatin1Char('/') + name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
        error_ = QStringLiteral("cannot open the lock file \"%1\" (error %2)").arg(name).arg(::GetLastError());
        return Result::Failed;
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (!::LockFileEx(h, (note ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD e = ::GetLastError();
        ::CloseHandle(h);
        if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING)
            return Result::Busy;
        error_ = QStringLiteral("cannot lock \"%1\" (error %2)").arg(name).arg(e);
        return Result::Failed;
    }
    handle_->file = h;
    if (!note)
        return Result::Taken;
    DWORD written = 0;
    ::SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    ::SetEndOfFile(h);
    ::WriteFile(h, note->constData(), static_cast<DWORD>(qMin<qint64>(note->size(), kNoteLimit)), &written, nullptr);
    return Result::Taken;
}

void OwnerLock::release()
{
    if (handle_->file == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    ::UnlockFileEx(handle_->file, 0, 1, 0, &at);
    ::CloseHandle(handle_->file);
    handle_->file = INVALID_HANDLE_VALUE;
}

QByteArray OwnerLock::readNote(const QString& folder, const QString& name)
{
    HANDLE h = openShared(folderPath(folder) + QLatin1Char('/') + name, GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return QByteArray();
    QByteArray note(kNoteLimit, '\0');
    DWORD read = 0;
    if (!::ReadFile(h, note.data(), static_cast<DWORD>(note.size()), &read, nullptr))
        read = 0;
    ::CloseHandle(h);
    note.truncate(static_cast<qsizetype>(read));
    return note;
}

qint64 OwnerLock::processId()
{
    return static_cast<qint64>(::GetCurrentProcessId());
}

bool OwnerLock::processRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
    HANDLE p = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!p)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = ::WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    ::CloseHandle(p);
    return running;
}

#else

// flock() on a descriptor of the lock file: the lock belongs to the open
// file, so it ends with the descriptor, and at the latest with the process.
struct OwnerLock::Handle {
    int fd = -1;
};

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder's descriptor: a real directory, never followed through a symlink.
int openFolder(const QString& dir, bool create, QString* error)
{
    const QByteArray path = QFile::encodeName(dir);
    if (create && !QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create the folder \"%1\": %2").arg(dir, systemError());
        return -1;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && error)
        *error = QStringLiteral("cannot open the folder \"%1\" (a symlink or not a folder?): %2").arg(dir, systemError());
    return fd;
}

// A descriptor of the regular file `name` in the folder (never a symlink).
int openLockFile(int dirFd, const QByteArray& name, bool create, QString* error)
{
    int fd = ::openat(dirFd, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0 && errno == EACCES) // another user's lock file: it can still be locked, not written
        fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open the lock file \"%1\": %2").arg(QFile::decodeName(name), systemError());
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("the lock file \"%1\" is not a regular file").arg(QFile::decodeName(name));
        return -1;
    }
    return fd;
}

} // namespace

OwnerLock::OwnerLock() : handle_(new Handle) {}

OwnerLock::~OwnerLock()
{
    release();
    delete handle_;
}

bool OwnerLock::held() const
{
    return handle_->fd >= 0;
}

OwnerLock::Result OwnerLock::tryTake(const QString& folder, const QString& name, const QByteArray& note)
{
    return take(folder, name, &note);
}

OwnerLock::Result OwnerLock::tryTakeShared(const QString& folder, const QString& name)
{
    return take(folder, name, nullptr);
}

OwnerLock::Result OwnerLock::take(const QString& folder, const QString& name, const QByteArray* note)
{
    release();
    error_.clear();
    const int dirFd = openFolder(folderPath(folder), true, &error_);
    if (dirFd < 0)
        return Result::Failed;
    const int fd = openLockFile(dirFd, QFile::encodeName(name), true, &error_);
    ::close(dirFd);
    if (fd < 0)
        return Result::Failed;
    int r;
    do {
        r = ::flock(fd, (note ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        const bool busy = errno == EWOULDBLOCK;
        if (!busy)
            error_ = QStringLiteral("cannot lock \"%1\": %2").arg(name, systemError());
        ::close(fd);
        return busy ? Result::Busy : Result::Failed;
    }
    handle_->fd = fd;
    if (!note)
        return Result::Taken;
    // The note only names the holder: the lock holds without it.
    const qint64 size = qMin<qint64>(note->size(), kNoteLimit);
    if (::ftruncate(fd, 0) == 0 && size > 0) {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd, note->constData() + done, static_cast<size_t>(size - done), done);
            if (n <= 0)
                break;
            done += n;
        }
    }
    return Result::Taken;
}

void OwnerLock::release()
{
    if (handle_->fd < 0)
        return;
    ::flock(handle_->fd, LOCK_UN);
    ::close(handle_->fd);
    handle_->fd = -1;
}

QByteArray OwnerLock::readNote(const QString& folder, const QString& name)
{
    const int dirFd = openFolder(folderPath(folder), false, nullptr);
    if (dirFd < 0)
        return QByteArray();
    const int fd = openLockFile(dirFd, QFile::encodeName(name), false, nullptr);
    ::close(dirFd);
    if (fd < 0)
        return QByteArray();
    QByteArray note(kNoteLimit, '\0');
    qint64 done = 0;
    while (done < note.size()) {
        const ssize_t n = ::pread(fd, note.data() + done, static_cast<size_t>(note.size() - done), done);
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    note.truncate(done);
    return note;
}

qint64 OwnerLock::processId()
{
    return static_cast<qint64>(::getpid());
}

bool OwnerLock::processRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

#endif

} // namespace canteen
