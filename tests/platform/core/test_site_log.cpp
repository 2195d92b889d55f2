// The site's log: what a line holds, which messages it takes, rotation by
// size, and several programs writing at once without losing a line.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/site_log.h"

using namespace canteen;

namespace {

QStringList linesOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The entries of the log and its rotated files, oldest first (continuation
// lines of an entry joined to it).
QStringList allEntries(const QString& site, int keep)
{
    QStringList entries;
    const QString file = SiteLog::fileOf(site);
    for (int n = keep; n >= 0; --n)
        for (const QString& line : linesOf(n ? file + QLatin1Char('.') + QString::number(n) : file))
            if (line.startsWith(QLatin1Char('\t')) && !entries.isEmpty())
                entries.last() += QLatin1Char('\n') + line;
            else
                entries << line;
    return entries;
}

class SiteLogTest : public ::testing::Test {
protected:
    void TearDown() override { SiteLog::uninstall(); }
    QTemporaryDir site;
    FixedClock clock{QDateTime(QDate(2027, 3, 1), QTime(8, 0, 0, 250))};
    ScopedClock scoped{clock};
};

} // namespace

TEST_F(SiteLogTest, LineHoldsTimeProgramLevelCategoryAndMessage)
{
    ASSERT_TRUE(SiteLog::install(site.path(), QStringLiteral("canteen-job")));
    EXPECT_EQ(SiteLog::currentFile(), QDir(site.path()).filePath(QStringLiteral("log/canteen.log")));
    const QString pid = QString::number(QCoreApplication::applicationPid());

    qCInfo(lcJob).noquote() << QStringLiteral("gather started: 10002号机");
    qCDebug(lcTerminal) << "details are off by default";
    clock.advance(1000);
    qCWarning(lcTerminal).noquote() << QStringLiteral("10003号机采集失败\n原因：通信失败");
    qWarning("a warning of Qt's own");
    qInfo("Qt's information stays off the log");
    qCInfo(lcService).noquote() << QStringLiteral("round 1 done");
    SiteLog::uninstall();
    qCInfo(lcJob) << "after uninstall";

    const QStringList lines = linesOf(SiteLog::fileOf(site.path()));
    const QStringList expected = {
        QStringLiteral("2027-03-01 08:00:00.250 canteen-job[%1] info canteen.job: gather started: 10002号机").arg(pid),
        QStringLiteral("2027-03-01 08:00:01.250 canteen-job[%1] warning canteen.terminal: 10003号机采集失败").arg(pid),
        QStringLiteral("\t原因：通信失败"),
        QStringLiteral("2027-03-01 08:00:01.250 canteen-job[%1] warning default: a warning of Qt's own").arg(pid),
        QStringLiteral("2027-03-01 08:00:01.250 canteen-job[%1] info canteen.svc: round 1 done").arg(pid),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(SiteLog::currentFile().isEmpty());
}

TEST_F(SiteLogTest, RotatesBySizeKeepingTheLastFiles)
{
    const SiteLogLimits limits{400, 2};
    ASSERT_TRUE(SiteLog::install(site.path(), QStringLiteral("canteen-svc"), limits));
    for (int k = 0; k < 60; ++k)
        qCInfo(lcService).noquote() << QStringLiteral("round %1").arg(k, 3, 10, QLatin1Char('0'));

    // A file is rotated by the line that takes it to the limit: the current
    // one is below it (or gone, just rotated), the rotated ones reached it
    // by less than a line.
    const QString file = SiteLog::fileOf(site.path());
    const qint64 line = linesOf(file + QStringLiteral(".1")).value(0).toUtf8().size() + 1;
    EXPECT_LT(QFileInfo(file).size(), limits.maxBytes);
    for (const QString& kept : {file + QStringLiteral(".1"), file + QStringLiteral(".2")}) {
        ASSERT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
        EXPECT_GE(QFileInfo(kept).size(), limits.maxBytes) << kept.toStdString();
        EXPECT_LT(QFileInfo(kept).size(), limits.maxBytes + line) << kept.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".3")));
    // The kept files hold the last rounds, in order, without a gap.
    const QStringList entries = allEntries(site.path(), limits.keep);
    ASSERT_GT(entries.size(), 10);
    ASSERT_LT(entries.size(), 60);
    for (int i = 0; i < entries.size(); ++i) {
        const int round = 60 - entries.size() + i;
        EXPECT_TRUE(entries[i].endsWith(QStringLiteral("round %1").arg(round, 3, 10, QLatin1Char('0'))))
            << entries[i].toStdString();
    }
}

// Four programs log to one site at once, rotating as they go: every line
// of every one is in the log's files once, whole.
TEST_F(SiteLogTest, SeveralProgramsLoseNoLine)
{
    const int writers = 4, count = 400, keep = 200;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int w = 0; w < writers; ++w) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(
            QStringLiteral(CANTEEN_BINARY_DIR "/tests/site_log_writer"),
            {site.path(), QString::number(w), QString::number(count), QStringLiteral("6000"), QString::number(keep)});
    }
    for (auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(60000));
        ASSERT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(SiteLog::fileOf(site.path()) + QStringLiteral(".") + QString::number(keep)))
        << "the files kept ran out: lines may have been dropped with the oldest";
    const QRegularExpression shape(
        QStringLiteral("^2027-03-01 08:00:00\\.000 writer\\[\\d+\\] info canteen\\.job: writer (\\d) line (\\d+)$"));
    QSet<QString> seen;
    int malformed = 0;
    for (const QString& entry : allEntries(site.path(), keep)) {
        const auto m = shape.match(entry);
        if (!m.hasMatch()) {
            ++malformed;
            ADD_FAILURE() << "not a whole line: " << entry.toStdString();
            continue;
        }
        EXPECT_FALSE(seen.contains(m.captured(1) + QLatin1Char('/') + m.captured(2))) << entry.toStdString();
        seen.insert(m.captured(1) + QLatin1Char('/') + m.captured(2));
    }
    EXPECT_EQ(malformed, 0);
    EXPECT_EQ(seen.size(), writers * count);
    EXPECT_TRUE(QFileInfo::exists(SiteLog::fileOf(site.path()) + QStringLiteral(".1"))) << "no rotation happened";
}
