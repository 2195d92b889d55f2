// An office day through the real host on a real X server: a demo site made
// by the project's own tools, its terminals played by the simulator on
// loopback, and the test build of the host (canteen-host-driven) whose
// script logs in and works the three modules with keys and clicks. The
// windows' figures come back in figures.txt; here they are checked against
// each other and against the exported workbook and the printed PDF.
//
// Xvfb is started on a free display (-displayfd) with a cookie of its own;
// only where it cannot start does the host run offscreen, and the output
// says which. The programs run under libfaketime on a fixed day, so the
// demo's history, the terminals' clocks and the windows' "today" agree.
// Screenshots, figures, workbook and PDF: build/tests/end_to_end/shots/.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>
#ifdef __linux__
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#endif

#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "tests/platform/xls/xlrd_reader.h"

namespace {

const QString kBin = QStringLiteral(CANTEEN_BINARY_DIR "/bin/");
const QString kOut = QStringLiteral(CANTEEN_BINARY_DIR "/tests/end_to_end");
const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("e2e-Pass-7");
constexpr int kIssuer = 65021;
// The consumption terminals of the demo site that hold a day's records.
const QList<int> kFilled = {10002, 10003, 10004, 10005, 10006};

// The day the programs live on, the same under the suite's shifted clocks:
// the day's windows need a month with days behind it.
QDateTime baseTime()
{
    return QDateTime(QDate(2026, 11, 18), QTime(10, 0));
}

// Started processes, ended (terminate, then kill) when the test ends.
class Processes {
public:
    ~Processes()
    {
        for (auto it = list_.rbegin(); it != list_.rend(); ++it)
            stop(**it);
    }
    QProcess& add()
    {
        list_.push_back(std::make_unique<QProcess>());
        return *list_.back();
    }
    static void stop(QProcess& p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> list_;
};

// What the windows showed (figures.txt of the driven host): sums in
// hundredths, footers as shown.
class Figures {
public:
    explicit Figures(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values_.insert(line.section(QLatin1Char('\t'), 0, 0),
                           line.section(QLatin1Char('\t'), 1).replace(QLatin1String("\\n"), QLatin1String("\n")));
    }
    QString value(const QString& key) const { return values_.value(key); }
    qint64 number(const QString& key) const
    {
        EXPECT_TRUE(values_.contains(key)) << "no figure " << key.toStdString();
        return values_.value(key).toLongLong();
    }
    // A footer's money or count in hundredths ("1,234.50" and "1234.50" alike).
    qint64 footer(const QString& key) const
    {
        EXPECT_TRUE(values_.contains(key)) << "no footer " << key.toStdString();
        QString t = values_.value(key);
        t.remove(QLatin1Char(','));
        bool ok = false;
        const double v = t.toDouble(&ok);
        EXPECT_TRUE(ok) << key.toStdString() << " = " << t.toStdString();
        return qRound64(v * 100);
    }

private:
    QHash<QString, QString> values_;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_end_to_end";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        QDir(kOut).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(kOut + QStringLiteral("/shots")));
        site_ = kOut + QStringLiteral("/site");
        base_ = baseTime();
        started_.start();
        // The library itself, preloaded into each program: the faketime
        // command would stand between this test and the program, and a
        // program it started outlives it when the test ends it.
        for (const char* dir :
             {"/usr/lib/x86_64-linux-gnu/faketime", "/usr/lib/aarch64-linux-gnu/faketime", "/usr/lib/faketime"}) {
            const QString lib = QString::fromLatin1(dir) + QStringLiteral("/libfaketimeMT.so.1");
            if (QFileInfo::exists(lib)) {
                faketime_ = lib;
                break;
            }
        }
        ASSERT_FALSE(faketime_.isEmpty()) << "libfaketime is missing (./canteen installs it)";
        env_ = QProcessEnvironment::systemEnvironment();
        runtime_ = kOut + QStringLiteral("/runtime");
        QDir().mkpath(runtime_);
        QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
    }

    // `program` on the programs' clock: it starts at the base time plus the
    // time this test has run, and runs on from there.
    void startAt(QProcess& p, const QString& program, const QStringList& args, QProcessEnvironment env)
    {
        const QString stamp = base_.addMSecs(started_.elapsed()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The clock library in place of any faketime a caller preloaded;
        // the caller's faketime settings do not reach the program.
        QStringList preload;
        for (const QString& lib : env.value(QStringLiteral("LD_PRELOAD")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (!lib.contains(QLatin1String("faketime")))
                preload << lib;
        preload << faketime_;
        for (const QString& k : env.keys())
            if (k.startsWith(QLatin1String("FAKETIME")))
                env.remove(k);
        env.insert(QStringLiteral("LD_PRELOAD"), preload.join(QLatin1Char(':')));
        env.insert(QStringLiteral("FAKETIME"), QLatin1Char('@') + stamp);
        p.setProcessEnvironment(env);
        endWithThisTest(p);
        p.start(program, args);
    }

    // A program started here ends when this test's process does, however it
    // ends, and holds none of the files this process has open (a lock the
    // caller holds stays the caller's).
    static void endWithThisTest(QProcess& p)
    {
#ifdef __linux__
        p.setChildProcessModifier([] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            for (int fd = 3; fd < 1024; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        });
#else
        Q_UNUSED(p);
#endif
    }

    // Runs a program to its end; its standard output, or a failure.
    QString run(const QString& program, const QStringList& args, const QByteArray& input = {}, int timeoutMs = 120000)
    {
        QProcess p;
        startAt(p, program, args, env_);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(timeoutMs)) {
            Processes::stop(p);
            ADD_FAILURE() << program.toStdString() << " did not finish";
            return {};
        }
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                                   << p.readAllStandardError().toStdString();
        return out;
    }

    // A fresh demo site, made as the demo script makes it.
    void makeSite()
    {
        QDirIterator it(QStringLiteral(CANTEEN_SOURCE_DIR "/site"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString src = it.next();
            const QString dst = site_ + QLatin1Char('/') + QDir(QStringLiteral(CANTEEN_SOURCE_DIR "/site")).relativeFilePath(src);
            QDir().mkpath(QFileInfo(dst).absolutePath());
            ASSERT_TRUE(QFile::copy(src, dst)) << dst.toStdString();
        }
        QDir().mkpath(site_ + QStringLiteral("/CY"));
        for (const QFileInfo& f : QDir(QStringLiteral(CANTEEN_BINARY_DIR "/sim/CY")).entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::copy(f.absoluteFilePath(), site_ + QStringLiteral("/CY/") + f.fileName()));
        QFile config(site_ + QStringLiteral("/Config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("[Config]\nDB_type=1\nLanguage=1\nSkin_NO=01\ndebug=0\n\n"
                                    "[cy_para]\nFKJ_JH=%1\nTCP=0\nPRINT_TITLE=第一食堂 欢迎光临\n"
                                    "PRINT_END=谢谢惠顾，请妥善保管餐卡\nLastLogID=0\n\n"
                                    "[app_para]\nsbcsdm=2\n\n[Database]\nConnection=sqlite:canteen.db\n")
                         .arg(kIssuer)
                         .toUtf8());
        config.close();
        block_ = run(kBin + QStringLiteral("canteen-termsim"), {QStringLiteral("--pick-block")}).trimmed();
        ASSERT_FALSE(block_.isEmpty());
        env_.insert(QStringLiteral("CANTEEN_LOOPBACK_BLOCK"), block_);
        run(kBin + QStringLiteral("canteen-sql"),
            {QStringLiteral("--db"), site_ + QStringLiteral("/canteen.db"), QStringLiteral("--init"), QStringLiteral("--demo"),
             QStringLiteral("--network"), block_, QStringLiteral("--months"), QStringLiteral("12")});
        run(kBin + QStringLiteral("canteen-host"), {QStringLiteral("--site"), site_, QStringLiteral("--set-password"), kUser},
            (kPassword + QLatin1Char('\n')).toUtf8());
    }

    // The key the site's cards carry: its security password as the card
    // issuer writes it.
    QString cardKey()
    {
        canteen::domain::LoadSiteSettings(site_ + QStringLiteral("/Config.ini"));
        auto con = canteen::db::openConnection(QStringLiteral("sqlite:") + site_ + QStringLiteral("/canteen.db"), false);
        QByteArray key(6, '\0');
        EXPECT_TRUE(canteen::domain::TerminalPasswordBytes(*con, canteen::domain::siteSettings().terminalPasswordMask, key));
        return QString::fromLatin1(key.toHex().toUpper());
    }

    // The simulator for the site's terminals; its control address.
    QString startSimulator(Processes& procs)
    {
        QStringList args{QStringLiteral("--site"), site_, QStringLiteral("--control"), QStringLiteral("0")};
        for (int jh : kFilled)
            args << QStringLiteral("--fill") << QStringLiteral("%1:40:%1").arg(jh);
        QProcess& sim = procs.add();
        sim.setProcessChannelMode(QProcess::MergedChannels);
        startAt(sim, kBin + QStringLiteral("canteen-termsim"), args, env_);
        QString log;
        QElapsedTimer t;
        t.start();
        while (!log.contains(QStringLiteral("\nready")) && t.elapsed() < 30000 && sim.state() != QProcess::NotRunning) {
            sim.waitForReadyRead(1000);
            log += QString::fromUtf8(sim.readAll());
        }
        EXPECT_TRUE(log.contains(QStringLiteral("\nready"))) << log.toStdString();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("control (\\S+)")).match(log);
        return m.hasMatch() ? m.captured(1) : QString();
    }

    // Xvfb on a free display with a cookie of its own; the host's display
    // settings, or empty (with `why`) when it cannot start.
    QProcessEnvironment startX(Processes& procs, QString& why)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString xauth = QStandardPaths::findExecutable(QStringLiteral("xauth"));
        if (xvfb.isEmpty() || xauth.isEmpty()) {
            why = QStringLiteral("Xvfb or xauth is not installed");
            return {};
        }
        QByteArray cookie(16, '\0');
        for (char& c : cookie)
            c = static_cast<char>(QRandomGenerator::system()->bounded(256));
        const QString hex = QString::fromLatin1(cookie.toHex());
        const QString serverAuth = runtime_ + QStringLiteral("/xvfb.auth");
        const QString clientAuth = runtime_ + QStringLiteral("/host.auth");
        for (const QString& file : {serverAuth, clientAuth}) {
            QFile auth(file);
            auth.open(QIODevice::WriteOnly | QIODevice::Truncate);
            auth.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QProcess::execute(xauth, {QStringLiteral("-q"), QStringLiteral("-f"), serverAuth, QStringLiteral("add"),
                                  QStringLiteral(":0"), QStringLiteral("MIT-MAGIC-COOKIE-1"), hex});
        QProcess& x = procs.add();
        // The X server keeps the real time.
        QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
        plain.remove(QStringLiteral("LD_PRELOAD"));
        plain.remove(QStringLiteral("FAKETIME"));
        x.setProcessEnvironment(plain);
        endWithThisTest(x);
        x.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                       QStringLiteral("-auth"), serverAuth});
        QString number;
        QElapsedTimer t;
        t.start();
        while (!number.contains(QLatin1Char('\n')) && t.elapsed() < 15000 && x.state() != QProcess::NotRunning) {
            x.waitForReadyRead(500);
            number += QString::fromLatin1(x.readAllStandardOutput());
        }
        number = number.trimmed();
        if (number.isEmpty()) {
            why = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(x.readAllStandardError()).trimmed();
            Processes::stop(x);
            return {};
        }
        QProcess::execute(xauth, {QStringLiteral("-q"), QStringLiteral("-f"), clientAuth, QStringLiteral("add"),
                                  QStringLiteral(":") + number, QStringLiteral("MIT-MAGIC-COOKIE-1"), hex});
        QProcessEnvironment display;
        display.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + number);
        display.insert(QStringLiteral("XAUTHORITY"), clientAuth);
        display.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return display;
    }

    void checkTermConsole(const Figures& f);
    void checkTxnLedger(const Figures& f);
    void checkExports(const Figures& f);
    void checkBalances(const Figures& f);
    void checkTillLedger(const Figures& f);

    QString site_;
    QString block_;
    QString faketime_; // the preloaded library
    QString runtime_;
    QDateTime base_;
    QElapsedTimer started_;
    QProcessEnvironment env_;
};

// Hundredths as the grids show money: "-1234.50".
QString money(qint64 units)
{
    const QString sign = units < 0 ? QStringLiteral("-") : QString();
    units = std::abs(units);
    return sign + QStringLiteral("%1.%2").arg(units / 100).arg(units % 100, 2, 10, QLatin1Char('0'));
}

TEST_F(EndToEnd, AnOfficeDayThroughTheHost)
{
    Processes procs;
    makeSite();
    ASSERT_FALSE(HasFailure());
    const QString key = cardKey();
    const QString control = startSimulator(procs);
    ASSERT_FALSE(control.isEmpty());

    QString why;
    QProcessEnvironment display = startX(procs, why);
    const bool realX = !display.isEmpty();
    if (realX) {
        std::printf("display: Xvfb %s (a real X server)\n", qPrintable(display.value(QStringLiteral("DISPLAY"))));
    } else {
        std::printf("display: offscreen (%s)\n", qPrintable(why));
        display.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QProcessEnvironment hostEnv = env_;
    for (const QString& k : display.keys())
        hostEnv.insert(k, display.value(k));
    hostEnv.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    hostEnv.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    hostEnv.remove(QStringLiteral("DESKTOP_SESSION"));
    hostEnv.insert(QStringLiteral("CANTEEN_DRIVE_OUT"), kOut + QStringLiteral("/shots"));
    hostEnv.insert(QStringLiteral("CANTEEN_DRIVE_USER"), kUser);
    hostEnv.insert(QStringLiteral("CANTEEN_DRIVE_PASSWORD"), kPassword);
    hostEnv.insert(QStringLiteral("CANTEEN_DRIVE_CONTROL"), control);
    hostEnv.insert(QStringLiteral("CANTEEN_DRIVE_ISSUER"), QString::number(kIssuer));
    hostEnv.insert(QStringLiteral("CANTEEN_DRIVE_CARDKEY"), key);

    QProcess& host = procs.add();
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.setStandardOutputFile(kOut + QStringLiteral("/host.log"));
    startAt(host, kBin + QStringLiteral("canteen-host-driven"), {QStringLiteral("--site"), site_}, hostEnv);
    const bool ended = host.waitForFinished(300000);
    if (!ended)
        Processes::stop(host);
    QFile logFile(kOut + QStringLiteral("/host.log"));
    logFile.open(QIODevice::ReadOnly);
    const QString log = QString::fromUtf8(logFile.readAll());
    std::printf("%s", qPrintable(log));
    std::printf("display used: %s\n", realX ? "Xvfb" : "offscreen");
    std::printf("screenshots and figures: %s/shots\n", qPrintable(kOut));

    const Figures f(kOut + QStringLiteral("/shots/figures.txt"));
    ASSERT_TRUE(ended) << "the host did not end within 300 s";
    ASSERT_EQ(f.value(QStringLiteral("result")), QStringLiteral("done")) << log.toStdString();
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_GT(log.count(QStringLiteral("screenshot: ")), 20);

    checkTermConsole(f);
    checkTxnLedger(f);
    checkExports(f);
    checkBalances(f);
    checkTillLedger(f);
}

// Amount columns of the detail grids, each with a footer of its sum.
const QStringList kDetailSums = {QStringLiteral("je"),   QStringLiteral("ssje"), QStringLiteral("zsje"), QStringLiteral("stje"),
                                 QStringLiteral("zjje"), QStringLiteral("yj"),   QStringLiteral("sxf")};

void EndToEnd::checkTermConsole(const Figures& f)
{
    // The gather took over every record the terminals held.
    const QString gather = f.value(QStringLiteral("console.gather.log"));
    qint64 gathered = 0;
    auto it = QRegularExpression(QStringLiteral("采集成功，记录数：(\\d+)")).globalMatch(gather);
    while (it.hasNext())
        gathered += it.next().captured(1).toLongLong();
    EXPECT_EQ(gathered, 40 * kFilled.size()) << gather.toStdString();
    EXPECT_FALSE(gather.contains(QStringLiteral("失败"))) << gather.toStdString();
    struct Op {
        const char* key;
        const char* success;
    };
    for (const Op& op : {Op{"time", "设置时间成功"}, Op{"blacklist", "同步黑名单成功"}, Op{"params", "同步设备参数成功"}}) {
        const QString log = f.value(QStringLiteral("console.%1.log").arg(QLatin1String(op.key)));
        EXPECT_TRUE(log.contains(QString::fromUtf8(op.success))) << op.key << ": " << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("失败"))) << op.key << ": " << log.toStdString();
    }
}

void EndToEnd::checkTxnLedger(const Figures& f)
{
    const auto grid = [](const char* g) { return QString::fromLatin1(g); };
    // The footers of the detail are the sums of its rows.
    for (const char* g : {"txn.detail.all", "txn.detail.consumption", "txn.refund.after", "txn.detail.after"}) {
        EXPECT_GT(f.number(grid(g) + QStringLiteral(".rows")), 0) << g;
        for (const QString& field : kDetailSums)
            EXPECT_EQ(f.footer(grid(g) + QStringLiteral(".footer.") + field), f.number(grid(g) + QStringLiteral(".sum.") + field))
                << g << " " << field.toStdString();
    }
    // The department summary over every category tells the detail's totals.
    for (const char* field : {"je", "ssje", "zsje", "stje", "zjje"}) {
        const QString name = QString::fromLatin1(field);
        EXPECT_EQ(f.footer(QStringLiteral("txn.summary.1.footer.") + name), f.number(QStringLiteral("txn.summary.1.sum.") + name))
            << field;
        EXPECT_EQ(f.footer(QStringLiteral("txn.summary.1.footer.") + name),
                  f.footer(QStringLiteral("txn.detail.all.footer.") + name))
            << field;
    }
    EXPECT_EQ(f.footer(QStringLiteral("txn.summary.1.footer.cs")) / 100, f.number(QStringLiteral("txn.summary.1.sum.cs")) / 100);
    // The person meal summary: its total row adds up its persons and tells
    // the consumption of the detail.
    EXPECT_EQ(f.number(QStringLiteral("txn.summary.0.last.hzje")), f.number(QStringLiteral("txn.summary.0.sumButLast.hzje")));
    EXPECT_EQ(f.number(QStringLiteral("txn.summary.0.last.hzcs")), f.number(QStringLiteral("txn.summary.0.sumButLast.hzcs")));
    EXPECT_EQ(f.number(QStringLiteral("txn.summary.0.last.hzje")), -f.footer(QStringLiteral("txn.detail.consumption.footer.je")));
    // Meals by period: the person meal and the department meal summaries.
    struct Period {
        const char* amount;
        const char* count;
        const char* title;
    };
    const Period periods[] = {
        {"zcje", "zccs", "早餐"}, {"wcje", "wccs", "午餐"}, {"wanJE", "wanCS", "晚餐"}, {"yxje", "yxcs", "夜宵"}};
    for (const Period& p : periods) {
        const QString title = QString::fromUtf8(p.title);
        EXPECT_EQ(f.number(QStringLiteral("txn.summary.0.sumButLast.") + QLatin1String(p.amount)),
                  f.number(QStringLiteral("txn.summary.4.last.") + title + QStringLiteral("金额")))
            << p.title;
        EXPECT_EQ(f.number(QStringLiteral("txn.summary.0.sumButLast.") + QLatin1String(p.count)),
                  f.number(QStringLiteral("txn.summary.4.last.") + title + QStringLiteral("次数")))
            << p.title;
    }
    // Meals by period: the daily meal summary too; and each one's total is
    // its periods added up, the person meal summary's total.
    const qint64 total = f.number(QStringLiteral("txn.summary.0.last.hzje"));
    qint64 byPeriods = 0;
    for (const Period& p : periods)
        byPeriods += f.number(QStringLiteral("txn.summary.0.sumButLast.") + QLatin1String(p.amount));
    EXPECT_EQ(byPeriods, total) << "person meal summary: periods against the total";
    for (const char* summary : {"txn.summary.3", "txn.summary.4"}) {
        const QString s = grid(summary);
        for (const Period& p : periods) {
            const QString title = QString::fromUtf8(p.title);
            EXPECT_EQ(f.number(s + QStringLiteral(".last.") + title + QStringLiteral("金额")),
                      f.number(QStringLiteral("txn.summary.0.sumButLast.") + QLatin1String(p.amount)))
                << summary << " " << p.title;
            EXPECT_EQ(f.number(s + QStringLiteral(".last.") + title + QStringLiteral("次数")),
                      f.number(QStringLiteral("txn.summary.0.sumButLast.") + QLatin1String(p.count)))
                << summary << " " << p.title;
        }
        EXPECT_EQ(f.number(s + QStringLiteral(".last.日消费额")), total) << summary;
        EXPECT_EQ(f.number(s + QStringLiteral(".last.消费次数")), f.number(QStringLiteral("txn.summary.0.last.hzcs"))) << summary;
        // The total row adds up the days (departments).
        for (const char* column : {"日消费额", "消费次数"})
            EXPECT_EQ(f.number(s + QStringLiteral(".last.") + QString::fromUtf8(column)),
                      f.number(s + QStringLiteral(".sumButLast.") + QString::fromUtf8(column)))
                << summary << " " << column;
    }
    // The daily summary's subsidies are the detail's.
    EXPECT_EQ(f.number(QStringLiteral("txn.summary.3.last.补助金额")), f.number(QStringLiteral("txn.detail.all.type.5.je")));

    // The meal-order summary: each tab counts the same meals taken.
    const qint64 taken = f.footer(QStringLiteral("txn.mealorder.0.footer.sjcs"));
    EXPECT_GT(taken, 0);
    for (const char* tab : {"txn.mealorder.2", "txn.mealorder.3"})
        EXPECT_EQ(f.footer(grid(tab) + QStringLiteral(".footer.sjcs")), taken) << tab;
    // The refund at the card issuer: one more row, the amount back.
    EXPECT_TRUE(f.value(QStringLiteral("refund.info")).contains(QStringLiteral("退款成功")))
        << f.value(QStringLiteral("refund.info")).toStdString();
    const qint64 amount = f.number(QStringLiteral("refund.amount"));
    EXPECT_GT(amount, 0);
    EXPECT_EQ(f.number(QStringLiteral("txn.refund.after.rows")), f.number(QStringLiteral("txn.refund.before.rows")) + 1);
    EXPECT_EQ(f.number(QStringLiteral("txn.refund.after.sum.je")), f.number(QStringLiteral("txn.refund.before.sum.je")) + amount);
    EXPECT_EQ(f.number(QStringLiteral("txn.detail.after.rows")), f.number(QStringLiteral("txn.detail.all.rows")) + 1);
    EXPECT_EQ(f.number(QStringLiteral("txn.detail.after.sum.je")), f.number(QStringLiteral("txn.detail.all.sum.je")) + amount);
}

void EndToEnd::checkExports(const Figures& f)
{
    // The workbook: the grid's rows and its footer row of totals.
    const QJsonObject book = readWorkbook(f.value(QStringLiteral("txn.export.path")), true);
    ASSERT_FALSE(book.isEmpty());
    const QJsonArray rows =
        book.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("rows")).toArray();
    const qint64 gridRows = f.number(QStringLiteral("txn.detail.after.rows"));
    ASSERT_EQ(rows.size(), gridRows + 2) << "title row, the grid's rows, the footer row";
    const QJsonArray head = rows.first().toArray();
    const QJsonArray foot = rows.last().toArray();
    EXPECT_EQ(foot.at(0).toString(), QStringLiteral("合计"));
    const struct {
        const char* title;
        const char* field;
    } columns[] = {{"交易金额", "je"}, {"实收金额", "ssje"}, {"赠送金额", "zsje"}, {"实退金额", "stje"}};
    for (const auto& c : columns) {
        int col = -1;
        for (int i = 0; i < head.size(); ++i)
            if (head.at(i).toString() == QString::fromUtf8(c.title))
                col = i;
        ASSERT_GE(col, 0) << c.title;
        const qint64 footer = f.footer(QStringLiteral("txn.detail.after.footer.") + QLatin1String(c.field));
        EXPECT_EQ(qRound64(foot.at(col).toDouble() * 100), footer) << c.title;
        qint64 sum = 0;
        for (int r = 1; r + 1 < rows.size(); ++r)
            sum += qRound64(rows.at(r).toArray().at(col).toDouble() * 100);
        EXPECT_EQ(sum, footer) << c.title;
    }

    // The PDF: as many pages as the preview, the total on the last one.
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), f.value(QStringLiteral("txn.print.path")), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(120000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    const QString pages = f.value(QStringLiteral("txn.print.pages")).section(QLatin1Char('/'), 1).trimmed();
    EXPECT_TRUE(pdf.contains(QStringLiteral("第 %1 页 共 %1 页").arg(pages))) << "pages: " << pages.toStdString();
    const QString lastPage = pdf.section(QLatin1Char('\f'), -2);
    const QRegularExpressionMatch total = QRegularExpression(QStringLiteral("合计\\s+(-?[\\d.]+)")).match(lastPage);
    ASSERT_TRUE(total.hasMatch()) << lastPage.right(600).toStdString();
    EXPECT_EQ(total.captured(1), f.value(QStringLiteral("txn.detail.after.footer.je")));
}

// The person balance summary: its total row balances, and each card closes
// on its balance in cyCard (the refunded card by the refund more, as the
// summary was taken before it).
void EndToEnd::checkBalances(const Figures& f)
{
    const auto last = [&](const char* field) { return f.number(QStringLiteral("txn.summary.2.last.") + QLatin1String(field)); };
    EXPECT_EQ(last("ye1") + last("InJe") + last("OutJe"), last("ye2"));
    auto con = canteen::db::openConnection(QStringLiteral("sqlite:") + site_ + QStringLiteral("/canteen.db"), false);
    QHash<qint64, qint64> balance;
    auto cards = con->query(QStringLiteral("select kh, YE from cyCard"));
    for (int r = 0; r < cards->recordCount(); ++r)
        balance.insert(cards->valueAt(r, 0).toInt(), cards->valueAt(r, 1).toDecimal(2).units());
    QFile tsv(kOut + QStringLiteral("/shots/grids/txn.summary.2.tsv"));
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(tsv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList head = lines.value(0).split(QLatin1Char('\t'));
    const int kh = head.indexOf(QStringLiteral("kh"));
    const int ye2 = head.indexOf(QStringLiteral("ye2"));
    ASSERT_TRUE(kh >= 0 && ye2 >= 0);
    const qint64 refunded = f.number(QStringLiteral("refund.card"));
    int cardsSeen = 0;
    QStringList wrong;
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        bool isCard = false;
        const qint64 card = cells.value(kh).toLongLong(&isCard);
        if (!isCard)
            continue;
        ++cardsSeen;
        const qint64 closing =
            qRound64(cells.value(ye2).toDouble() * 100) + (card == refunded ? f.number(QStringLiteral("refund.amount")) : 0);
        if (!balance.contains(card) || balance.value(card) != closing)
            wrong << QStringLiteral("%1: %2 / cyCard %3").arg(card).arg(money(closing), money(balance.value(card)));
    }
    EXPECT_GT(cardsSeen, 100);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();
}

void EndToEnd::checkTillLedger(const Figures& f)
{
    // The detail: footers are sums; the same rows and money as TxnLedger's.
    EXPECT_EQ(f.number(QStringLiteral("till.detail.rows")), f.number(QStringLiteral("txn.detail.after.rows")));
    for (const QString& field : kDetailSums) {
        EXPECT_EQ(f.footer(QStringLiteral("till.detail.footer.") + field), f.number(QStringLiteral("till.detail.sum.") + field))
            << field.toStdString();
        EXPECT_EQ(f.footer(QStringLiteral("till.detail.footer.") + field),
                  f.footer(QStringLiteral("txn.detail.after.footer.") + field))
            << field.toStdString();
    }
    // By terminal and meal period: the footer and the total row add up the
    // terminals, and tell the consumption of the detail.
    EXPECT_EQ(f.footer(QStringLiteral("till.summary.0.footer.hzje")), f.number(QStringLiteral("till.summary.0.last.hzje")));
    EXPECT_EQ(f.number(QStringLiteral("till.summary.0.last.hzje")), f.number(QStringLiteral("till.summary.0.sumButLast.hzje")));
    EXPECT_EQ(f.number(QStringLiteral("till.summary.0.last.hzcs")), f.number(QStringLiteral("till.summary.0.sumButLast.hzcs")));
    EXPECT_EQ(f.number(QStringLiteral("till.summary.0.last.hzje")), -f.footer(QStringLiteral("txn.refund.after.footer.je")));
    qint64 periods = 0;
    for (const char* p : {"zcje", "wcje", "wanJE", "yxje"}) {
        EXPECT_EQ(f.footer(QStringLiteral("till.summary.0.footer.") + QLatin1String(p)),
                  f.number(QStringLiteral("till.summary.0.sumButLast.") + QLatin1String(p)))
            << p;
        periods += f.number(QStringLiteral("till.summary.0.sumButLast.") + QLatin1String(p));
    }
    EXPECT_EQ(periods, f.number(QStringLiteral("till.summary.0.last.hzje")));
    // By day and canteen: each column's total is the detail's for its
    // transaction types, and adds up the days.
    const auto typesSum = [&](std::initializer_list<int> types, const char* what) {
        qint64 sum = 0;
        for (int t : types)
            sum += f.value(QStringLiteral("till.detail.type.%1.%2").arg(t).arg(QLatin1String(what))).toLongLong();
        return sum;
    };
    const struct {
        const char* column;
        std::initializer_list<int> types;
    } byDay[] = {{"充值金额", {1, 2, 8}}, {"补助金额", {5}}, {"消费金额", {6, 7, 11, 12}}, {"退款金额", {3, 4}}};
    qint64 counted = 0;
    for (const auto& c : byDay) {
        const QString column = QString::fromUtf8(c.column);
        EXPECT_EQ(f.number(QStringLiteral("till.summary.1.last.") + column), typesSum(c.types, "je")) << c.column;
        EXPECT_EQ(f.number(QStringLiteral("till.summary.1.last.") + column),
                  f.number(QStringLiteral("till.summary.1.sumButLast.") + column))
            << c.column;
        counted += typesSum(c.types, "count");
    }
    EXPECT_EQ(f.number(QStringLiteral("till.summary.1.last.次数")) / 100, counted);
    EXPECT_EQ(f.number(QStringLiteral("till.summary.1.last.次数")), f.number(QStringLiteral("till.summary.1.sumButLast.次数")));

    // The meals counted by period agree with TxnLedger's person meal summary.
    for (const char* count : {"zccs", "wccs", "wanCS", "yxcs"})
        EXPECT_EQ(f.number(QStringLiteral("till.summary.0.sumButLast.") + QLatin1String(count)),
                  f.number(QStringLiteral("txn.summary.0.sumButLast.") + QLatin1String(count)))
            << count;
}

} // namespace
