#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/tsql/script.h"

// The statement corpus: tests/corpus/*.sql, statements as the system sends
// them, separated by lines reading GO, each led by comment lines that
// describe it.

namespace canteen::testsupport {

struct Statement {
    int number = 0;      // 1-based within its file
    QString description; // the comment lines just above it
    QString sql;         // exactly as the system sends it
};

// Splits a corpus file at lines "GO"; the comment lines that lead a batch
// (after its last blank line) describe the statement, and the statements
// after it that carry none.
inline std::vector<Statement> readCorpus(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::vector<Statement> out;
    for (const tsql::ScriptBatch& batch : tsql::splitScript(QString::fromUtf8(f.readAll()))) {
        const QString body = batch.body();
        if (body.isEmpty())
            continue;
        const QStringList description = batch.leadingComments();
        Statement s;
        s.number = static_cast<int>(out.size()) + 1;
        // A statement without comment lines belongs to the group described above it.
        s.description = description.isEmpty() && !out.empty() ? out.back().description : description.join(QLatin1Char(' '));
        s.sql = body;
        out.push_back(s);
    }
    return out;
}

// The statement texts of a corpus file alone.
inline QStringList corpusTexts(const QString& path)
{
    QStringList out;
    for (const Statement& s : readCorpus(path))
        out << s.sql;
    return out;
}

} // namespace canteen::testsupport
