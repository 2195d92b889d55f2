#pragma once

#include <QString>
#include <memory>

#include "platform/db/connection.h"

namespace canteen::host {

// A host folder: Config.ini, Language/, CY/, Rpt/CY/ and the embedded
// database, or an ODBC connection given by the site's setting.
class Site {
public:
    // Checks the folder and makes it the host folder of the process.
    explicit Site(const QString& folder);

    const QString& folder() const { return folder_; }   // with a trailing '/'
    QString configPath() const { return folder_ + QStringLiteral("Config.ini"); }

    // The connection text from Config.ini, [Database] Connection:
    //   "sqlite:FILE" (relative to the site; the default "sqlite:canteen.db")
    //   "odbc:CONNECTION STRING" — a "{password}" in it is replaced by the
    //   environment variable CANTEEN_DB_PASSWORD, so no password need be
    //   stored in the file.
    QString connectionText() const;
    std::unique_ptr<canteen::db::Connection> connect() const;

private:
    QString folder_;
};

} // namespace canteen::host
