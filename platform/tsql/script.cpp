#include "platform/tsql/script.h"

namespace canteen::tsql {

namespace {

bool isComment(const QString& trimmed)
{
    return trimmed.startsWith(QLatin1String("--"));
}

} // namespace

QString ScriptBatch::body() const
{
    QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype first = 0;
    while (first < lines.size()) {
        const QString t = lines[first].trimmed();
        if (!t.isEmpty() && !isComment(t))
            break;
        ++first;
    }
    // end never passes first, so a batch of nothing but comments gives an empty body.
    qsizetype end = lines.size();
    while (end > first && lines[end - 1].trimmed().isEmpty())
        --end;
    return lines.mid(first, end - first).join(QLatin1Char('\n'));
}

QStringList ScriptBatch::leadingComments() const
{
    QStringList comments;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.isEmpty())
            comments.clear();
        else if (isComment(t))
            comments << t.mid(2).trimmed();
        else
            break;
    }
    return comments;
}

std::vector<ScriptBatch> splitScript(const QString& script)
{
    std::vector<ScriptBatch> out;
    const QStringList lines = script.split(QLatin1Char('\n'));
    QStringList current;
    int start = 1;
    const auto flush = [&](int nextStart) {
        const QString text = current.join(QLatin1Char('\n'));
        if (!text.trimmed().isEmpty())
            out.push_back({text, start});
        current.clear();
        start = nextStart;
    };
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0)
            flush(i + 2);
        else
            current << line;
    }
    flush(static_cast<int>(lines.size()) + 1);
    return out;
}

} // namespace canteen::tsql
