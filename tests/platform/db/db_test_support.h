#pragma once
// Helpers shared by the database tests.
#include <QString>
#include <ostream>

#include "platform/db/dataset.h"

// Readable QString in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline canteen::db::Field makeField(const char* name, canteen::db::FieldType type, int size = 0, int precision = 0, int scale = 0)
{
    canteen::db::Field f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    f.size = size;
    f.precision = precision;
    f.scale = scale;
    return f;
}

// The driver manager's answer when an ODBC driver is not registered (or its
// library is missing): the ODBC tests skip then.
inline bool odbcDriverMissing(const QString& message)
{
    return message.contains(QLatin1String("Data source name not found"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("Can't open lib"), Qt::CaseInsensitive);
}
