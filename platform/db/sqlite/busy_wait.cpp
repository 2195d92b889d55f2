#include "platform/db/sqlite/busy_wait.h"

#include "platform/core/clock.h"
#include "platform/text/fill.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

namespace canteen::db {

namespace {

bool processRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString defaultWorkName()
{
    const QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    return name.isEmpty() ? QStringLiteral("another program") : name;
}

} // namespace

BusyWait::BusyWait(sqlite3* db, const QString& databasePath)
{
    if (!databasePath.isEmpty() && databasePath != QLatin1String(":memory:") && !databasePath.startsWith(QLatin1String("file:")))
        notePath_ = databasePath + QStringLiteral("-writer");
    sqlite3_busy_handler(db, &BusyWait::handler, this);
}

BusyWait::~BusyWait()
{
    released();
}

int BusyWait::handler(void* self, int count)
{
    return static_cast<BusyWait*>(self)->wait(count);
}

int BusyWait::wait(int count)
{
    if (count == 0) {
        waited_.start();
        noticed_ = false;
    }
    lastWaitMs_ = waited_.elapsed();
    if (lastWaitMs_ >= limitMs_)
        return 0;
    if (!noticed_ && lastWaitMs_ >= std::min(kNoticeAfterMs, limitMs_ / 2)) {
        noticed_ = true;
        if (notice_) {
            const QString who = holder(true);
            const QString text = QStringLiteral("数据库正被%1使用，等待其完成（最多%2秒）……")
                                     .arg(who.isEmpty() ? QStringLiteral("其他作业") : who)
                                     .arg((limitMs_ + 999) / 1000);
            try {
                notice_(text);
            } catch (...) {
                // A notice that fails must not end the wait.
            }
        }
    }
    sqlite3_sleep(count < 20 ? 5 : 25);
    return 1;
}

void BusyWait::holding()
{
    if (notePath_.isEmpty())
        return;
    const QString name = workName_.isEmpty() ? defaultWorkName() : workName_;
    const QByteArray text = name.toUtf8() + '\n' + QByteArray::number(static_cast<qint64>(::getpid())) + '\n' +
                            Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() + '\n';
    const QString temp = notePath_ + QStringLiteral(".%1").arg(::getpid());
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) {
        f.remove();
        return; // the note only names the work; the transaction goes on without it
    }
    f.close();
    wroteNote_ = std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(notePath_).constData()) == 0;
    if (!wroteNote_)
        QFile::remove(temp);
}

void BusyWait::released()
{
    if (!wroteNote_)
        return;
    wroteNote_ = false;
    QFile::remove(notePath_);
}

QString BusyWait::holder(bool chinese) const
{
    if (notePath_.isEmpty())
        return QString();
    QFile f(notePath_);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = f.read(4096).split('\n');
    if (lines.size() < 3)
        return QString();
    const qint64 pid = lines[1].trimmed().toLongLong();
    if (!processRuns(pid))
        return QString();
    const QString name = QString::fromUtf8(lines[0]).trimmed().left(200);
    const QString since = QString::fromLatin1(lines[2]).trimmed();
    if (chinese)
        return text::fill(QStringLiteral("%1（进程 %2，自 %3 起）"), name, pid, since);
    return text::fill(QStringLiteral("%1 (process %2, since %3)"), name, pid, since);
}

QString BusyWait::lockedDetail() const
{
    const QString who = holder(false);
    const qint64 seconds = (lastWaitMs_ + 500) / 1000;
    if (who.isEmpty())
        return QStringLiteral(": another connection was writing to it; waited %1 s").arg(seconds);
    return text::fill(QStringLiteral(": %1 was writing to it; waited %2 s"), who, seconds);
}

} // namespace canteen::db
