#include "platform/text/filenames.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace canteen::text {

namespace {

bool splitRelative(const QString& relative, QStringList* parts)
{
    QString r = relative;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (r.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(r))
        return false;
    const QStringList all = r.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : all) {
        if (p == QLatin1String("..") || p.contains(QLatin1Char(':')))
            return false;
        if (p != QLatin1String("."))
            parts->append(p);
    }
    return !parts->isEmpty();
}

QString joined(const QString& base, const QString& name)
{
    if (base.isEmpty())
        return name;
    return base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\')) ? base + name : base + QLatin1Char('/') + name;
}

} // namespace

// Walks the parts below `base`; a part without a match ends the walk and,
// unless `requireAll`, the rest is appended as given.
static QString resolve(const QString& base, const QStringList& parts, bool requireAll)
{
    QString current = base;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const QString exact = joined(current, part);
        if (QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QString match;
        for (const QString& n : names) {
            if (n.compare(part, Qt::CaseInsensitive) == 0) {
                match = n;
                break;
            }
        }
        if (match.isEmpty()) {
            if (requireAll)
                return {};
            return joined(current, parts.mid(i).join(QLatin1Char('/')));
        }
        current = joined(current, match);
    }
    return current;
}

QString findPathNoCase(const QString& base, const QString& relative)
{
    QStringList parts;
    if (!splitRelative(relative, &parts))
        return {};
    return resolve(base, parts, true);
}

QString pathNoCase(const QString& base, const QString& relative)
{
    QStringList parts;
    if (!splitRelative(relative, &parts))
        return {};
    return resolve(base, parts, false);
}

} // namespace canteen::text
