#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "tools/svc/service_settings.h"

namespace canteen::db {
class Connection;
}

namespace canteen::svc {

// The service's daily backup of the embedded database: from the day's
// backup time on, once a day, a file "canteen-yyyyMMdd-HHmmss.db" in the
// backup folder (SQLite's online backup, so the service and others go on
// working meanwhile); then the oldest beyond the number kept are removed.
class DailyBackup {
public:
    explicit DailyBackup(const ServiceSettings& settings);

    // True when the day of `now` has no backup yet and its time has come.
    bool due(const QDateTime& now) const;
    // Makes the backup of `con` (an embedded database) and rotates; the
    // file made. Throws DbError (or std::runtime_error) on failure: nothing
    // is then removed.
    QString make(db::Connection& con, const QDateTime& now);
    // The backups in the folder, oldest first.
    QStringList backups() const;

private:
    ServiceSettings settings_;
};

} // namespace canteen::svc
