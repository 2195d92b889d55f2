// Terminals of a site: the rows of cyDevice in the site's embedded database.

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>

#include "sim/termsim/termsim.h"

#if CANTEEN_SIM_HAVE_DB
#  include "platform/db/connection.h"
#  include "platform/db/dataset.h"
#  include "platform/db/error.h"
#endif

namespace canteen::sim {

namespace {

// The database file of a site: canteen.db, else the only *.db file.
QString siteDatabase(const QString& siteDir, QString* error)
{
    QDir dir(siteDir);
    if (!dir.exists()) {
        if (error)
            *error = QStringLiteral("no site folder %1").arg(siteDir);
        return QString();
    }
    if (QFileInfo::exists(dir.filePath(QStringLiteral("canteen.db"))))
        return dir.filePath(QStringLiteral("canteen.db"));
    const QStringList dbs = dir.entryList({QStringLiteral("*.db")}, QDir::Files);
    if (dbs.size() == 1)
        return dir.filePath(dbs.first());
    if (error)
        *error = dbs.isEmpty() ? QStringLiteral("no database (canteen.db) in %1").arg(siteDir)
                               : QStringLiteral("several databases in %1, none named canteen.db").arg(siteDir);
    return QString();
}

[[maybe_unused]] bool playable(const QString& ip)
{
    static const QRegularExpression com(QStringLiteral("^COM\\d{1,3}$"), QRegularExpression::CaseInsensitiveOption);
    if (com.match(ip).hasMatch())
        return true;
    QHostAddress a;
    return a.setAddress(ip) && a.protocol() == QAbstractSocket::IPv4Protocol && (a.toIPv4Address() >> 24) == 127;
}

} // namespace

bool readSiteTerminals(const QString& siteDir, QList<TerminalConfig>& out, QString* error, QStringList* skipped)
{
    out.clear();
    const QString path = siteDatabase(siteDir, error);
    if (path.isEmpty())
        return false;
#if CANTEEN_SIM_HAVE_DB
    try {
        auto connection = db::openConnection(QStringLiteral("sqlite:") + path);
        auto rows = connection->query(QStringLiteral("Select JH, xh, IP, Port, DevType From cyDevice Order By JH"));
        for (int r = 0; r < rows->recordCount(); ++r) {
            TerminalConfig c;
            c.jh = static_cast<int>(rows->valueAt(r, 0).toInt());
            c.model = rows->valueAt(r, 1).toString().trimmed();
            c.ip = rows->valueAt(r, 2).toString().trimmed();
            c.port = static_cast<int>(rows->valueAt(r, 3).toInt());
            c.devType = rows->valueAt(r, 4).toString().trimmed();
            if (!playable(c.ip)) {
                if (skipped)
                    skipped->append(QStringLiteral("%1 (%2)").arg(c.jh).arg(c.ip));
                continue;
            }
            out.append(c);
        }
        return true;
    } catch (const db::DbError& e) {
        if (error)
            *error = e.message();
        return false;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
#else
    Q_UNUSED(skipped);
    if (error)
        *error = QStringLiteral("this build has no database access; use --terminals FILE (found %1)").arg(path);
    return false;
#endif
}

bool TermSim::startSite(const QString& siteDir, QString* error)
{
    QList<TerminalConfig> list;
    if (!readSiteTerminals(siteDir, list, error))
        return false;
    return start(list, error);
}

} // namespace canteen::sim
