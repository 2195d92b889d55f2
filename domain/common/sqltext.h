#pragma once

#include <QString>

namespace canteen::domain {

// A value as an SQL string literal: single quotes, inner quotes doubled.
inline QString QuotedStr(const QString& value)
{
    QString s = value;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// True for a name that can stand as a table or column name in a statement:
// letters (Chinese included), digits, '_' and '#' for temporary tables,
// not starting with a digit. Anything else could change the statement.
bool IsPlainIdentifier(const QString& name);

// Throws DbError naming the value when it is not a plain identifier.
const QString& RequireIdentifier(const QString& name, const char* what = "name");

} // namespace canteen::domain
