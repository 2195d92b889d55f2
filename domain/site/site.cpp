/*
 * Resolves a site folder to the connection text and file of its database. The constructor fixes
 * the folder as an absolute path with a trailing slash, and the other methods rely on that when
 * they append names to it. The connection text is worked out anew at each call, so a changed
 * Config.ini counts from the next call on.
 */
#include "domain/site/site.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <stdexcept>

#include "platform/core/host_environment.h"
#include "platform/text/inifile.h"

namespace canteen::domain {

namespace {

const QLatin1String kSqlitePrefix("sqlite:");

} // namespace

Site::Site(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        throw std::runtime_error(QStringLiteral("站点目录不存在: %1").arg(folder).toStdString());
    folder_ = QDir::fromNativeSeparators(info.absoluteFilePath());
    if (!folder_.endsWith(QLatin1Char('/')))
        folder_ += QLatin1Char('/');
}

void Site::makeHostFolder() const
{
    canteen::HostEnvironment::setHostFolder(folder_);
}

QString Site::connectionText() const
{
    QString text;
    canteen::text::IniFile ini;
    if (ini.load(configPath()))
        text = ini.value(QStringLiteral("Database"), QStringLiteral("Connection")).trimmed();
    // A file that does not load and a blank value both end here with the default.
    if (text.isEmpty())
        text = QStringLiteral("sqlite:canteen.db");
    if (text.startsWith(kSqlitePrefix, Qt::CaseInsensitive)) {
        const QString file = text.mid(kSqlitePrefix.size()).trimmed();
        // The prefix is written back in lower case. In the folder /srv/a/, "SQLite: canteen.db"
        // becomes "sqlite:/srv/a/canteen.db".
        return kSqlitePrefix + (QDir::isAbsolutePath(file) ? file : folder_ + file);
    }
    // If the environment variable is not set, the marker is replaced by nothing.
    if (text.contains(QLatin1String("{password}")))
        text.replace(QLatin1String("{password}"),
                     QProcessEnvironment::systemEnvironment().value(QStringLiteral("CANTEEN_DB_PASSWORD")));
    return text;
}

QString Site::databaseFile() const
{
    const QString text = connectionText();
    if (!text.startsWith(kSqlitePrefix, Qt::CaseInsensitive))
        return QString();
    // A relative entry may climb out of the folder, and cleanPath resolves that: /srv/a/../x.db
    // becomes /srv/x.db.
    return QDir::cleanPath(text.mid(kSqlitePrefix.size()));
}

} // namespace canteen::domain
