#pragma once

#include <QString>

#include "platform/db/connection.h"

// The administrator code that guards the destructive operations (canteen
// data initialisation, terminal initialisation, history gathering, the
// maintenance console, blocking the management cards). It lives only as
// salted hashes in the table cyAdminCode of the site's database, one row
// per kind: "default" (the code as shipped, written by the schema) and
// "site" (the site's own code, once set). The site's row wins; without it
// the shipped code is in force.

namespace canteen::domain {

using canteen::db::Connection;

inline constexpr char kAdminCodeDefaultKind[] = "default";
inline constexpr char kAdminCodeSiteKind[] = "site";

// Gives a database without cyAdminCode the table and the shipped default.
// A site code that an older version kept in Config.ini ([Site]
// AdminCodeHash of `configPath`) becomes the site's row, and the key is
// emptied; later edits of that file change nothing. A database that has
// the table is left as it is.
void UpgradeAdminCode(Connection& con, const QString& configPath);
// The same with the host folder's Config.ini.
void UpgradeAdminCode(Connection& con);

// The entered code as it is compared and stored: blanks around it
// removed, small letters taken as capitals.
QString NormalisedAdminCode(const QString& entered);

// True when `entered` is the code in force: the site's own when it set
// one, else the shipped one. An empty entry never matches.
bool AdminCodeMatches(Connection& con, const QString& entered);

// True when the site never set its own code, so the shipped one is in force.
bool AdminCodeIsDefault(Connection& con);

// Why `code` cannot become the administrator code, or empty when it can:
// 6 to 32 single-byte printable characters (after normalising), not the
// shipped code.
QString AdminCodeRefusal(Connection& con, const QString& code);

// Stores the salted hash of `code` (normalised) as the site's own code,
// with who set it and when (Clock). The caller has checked the right to
// do so and AdminCodeRefusal.
void SetAdminCode(Connection& con, const QString& code, const QString& setBy);

} // namespace canteen::domain
