#include "tools/svc/daily_backup.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

#include "platform/db/error.h"
#include "platform/db/sqlite/sqlite_connection.h"

namespace canteen::svc {

namespace {

const QString kPrefix = QStringLiteral("canteen-");
const QString kSuffix = QStringLiteral(".db");

// "canteen-20270104-020000.db": the names the service makes, and only them.
bool isBackupName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^canteen-\\d{8}-\\d{6}\\.db$"));
    return pattern.match(name).hasMatch();
}

} // namespace

DailyBackup::DailyBackup(const ServiceSettings& settings) : settings_(settings) {}

QStringList DailyBackup::backups() const
{
    QStringList names;
    for (const QString& name : QDir(settings_.backupFolder).entryList(QDir::Files, QDir::Name))
        if (isBackupName(name))
            names << name;
    return names; // the time in the name sorts them
}

bool DailyBackup::due(const QDateTime& now) const
{
    if (!settings_.dailyBackup || now.time() < settings_.backupTime)
        return false;
    const QString today = kPrefix + now.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-');
    for (const QString& name : backups())
        if (name.startsWith(today))
            return false;
    return true;
}

QString DailyBackup::make(db::Connection& con, const QDateTime& now)
{
    auto* sqlite = dynamic_cast<db::SqliteConnection*>(&con);
    if (!sqlite)
        throw std::runtime_error("the daily backup is made only of the embedded database");
    if (!QDir().mkpath(settings_.backupFolder))
        throw std::runtime_error("the backup folder cannot be made: " + settings_.backupFolder.toStdString());
    QDir folder(settings_.backupFolder);
    // What a backup cut off by a crash left behind (the service is the only
    // one that writes here: it runs once per site).
    for (const QString& name :
         folder.entryList({kPrefix + QStringLiteral("*") + kSuffix + QStringLiteral(".part*")}, QDir::Files))
        folder.remove(name);
    const QString file = folder.absoluteFilePath(kPrefix + now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + kSuffix);
    sqlite->backupTo(file);
    QStringList names = backups();
    while (names.size() > settings_.backupKeep)
        folder.remove(names.takeFirst());
    return file;
}

} // namespace canteen::svc
