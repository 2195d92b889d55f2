#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "platform/db/connection.h"
#include "schema/schema.h"

namespace canteen::testsupport {

// Runs a T-SQL script file (batches separated by GO lines) on a connection.
inline void runScriptFile(db::Connection& connection, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("cannot read ") + path);
    for (const QString& batch : schema::splitBatches(QString::fromUtf8(f.readAll())))
        connection.execute(batch);
}

} // namespace canteen::testsupport
