#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/tsql/export.h"

namespace canteen::tsql {

// One batch of a script: the lines between two "GO" lines.
struct CANTEEN_TSQL_API ScriptBatch {
    QString text;      // the batch's lines as written, joined by "\n"
    int firstLine = 1; // line of the script the batch starts on
    // The batch without the blank and comment lines that lead it and the
    // blank lines that end it.
    QString body() const;
    // The comment lines just above the body, after the last blank line
    // before it, without their "--".
    QStringList leadingComments() const;
};

// Splits a script at lines that hold only "GO" (any case, blanks around it
// allowed; "\r\n" line ends too). Batches of nothing but blanks are dropped.
CANTEEN_TSQL_API std::vector<ScriptBatch> splitScript(const QString& script);

} // namespace canteen::tsql
