#include "platform/dynlib/library.h"

#include <QFileInfo>
#include <QLibrary>

namespace canteen::dynlib {

struct Library::Impl {
    QLibrary library;
    QString path;
    mutable QString error;
};

Library::Library() : d_(std::make_unique<Impl>()) {}

Library::Library(const QString& path) : Library() { load(path); }

Library::~Library()
{
    if (d_) unload();
}

Library::Library(Library&& other) noexcept = default;

Library& Library::operator=(Library&& other) noexcept
{
    if (this != &other) {
        if (d_) unload();
        d_ = std::move(other.d_);
    }
    return *this;
}

bool Library::load(const QString& path)
{
    if (!d_) d_ = std::make_unique<Impl>();
    unload();
    d_->error.clear();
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

bool Library::isLoaded() const { return d_ && d_->library.isLoaded(); }

QString Library::path() const { return d_ ? d_->path : QString(); }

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
    return true;
}

QString Library::errorText() const { return d_ ? d_->error : QString(); }

} // namespace canteen::dynlib
