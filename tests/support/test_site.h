#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "platform/core/host_environment.h"
#include "platform/db/connection.h"
#include "platform/text/inifile.h"

namespace canteen::testsupport {

// A host folder in a temp folder, laid out like an installation: Config.ini
// ([Config] DB_type=1, Language=1, debug=0), the language files of site/,
// and a new embedded database made from schema/. It becomes the process's
// host folder for its lifetime.
class TestSite {
public:
    explicit TestSite(bool withSchema = true);
    ~TestSite();

    QString folder() const { return folder_; } // with a trailing '/'
    QString path(const QString& relative) const { return folder_ + relative; }
    QString configPath() const { return path(QStringLiteral("Config.ini")); }
    QString databasePath() const { return path(QStringLiteral("canteen.db")); }
    db::Connection& db() { return *connection_; }

    void setConfig(const QString& section, const QString& key, const QString& value);
    void removeConfig(const QString& section, const QString& key);

private:
    QTemporaryDir dir_;
    QString folder_;
    std::unique_ptr<db::Connection> connection_;
};

} // namespace canteen::testsupport
