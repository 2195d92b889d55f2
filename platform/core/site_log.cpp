#include "platform/core/site_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QRecursiveMutex>
#include <cstdio>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/platform_noise.h"

namespace canteen {

Q_LOGGING_CATEGORY(lcJob, "canteen.job", QtInfoMsg)
Q_LOGGING_CATEGORY(lcService, "canteen.svc", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTerminal, "canteen.terminal", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHost, "canteen.host", QtInfoMsg)

namespace {

struct State {
    QRecursiveMutex mutex;
    QString file;
    QString program;
    SiteLogLimits limits;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

State& state()
{
    static State s;
    return s;
}

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "info";
}

bool isOurs(const QMessageLogContext& context)
{
    return context.category && std::strncmp(context.category, "canteen.", 8) == 0;
}

// canteen.log → canteen.log.1 → … → canteen.log.<keep>, the oldest dropped;
// under a lock file so that two programs do not rotate at once, and only
// when the file is still over the limit (another program may just have
// rotated it).
void rotate(const State& s)
{
    QLockFile lock(s.file + QStringLiteral(".lock"));
    if (!lock.tryLock(2000))
        return;
    if (QFileInfo(s.file).size() < s.limits.maxBytes)
        return;
    const auto numbered = [&](int n) { return s.file + QLatin1Char('.') + QString::number(n); };
    QFile::remove(numbered(s.limits.keep));
    for (int n = s.limits.keep - 1; n >= 1; --n)
        if (QFileInfo::exists(numbered(n)))
            QFile::rename(numbered(n), numbered(n + 1));
    if (s.limits.keep > 0)
        QFile::rename(s.file, numbered(1));
    else
        QFile::remove(s.file);
}

// Appends one line; false when the file cannot be written.
bool append(const State& s, const QByteArray& line)
{
    QFile f(s.file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = f.write(line) == line.size() && f.flush();
    const qint64 size = f.size();
    f.close();
    if (written && size >= s.limits.maxBytes)
        rotate(s);
    return written;
}

QByteArray formatLine(const State& s, QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QString text = message;
    text.replace(QLatin1Char('\n'), QStringLiteral("\n\t")); // every entry starts with its time
    return (Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + s.program + QLatin1Char('[') +
            QString::number(QCoreApplication::applicationPid()) + QStringLiteral("] ") + QLatin1String(levelName(type)) +
            QLatin1Char(' ') + QLatin1String(context.category ? context.category : "default") + QStringLiteral(": ") + text +
            QLatin1Char('\n'))
        .toUtf8();
}

// True while this thread writes a line: a message raised meanwhile (by the
// file functions) goes on to the previous handler only.
thread_local bool writing = false;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    State& s = state();
    const bool ours = isOurs(context);
    QtMessageHandler previous = nullptr;
    bool written = false;
    {
        QMutexLocker locker(&s.mutex);
        previous = s.previous;
        const bool wanted = ours || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
        if (s.installed && wanted && !writing && !IsPlatformNoise(message)) {
            writing = true;
            written = append(s, formatLine(s, type, context, message));
            writing = false;
        }
    }
    // Qt's own messages go on where they went; the suite's when the file failed.
    if (ours && written && type != QtFatalMsg)
        return;
    if (previous)
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

QString SiteLog::fileOf(const QString& siteFolder)
{
    return QDir(siteFolder).filePath(QStringLiteral("log/canteen.log"));
}

bool SiteLog::install(const QString& siteFolder, const QString& program, SiteLogLimits limits)
{
    const QString file = fileOf(siteFolder);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    State& s = state();
    QMutexLocker locker(&s.mutex);
    s.file = QFileInfo(file).absoluteFilePath();
    s.program = program;
    s.limits = limits;
    if (!s.installed) {
        QtMessageHandler previous = qInstallMessageHandler(handler);
        s.previous = previous == handler ? nullptr : previous;
        s.installed = true;
    }
    return true;
}

void SiteLog::uninstall()
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    if (!s.installed)
        return;
    qInstallMessageHandler(s.previous);
    s.previous = nullptr;
    s.installed = false;
    s.file.clear();
}

SiteLogTee::SiteLogTee(std::FILE* stream, Category category, bool warnings)
    : stream_(stream), category_(category), warnings_(warnings)
{
    open(QIODevice::WriteOnly);
}

qint64 SiteLogTee::writeData(const char* data, qint64 size)
{
    std::fwrite(data, 1, static_cast<size_t>(size), stream_);
    std::fflush(stream_);
    if (SiteLog::currentFile().isEmpty())
        return size;
    pending_.append(data, size);
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0; pending_.remove(0, end + 1)) {
        const QString line = QString::fromUtf8(pending_.constData(), end);
        if (warnings_)
            qCWarning(category_).noquote() << line;
        else
            qCInfo(category_).noquote() << line;
    }
    return size;
}

QString SiteLog::currentFile()
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    return s.installed ? s.file : QString();
}

} // namespace canteen
