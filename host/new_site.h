#pragma once

#include <QString>

namespace canteen::host {

// The files a new site starts from (Language/, Rpt/CY/):
// bin/../share/canteen/site from the program's folder, as the build and an
// installation lay it out.
QString SiteTemplateFolder();
// The driver libraries and address tools a new site gets in its CY/:
// bin/../lib/canteen/CY.
QString SiteDriverFolder();

// The work number of the administrator every new database has.
inline constexpr char kFirstAdministrator[] = "admin";

// Makes a new site in `folder` (created when missing; an existing folder
// must be empty): Config.ini with every key the suite reads, the template's
// language files and report templates, the files of `driverFolder` in CY/,
// and a new embedded database whose administrator gets `adminPassword`
// (kept as a salted hash) and whose terminals get `securityPassword` (the six characters the
// terminal administration window asks for before it opens). Empty on
// success; otherwise the refusal, and nothing of the new site is left.
QString CreateSite(const QString& folder, const QString& templateFolder, const QString& driverFolder,
                   const QString& adminPassword, const QString& securityPassword);

} // namespace canteen::host
