#pragma once

#include <QString>
#include <memory>

namespace canteen::db {
class Connection;
}

namespace canteen::domain {

// A site folder: Config.ini, Language/, CY/ (the terminal drivers), Rpt/CY/
// and the database Config.ini names. The host, the jobs and the simulator
// all find a site's database through this class.
class Site {
public:
    // Checks that the folder exists; throws std::runtime_error naming it
    // otherwise.
    explicit Site(const QString& folder);

    const QString& folder() const { return folder_; } // with a trailing '/'
    QString configPath() const { return folder_ + QStringLiteral("Config.ini"); }
    QString driverFolder() const { return folder_ + QStringLiteral("CY/"); }

    // Makes this folder the host folder of the process (where the plug-ins
    // find Config.ini, Language/ and CY/).
    void makeHostFolder() const;

    // The connection text from Config.ini, [Database] Connection:
    //   "sqlite:FILE" (relative to the site; the default "sqlite:canteen.db")
    //   "odbc:CONNECTION STRING" — a "{password}" in it is replaced by the
    //   environment variable CANTEEN_DB_PASSWORD, so no password need be
    //   stored in the file.
    // The text may hold a password: never show or log it.
    QString connectionText() const;
    // The embedded database file the connection text names, absolute; empty
    // for a connection other than "sqlite:".
    QString databaseFile() const;

    // Opens the site's database; a missing embedded file is an error (a
    // site's database is made with canteen-sql --init, never here). Defined
    // in site_connect.cpp, so that the lookup alone links without the
    // database library.
    std::unique_ptr<canteen::db::Connection> connect() const;

private:
    QString folder_;
};

} // namespace canteen::domain
