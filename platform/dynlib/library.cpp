#include "platform/dynlib/library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace canteen::dynlib {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Why a file or folder cannot be trusted: "" when it belongs to this user
// or the administrator and nobody else may write it.
QString trustProblem(const struct stat& st, const QString& what)
{
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("%1 belongs to another user").arg(what);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 can be written by other users").arg(what);
    return QString();
}

// Libraries checked through a descriptor are loaded by the name
// "/proc/self/fd/N". The loader finds an object it holds again by that name,
// so N must never stand for another file while the loader may still hold an
// object loaded under it (a library that cannot be unloaded stays for good).
// One descriptor per file (device and inode) is therefore kept open, shared
// by every load of that file, and closed only when the loader has let go.
using FileKey = std::pair<dev_t, ino_t>;

struct KeptFile {
    int fd = -1;
    int loads = 0;
};

// Never destroyed: libraries held in static objects are freed at exit, after
// the statics of this file may be gone.
QMutex& keptMutex()
{
    static QMutex* mutex = new QMutex;
    return *mutex;
}

std::map<FileKey, KeptFile>& keptFiles()
{
    static auto* files = new std::map<FileKey, KeptFile>;
    return *files;
}

QString nameOf(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

// The name to load the checked file `fd` by; -1 when no descriptor is left.
int keepFile(int fd, const FileKey& key)
{
    QMutexLocker lock(&keptMutex());
    auto& files = keptFiles();
    auto it = files.find(key);
    if (it == files.end()) {
        const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (kept < 0)
            return -1;
        it = files.emplace(key, KeptFile{kept, 0}).first;
    }
    ++it->second.loads;
    return it->second.fd;
}

void releaseFile(const FileKey& key)
{
    QMutexLocker lock(&keptMutex());
    auto& files = keptFiles();
    auto it = files.find(key);
    if (it == files.end() || --it->second.loads > 0)
        return;
    const QByteArray name = QFile::encodeName(nameOf(it->second.fd));
    if (void* still = ::dlopen(name.constData(), RTLD_LAZY | RTLD_NOLOAD)) {
        ::dlclose(still); // the loader keeps the object: so the name stays its own
        return;
    }
    ::close(it->second.fd);
    files.erase(it);
}

} // namespace

struct Library::Impl {
    QLibrary library;
    QString path;
    mutable QString error;
    bool untrusted = false;
    std::optional<FileKey> kept; // the file loaded through a kept descriptor
};

Library::Library() : d_(std::make_unique<Impl>()) {}

Library::Library(const QString& path) : Library()
{
    load(path);
}

Library::~Library()
{
    if (d_)
        unload();
}

Library::Library(Library&& other) noexcept = default;

Library& Library::operator=(Library&& other) noexcept
{
    if (this != &other) {
        if (d_)
            unload();
        d_ = std::move(other.d_);
    }
    return *this;
}

bool Library::load(const QString& path)
{
    if (!d_)
        d_ = std::make_unique<Impl>();
    unload();
    d_->error.clear();
    d_->untrusted = false;
    d_->path = path;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        d_->error = QStringLiteral("library file not found: %1").arg(path);
        return false;
    }
    if (!info.isFile()) {
        d_->error = QStringLiteral("not a library file: %1").arg(path);
        return false;
    }
    // The absolute path keeps the loader from searching other folders.
    d_->library.setFileName(info.absoluteFilePath());
    if (!d_->library.load()) {
        d_->error = QStringLiteral("cannot load %1: %2").arg(path, d_->library.errorString());
        return false;
    }
    return true;
}

bool Library::loadTrusted(const QString& folder, const QString& name)
{
    if (!d_)
        d_ = std::make_unique<Impl>();
    unload();
    d_->error.clear();
    d_->untrusted = false;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    d_->path = clean + QLatin1Char('/') + name;
    auto refuse = [&](const QString& why) {
        d_->untrusted = true;
        d_->error = why;
        return false;
    };
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return refuse(QStringLiteral("\"%1\" is not a file name").arg(name));
    const int dir = ::open(QFile::encodeName(clean).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        if (errno == ENOENT) {
            d_->error = QStringLiteral("library file not found: %1").arg(d_->path);
            return false;
        }
        return refuse(
            QStringLiteral("the folder \"%1\" cannot be opened (a symlink or not a folder?): %2").arg(clean, systemError()));
    }
    struct stat st {};
    if (::fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(dir);
        return refuse(QStringLiteral("\"%1\" is not a folder").arg(clean));
    }
    if (const QString problem = trustProblem(st, QStringLiteral("the folder \"%1\"").arg(clean)); !problem.isEmpty()) {
        ::close(dir);
        return refuse(problem);
    }
    const int fd = ::openat(dir, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    const int openError = errno;
    ::close(dir);
    if (fd < 0) {
        errno = openError;
        if (openError == ENOENT) {
            d_->error = QStringLiteral("library file not found: %1").arg(d_->path);
            return false;
        }
        if (openError == ELOOP)
            return refuse(QStringLiteral("%1 is a symlink").arg(d_->path));
        return refuse(QStringLiteral("cannot open %1: %2").arg(d_->path, systemError()));
    }
    const QString shown = d_->path;
    const bool loaded = loadDescriptor(fd);
    ::close(fd);
    d_->path = shown;
    return loaded;
}

bool Library::loadDescriptor(int descriptor)
{
    if (!d_)
        d_ = std::make_unique<Impl>();
    unload();
    d_->error.clear();
    d_->untrusted = false;
    d_->path = nameOf(descriptor);
    struct stat st {};
    if (descriptor < 0 || ::fstat(descriptor, &st) != 0) {
        d_->error = QStringLiteral("no open library file");
        return false;
    }
    auto refuse = [&](const QString& why) {
        d_->untrusted = true;
        d_->error = why;
        return false;
    };
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("%1 is not a regular file").arg(d_->path));
    if (const QString problem = trustProblem(st, d_->path); !problem.isEmpty())
        return refuse(problem);
    const FileKey key{st.st_dev, st.st_ino};
    const int kept = keepFile(descriptor, key);
    if (kept < 0) {
        d_->error = QStringLiteral("cannot keep %1 open: %2").arg(d_->path, systemError());
        return false;
    }
    d_->library.setFileName(nameOf(kept));
    if (!d_->library.load()) {
        d_->error = QStringLiteral("cannot load %1: %2").arg(d_->path, d_->library.errorString());
        releaseFile(key);
        return false;
    }
    d_->kept = key;
    return true;
}

bool Library::untrusted() const
{
    return d_ && d_->untrusted;
}

bool Library::isLoaded() const
{
    return d_ && d_->library.isLoaded();
}

QString Library::path() const
{
    return d_ ? d_->path : QString();
}

Library::Function Library::resolve(const char* name) const
{
    if (!isLoaded()) {
        d_->error = QStringLiteral("no library loaded");
        return nullptr;
    }
    QFunctionPointer f = d_->library.resolve(name);
    if (!f)
        d_->error = QStringLiteral("%1 has no export %2").arg(d_->path, QString::fromLatin1(name));
    return reinterpret_cast<Function>(f);
}

bool Library::unload()
{
    if (!d_ || !d_->library.isLoaded())
        return false;
    if (!d_->library.unload()) {
        d_->error = QStringLiteral("cannot free %1: %2").arg(d_->path, d_->library.errorString());
        return false;
    }
    if (d_->kept) {
        releaseFile(*d_->kept);
        d_->kept.reset();
    }
    return true;
}

QString Library::errorText() const
{
    return d_ ? d_->error : QString();
}

} // namespace canteen::dynlib
