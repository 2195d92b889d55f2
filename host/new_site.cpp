#include "host/new_site.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "domain/site/canteen_settings.h"
#include "domain/site/site_config.h"
#include "host/passwords.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "schema/schema.h"

namespace canteen::host {

namespace {

// Copies the template's files below `from` into `to`, folders included.
QString copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return QStringLiteral("cannot create the folder %1").arg(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            return QStringLiteral("cannot copy %1 to %2").arg(source, target);
        // Driver libraries and tools keep their execute bits; everything is the site's to change.
        QFile::setPermissions(target, QFile::permissions(source) | QFileDevice::WriteOwner);
    }
    return QString();
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
    return QString();
}

QString makeDatabase(const QString& file, const QString& adminPassword, const QString& securityPassword)
{
    try {
        auto con = canteen::db::openConnection(QStringLiteral("sqlite:") + file, true);
        canteen::schema::createDatabase(*con);
        // The first administrator may allow other operators' passwords and
        // the administrator code (role kind 3).
        con->execute(QStringLiteral("Update sys_js set sys_jslx = 3 Where sys_jsbh in "
                                    "(select jsbh from empinfo where gonghao = ?)"),
                     {QString::fromLatin1(kFirstAdministrator)});
        PasswordStore store(*con);
        store.ensureTable();
        store.setPassword(QString::fromLatin1(kFirstAdministrator), adminPassword);
        if (!canteen::domain::StoreSecurityPassword(*con, securityPassword))
            return QStringLiteral("the security password could not be stored");
        con->makeDurable();
    } catch (const canteen::db::DbError& e) {
        return QStringLiteral("the database could not be made: %1").arg(e.message());
    }
    return QString();
}

} // namespace

namespace {

QString besideProgram(const char* relative)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(relative)) +
           QLatin1Char('/');
}

} // namespace

QString SiteTemplateFolder()
{
    return besideProgram(CANTEEN_BIN_TO_SITE);
}

QString SiteDriverFolder()
{
    return besideProgram(CANTEEN_BIN_TO_DRIVERS);
}

QString CreateSite(const QString& folderText, const QString& templateFolder, const QString& driverFolder,
                   const QString& adminPassword, const QString& securityPassword)
{
    if (adminPassword.isEmpty())
        return QStringLiteral("empty administrator password");
    if (canteen::domain::CheckSecurityPassword(securityPassword, securityPassword) == canteen::domain::PasswordVerdict::Refused)
        return QStringLiteral("security password refused: 密码无效或为弱密码，请重新输入6位密码!");

    QString from = QDir::fromNativeSeparators(templateFolder);
    if (!from.endsWith(QLatin1Char('/')))
        from += QLatin1Char('/');
    for (const char* part : {"Language/Chinese.ini", "Rpt/CY"})
        if (!QFileInfo::exists(from + QLatin1String(part)))
            return QStringLiteral("the site template %1 has no %2").arg(from, QLatin1String(part));
    QString drivers = QDir::fromNativeSeparators(driverFolder);
    if (!drivers.endsWith(QLatin1Char('/')))
        drivers += QLatin1Char('/');
    if (QDir(drivers).isEmpty(QDir::Files))
        return QStringLiteral("the driver folder %1 is missing or empty").arg(drivers);

    const QFileInfo info(folderText);
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1 is a file, not a folder").arg(folderText);
    const bool existed = info.exists();
    if (existed && !QDir(folderText).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        return QStringLiteral("%1 is not empty: a new site needs a new or empty folder").arg(folderText);
    if (!QDir().mkpath(folderText))
        return QStringLiteral("cannot create the folder %1").arg(folderText);
    QString folder = QDir::fromNativeSeparators(QFileInfo(folderText).absoluteFilePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    QString refusal = copyTree(from, folder);
    if (refusal.isEmpty())
        refusal = copyTree(drivers, folder + QStringLiteral("CY/"));
    if (refusal.isEmpty())
        refusal = writeFile(folder + QStringLiteral("Config.ini"), canteen::domain::NewSiteConfigBytes());
    if (refusal.isEmpty())
        refusal = makeDatabase(folder + QStringLiteral("canteen.db"), adminPassword, securityPassword);
    if (refusal.isEmpty()) {
        const QStringList problems = canteen::domain::SiteConfigProblems(folder);
        if (!problems.isEmpty())
            refusal = problems.join(QLatin1Char('\n'));
    }
    if (!refusal.isEmpty()) {
        // The folder was new or empty: what is in it now is ours.
        QDir dir(folder);
        if (existed) {
            for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                e.isDir() && !e.isSymLink() ? QDir(e.absoluteFilePath()).removeRecursively()
                                            : QFile::remove(e.absoluteFilePath());
        } else {
            dir.removeRecursively();
        }
    }
    return refusal;
}

} // namespace canteen::host
