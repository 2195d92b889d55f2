#pragma once

#include <QDir>
#include <QString>
#include <memory>

#include "common/entry.h"
#include "domain/site/config.h"
#include "platform/core/host_environment.h"
#include "platform/db/connection.h"

// The start the TillLedger renderers share: a site folder as the host's
// folder with its settings read as the plug-in entry reads them, its
// database open, and the company and operator a logged-in session has.

namespace canteen::testsupport {

inline std::unique_ptr<db::Connection> openScreensSite(const char* folderArgument)
{
    const QString site = QDir(QString::fromLocal8Bit(folderArgument)).absolutePath() + QLatin1Char('/');
    HostEnvironment::setHostFolder(site);
    domain::LoadSettings(true); // the site's database kind
    auto con = db::openConnection(QStringLiteral("sqlite:") + site + QStringLiteral("canteen.db"));
    domain::Module().companyName = common::CompanyName(*con);
    domain::Module().operatorValues.OperatorName = QStringLiteral("系统管理员");
    return con;
}

} // namespace canteen::testsupport
