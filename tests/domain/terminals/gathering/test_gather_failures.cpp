// Every failed gather says why: in the progress dialog's result list (as
// the window shows it) and on the scheduled job's standard error, with an
// exit status a scheduler can tell apart where it must act differently.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "common/wait_dialog.h"
#include "domain/ledger/record_store.h"
#include "domain/terminals/gathering.h"
#include "job_runner.h"
#include "store_fixture.h"

using namespace canteen;
using namespace canteen::domain;
using canteen::storetest::host;
using canteen::storetest::net;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

// The run as the administration window shows it: its progress dialog.
QStringList gatherInDialog(db::Connection& con)
{
    common::TfrmWait dialog;
    common::WaitDialogSink sink(dialog);
    try {
        RunGather(con, sink);
    } catch (const db::DbError&) {
        // an error that ends the run still leaves its lines
    }
    return dialog.lines();
}

struct FailureCase {
    const char* name;
    std::function<void(StoreEnv&)> arrange; // D001 (10002, host 41) is gathered; it fails
    QString reason;                         // the terminal and its reason ("127.0.0.x" in the run's block)
    int exitStatus;
};

class GatherFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GatherFailures, TheReasonIsInTheDialogAndOnTheJobsErrorOutput)
{
    const FailureCase& c = GetParam();
    StoreEnv env;
    env.start({terminal(10002, "RK730", 41)});
    env.sim.fillTerminal(10002, 25, 1);
    c.arrange(env);
    const int held = env.sim.terminal(10002).held.size();
    const QString reason = net(QString(c.reason).replace("PORT", QString::number(env.sim.port(10002))));
    const QString terminal = reason.left(reason.indexOf(QStringLiteral("原因：")));

    // In the dialog right after the terminal's result line.
    const QStringList lines = gatherInDialog(env.db());
    const int at = static_cast<int>(lines.indexOf(reason.mid(terminal.size())));
    ASSERT_GT(at, 0) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[at - 1].startsWith(terminal) && lines[at - 1].endsWith(QStringLiteral("失败！")))
        << lines[at - 1].toStdString();

#ifdef CANTEEN_JOB_PROGRAM
    QStringList out;
    QString err;
    EXPECT_EQ(storetest::runJob(env.site.folder(), {"gather"}, &out, &err), c.exitStatus) << err.toStdString();
    EXPECT_TRUE(err.split('\n').contains(reason)) << err.toStdString();
#endif
    EXPECT_EQ(env.sim.terminal(10002).held.size(), held); // nothing was released
}

QString tooMany()
{
    return QStringLiteral("D001[127.0.0.41]原因：设备报告65536条记录，超过一次采集的上限65535条，记录留在设备中");
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, GatherFailures,
    ::testing::Values(
        FailureCase{"RefusedLink",
                    [](StoreEnv& e) {
                        e.sim.injectFault(10002, {sim::FaultKind::RefuseLink, {}, 0, sim::GarbageKind::BadDate, -1});
                    },
                    "D001[127.0.0.41]原因：terminal at 127.0.0.41:PORT refused the link", 1},
        FailureCase{"NobodyListens", [](StoreEnv& e) { e.db().execute("update cyDevice set Port = 9 where JH = 10002"); },
                    "D001[127.0.0.41]原因：connect 127.0.0.41:9: Connection refused", 1},
        FailureCase{"OffLoopback", [](StoreEnv& e) { e.db().execute("update cyDevice set IP = '10.1.2.3' where JH = 10002"); },
                    "D001[10.1.2.3]原因：address 10.1.2.3 is not a loopback address", 1},
        FailureCase{"MoreRecordsThanAGatherTakes",
                    [](StoreEnv& e) {
                        // Beyond what a terminal's memory holds (a fill never goes there).
                        const QString r = e.sim.makeRecord(10002, 10001, 1, 5000, 300, e.clock.now());
                        for (int i = e.sim.terminal(10002).held.size(); i < 65536; ++i)
                            e.sim.addRecord(10002, r);
                    },
                    tooMany(), 6},
        FailureCase{"ShortDelivery",
                    [](StoreEnv& e) {
                        e.sim.injectFault(10002, {sim::FaultKind::ShortDelivery, {}, 3, sim::GarbageKind::BadDate, -1});
                    },
                    "D001[127.0.0.41]原因：设备交出22条记录，与其记录数25条不符，记录留在设备中", 1},
        FailureCase{
            "TransferCut",
            [](StoreEnv& e) {
                e.sim.injectFault(10002, {sim::FaultKind::DropLink, "GatherDevRecords", 10, sim::GarbageKind::BadDate, -1});
            },
            "D001[127.0.0.41]原因：接收记录失败：设备拒绝或连接中断", 1},
        FailureCase{"CountRefused",
                    [](StoreEnv& e) {
                        e.sim.injectFault(
                            10002, {sim::FaultKind::RefuseOperation, "GetDevRecordCount", 0, sim::GarbageKind::BadDate, -1});
                    },
                    "D001[127.0.0.41]原因：读取设备记录数失败", 1}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The database refuses the records as a full disk does: the terminal's
// line says so, nothing is released, and the run stops there (no other
// terminal could be stored either).
TEST(GatherOnAFullDatabase, TheRunSaysSoAndStops)
{
    StoreEnv env;
    env.start({terminal(10002, "RK730", 43), terminal(10003, "RK730", 44)});
    env.sim.fillTerminal(10002, 25, 1);
    env.sim.fillTerminal(10003, 15, 2);
    // The server's words for a full database.
    struct FullConnection : storetest::FaultyConnection {
        using FaultyConnection::FaultyConnection;
        std::int64_t execute(const QString& sql, const db::Params& params = {}) override
        {
            if (sql.startsWith("Insert Into [cy_"))
                throw db::DbError(QStringLiteral("database or disk is full"), sql);
            return FaultyConnection::execute(sql, params);
        }
    } con(env.db());
    const QStringList lines = gatherInDialog(con);
    EXPECT_TRUE(lines.contains(net("D001[127.0.0.43]采集失败！"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("原因：数据库空间已满，记录留在设备中：database or disk is full"));
    EXPECT_TRUE(lines.contains("数据库空间已满，采集中止，其余设备未采集"));
    EXPECT_EQ(lines.filter("D002").size(), 0); // not contacted
    EXPECT_EQ(env.sim.terminal(10002).held.size(), 25);
    EXPECT_EQ(env.sim.terminal(10003).held.size(), 15);
    EXPECT_FALSE(env.sim.terminal(10003).operations.contains("OpenComm"));
}

#ifdef CANTEEN_JOB_PROGRAM
// A site on a really full disk: a small file system of its own, nearly
// filled. Needs the right to mount one (the suite runs as root on the
// build machine); elsewhere the test says why it did not run.
class SmallDisk {
public:
    SmallDisk()
    {
        if (!dir_.isValid())
            return;
        // room for the site's driver libraries (larger in a sanitizer build) and 24 MB more
        const qint64 size = driverBytes() + (24 << 20);
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1,mode=0700").arg(size), "tmpfs", dir_.path()});
        mounted_ = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        why_ = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
    }
    ~SmallDisk()
    {
        if (mounted_) {
            QProcess umount;
            umount.start("umount", {"-l", dir_.path()});
            umount.waitForFinished(10000);
        }
    }
    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    QString path() const { return dir_.path(); }
    // Fills the disk up to `leave` bytes with a ballast file.
    bool fill(qint64 leave)
    {
        QFile ballast(path() + "/ballast");
        if (!ballast.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray block(4096, 'x');
        QProcess df;
        auto freeBytes = [&] {
            df.start("df", {"-B1", "--output=avail", path()});
            df.waitForFinished();
            return QString::fromLatin1(df.readAllStandardOutput()).split('\n').value(1).trimmed().toLongLong();
        };
        qint64 free = freeBytes();
        while (free > leave) {
            const qint64 n = std::min<qint64>(free - leave, 1 << 20);
            for (qint64 done = 0; done < n; done += block.size())
                if (ballast.write(block) != block.size())
                    return true; // already full
            ballast.flush();
            free = freeBytes();
        }
        return true;
    }
    void emptyBallast() { QFile::remove(path() + "/ballast"); }

private:
    static qint64 driverBytes()
    {
        QTemporaryDir cy;
        qint64 bytes = 0;
        if (sim::installDrivers(cy.path()))
            for (const QFileInfo& f : QDir(cy.path()).entryInfoList(QDir::Files))
                bytes += f.size();
        return bytes;
    }

    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

TEST(GatherOnAFullDisk, TheJobSaysWhyStopsWithItsOwnStatusAndLosesNothing)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here: " << disk.why().toStdString();
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(disk.path()));
    auto env = std::make_unique<StoreEnv>(); // the site on the small disk
    qputenv("TMPDIR", previousTemp);
    ASSERT_TRUE(env->site.folder().startsWith(disk.path()));
    env->start({terminal(10002, "RK730", 45)});
    env->sim.fillTerminal(10002, 4000, 1);
    const int held = env->sim.terminal(10002).held.size();
    int readable = 0; // what cyBillRecord is to hold: unreadable records are only logged
    for (const auto& r : env->sim.terminal(10002).held)
        readable += r.text.mid(13, 2) != QLatin1String("99");
    ASSERT_TRUE(disk.fill(96 * 1024));

    QStringList out;
    QString err;
    EXPECT_EQ(storetest::runJob(env->site.folder(), {"gather"}, &out, &err), 5) << err.toStdString();
    EXPECT_TRUE(err.contains("database or disk is full")) << err.toStdString();
    EXPECT_EQ(env->sim.terminal(10002).held.size(), held);

    // The window on the same full disk: its result list says so.
    const QStringList lines = gatherInDialog(env->db());
    EXPECT_FALSE(lines.filter("数据库空间已满").isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(env->sim.terminal(10002).held.size(), held);

    // Space again: the next run stores every record once.
    disk.emptyBallast();
    EXPECT_EQ(storetest::runJob(env->site.folder(), {"gather"}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(env->sim.terminal(10002).held.isEmpty());
    EXPECT_EQ(env->scalar("select count(*) from cyBillRecord"), readable);
    env.reset();
}
#endif

} // namespace
