#include "host/site.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include "platform/core/host_environment.h"
#include "platform/text/inifile.h"

namespace canteen::host {

Site::Site(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        throw std::runtime_error(QStringLiteral("站点目录不存在: %1").arg(folder).toStdString());
    folder_ = QDir::fromNativeSeparators(info.absoluteFilePath());
    if (!folder_.endsWith(QLatin1Char('/')))
        folder_ += QLatin1Char('/');
    canteen::HostEnvironment::setHostFolder(folder_);
}

QString Site::connectionText() const
{
    QString text;
    canteen::text::IniFile ini;
    if (ini.load(configPath()))
        text = ini.value(QStringLiteral("Database"), QStringLiteral("Connection")).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("sqlite:canteen.db");
    if (text.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        const QString file = text.mid(7).trimmed();
        return QStringLiteral("sqlite:") + (QDir::isAbsolutePath(file) ? file : folder_ + file);
    }
    if (text.contains(QLatin1String("{password}")))
        text.replace(QLatin1String("{password}"),
                     QProcessEnvironment::systemEnvironment().value(QStringLiteral("CANTEEN_DB_PASSWORD")));
    return text;
}

std::unique_ptr<canteen::db::Connection> Site::connect() const
{
    // A site's database is made with canteen-sql --init, never here.
    return canteen::db::openConnection(connectionText(), false);
}

} // namespace canteen::host
