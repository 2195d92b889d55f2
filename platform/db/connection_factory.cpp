// Opens a connection from a connection text ("sqlite:PATH", "odbc:STRING").
#include "platform/db/connection.h"
#include "platform/db/odbc/odbc_connection.h"
#include "platform/db/sqlite/sqlite_connection.h"

namespace canteen::db {

std::unique_ptr<Connection> openConnection(const QString& connectionText, bool createMissing)
{
    const int colon = connectionText.indexOf(QLatin1Char(':'));
    const QString kind = colon > 0 ? connectionText.left(colon).trimmed().toLower() : QString();
    const QString rest = colon > 0 ? connectionText.mid(colon + 1) : QString();
    if (kind == QLatin1String("sqlite")) {
        if (rest.trimmed().isEmpty())
            throw DbError(QStringLiteral("Connection text \"sqlite:\" names no database file"));
        return std::make_unique<SqliteConnection>(rest.trimmed(), createMissing);
    }
    if (kind == QLatin1String("odbc")) {
        if (rest.trimmed().isEmpty())
            throw DbError(QStringLiteral("Connection text \"odbc:\" has no connection string"));
        return std::make_unique<OdbcConnection>(rest);
    }
    // The text may hold a password: name only its kind.
    throw DbError(QStringLiteral("Unknown connection kind \"%1\": expected \"sqlite:PATH\" or \"odbc:CONNECTION-STRING\"")
                      .arg(kind.isEmpty() ? QStringLiteral("(none)") : kind));
}

} // namespace canteen::db
