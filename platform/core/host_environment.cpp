#include "platform/core/host_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace canteen {

namespace {
QString g_hostFolder;
QString g_tempFolder;

QString withSeparator(QString folder)
{
    folder = QDir::fromNativeSeparators(folder.trimmed());
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
} // namespace

QString HostEnvironment::hostFolder()
{
    if (!g_hostFolder.isEmpty())
        return g_hostFolder;
    return withSeparator(QCoreApplication::applicationDirPath());
}

void HostEnvironment::setHostFolder(const QString& folder)
{
    g_hostFolder = withSeparator(folder);
}

QString HostEnvironment::tempFolder()
{
    if (!g_tempFolder.isEmpty())
        return g_tempFolder;
    // The suite's own folder below the user's runtime folder (when that is
    // the user's own and private), else below the user's cache folder;
    // never the shared temp folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo info(runtime);
    const bool privateRuntime = !runtime.isEmpty() && QDir::isAbsolutePath(runtime) && info.isDir() && !info.isSymLink() &&
                                info.ownerId() == ::geteuid() &&
                                !(info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
    if (privateRuntime)
        return withSeparator(runtime + QStringLiteral("/canteen"));
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return withSeparator(cache + QStringLiteral("/canteen/tmp"));
}

void HostEnvironment::setTempFolder(const QString& folder)
{
    g_tempFolder = withSeparator(folder);
}

} // namespace canteen
