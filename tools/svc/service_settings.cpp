/*
 * Starts from the defaults of ServiceSettings and replaces those for which the site's Config.ini
 * holds a usable value. An unusable one is reported in the problem list and reading goes on, so a
 * single run names them all. Where the file is not found or does not load, the defaults stand and
 * no problem is reported.
 */
#include "tools/svc/service_settings.h"

#include <QDir>

#include "platform/text/filenames.h"
#include "platform/text/inifile.h"

namespace canteen::svc {

namespace {

const QString kSection = QStringLiteral("Service");

QString problem(const QString& key, const QString& value, const QString& wanted)
{
    return QStringLiteral("Config.ini: [%1] %2 is \"%3\", not %4").arg(kSection, key, value, wanted);
}

// A whole number from `low` to `high`, or the problem in *problems.
void readNumber(const text::IniFile& ini, const QString& key, int low, int high, int& target, QStringList* problems)
{
    bool exists = false;
    const QString value = ini.value(kSection, key, &exists).trimmed();
    // A blank number means the default, without a problem; a blank BackupTime, by contrast, turns
    // the backup off.
    if (!exists || value.isEmpty())
        return;
    bool ok = false;
    const int n = value.toInt(&ok);
    if (ok && n >= low && n <= high)
        target = n;
    else if (problems)
        *problems << problem(key, value, QStringLiteral("a whole number from %1 to %2").arg(low).arg(high));
}

} // namespace

ServiceSettings ReadServiceSettings(const QString& siteFolder, QStringList* problems)
{
    ServiceSettings s;
    QString folder = QStringLiteral("backup");
    text::IniFile ini;
    const QString path = text::findPathNoCase(siteFolder, QStringLiteral("Config.ini"));
    if (!path.isEmpty() && ini.load(path)) {
        readNumber(ini, QStringLiteral("GatherSeconds"), 1, 24 * 3600, s.gatherSeconds, problems);
        readNumber(ini, QStringLiteral("BackupKeep"), 1, 3650, s.backupKeep, problems);
        bool exists = false;
        const QString time = ini.value(kSection, QStringLiteral("BackupTime"), &exists).trimmed();
        if (exists && time.isEmpty()) {
            s.dailyBackup = false;
        } else if (exists) {
            // "H" takes the hour with or without a leading zero, so both 2:00 and 02:00 are read;
            // 24:00 is not valid and is reported.
            const QTime t = QTime::fromString(time, QStringLiteral("H:mm"));
            if (t.isValid())
                s.backupTime = t;
            else if (problems)
                *problems << problem(QStringLiteral("BackupTime"), time, QStringLiteral("a time HH:mm (empty: no backup)"));
        }
        const QString named = ini.value(kSection, QStringLiteral("BackupFolder"), &exists).trimmed();
        if (exists && !named.isEmpty())
            folder = QDir::fromNativeSeparators(named);
    }
    // An absolute BackupFolder is kept as it is, a relative one is placed under the site.
    // cleanPath drops a trailing slash, so "backup" and "backup/" both end with exactly one.
    s.backupFolder = QDir::cleanPath(QDir(siteFolder).absoluteFilePath(folder)) + QLatin1Char('/');
    return s;
}

} // namespace canteen::svc
