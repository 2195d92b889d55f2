#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

// The statement corpus: tests/corpus/*.sql, statements as the system sends
// them, separated by lines reading GO, each led by comment lines that
// describe it.

namespace canteen::testsupport {

struct Statement {
    int number = 0;       // 1-based within its file
    QString description;  // the comment lines just above it
    QString sql;          // exactly as the system sends it
};

// Splits a corpus file at lines "GO"; the comment lines that lead a batch
// (after its last blank line) describe the statement, and the statements
// after it that carry none.
inline std::vector<Statement> readCorpus(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::vector<Statement> out;
    QStringList batch;
    auto flush = [&] {
        int i = 0;
        QStringList description;
        while (i < batch.size()) {
            const QString t = batch[i].trimmed();
            if (t.isEmpty())
                description.clear();
            else if (t.startsWith(QLatin1String("--")))
                description << t.mid(2).trimmed();
            else
                break;
            ++i;
        }
        QStringList body = batch.mid(i);
        while (!body.isEmpty() && body.last().trimmed().isEmpty())
            body.removeLast();
        if (!body.isEmpty()) {
            Statement s;
            s.number = static_cast<int>(out.size()) + 1;
            // A statement without comment lines belongs to the group described above it.
            s.description = description.isEmpty() && !out.empty() ? out.back().description
                                                                  : description.join(QLatin1Char(' '));
            s.sql = body.join(QLatin1Char('\n'));
            out.push_back(s);
        }
        batch.clear();
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0)
            flush();
        else
            batch << line;
    }
    flush();
    return out;
}

} // namespace canteen::testsupport
