#include "platform/core/host_environment.h"

#include <QCoreApplication>
#include <QDir>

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

void HostEnvironment::setHostFolder(const QString& folder) { g_hostFolder = withSeparator(folder); }

QString HostEnvironment::tempFolder()
{
    if (!g_tempFolder.isEmpty())
        return g_tempFolder;
    return withSeparator(QDir::tempPath());
}

void HostEnvironment::setTempFolder(const QString& folder) { g_tempFolder = withSeparator(folder); }

} // namespace canteen
