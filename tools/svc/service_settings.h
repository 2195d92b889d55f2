#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

namespace canteen::svc {

// The gathering service's settings, section [Service] of the site's
// Config.ini; a missing key stands for its default.
struct ServiceSettings {
    int gatherSeconds = 300; // GatherSeconds: from the start of a round to the start of the next
    bool dailyBackup = true; // BackupTime empty: no backup
    QTime backupTime{2, 0};  // BackupTime, "HH:mm": the day's backup is made from then on
    int backupKeep = 7;      // BackupKeep: the newest backups kept
    QString backupFolder;    // BackupFolder, relative to the site (default "backup"); absolute here, with '/'
};

// Reads the settings of the site in `siteFolder` (ending with '/'). Each
// value that cannot be used is one text in *problems, naming the file,
// section and key; the setting keeps its default.
ServiceSettings ReadServiceSettings(const QString& siteFolder, QStringList* problems);

} // namespace canteen::svc
