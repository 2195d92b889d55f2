// site_log_writer SITE ID COUNT MAXBYTES KEEP: writes COUNT lines
// "writer ID line K" to SITE's log with the given rotation limits, as one
// of several programs logging to one site at once.
#include <QCoreApplication>
#include <QDateTime>

#include "platform/core/clock.h"
#include "platform/core/site_log.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6)
        return 2;
    canteen::FixedClock clock(QDateTime(QDate(2027, 3, 1), QTime(8, 0)));
    canteen::ScopedClock scoped(clock);
    if (!canteen::SiteLog::install(a[1], QStringLiteral("writer"), {a[4].toLongLong(), a[5].toInt()}))
        return 1;
    const int count = a[3].toInt();
    for (int k = 0; k < count; ++k)
        qCInfo(canteen::lcJob).noquote() << QStringLiteral("writer %1 line %2").arg(a[2]).arg(k);
    return 0;
}
