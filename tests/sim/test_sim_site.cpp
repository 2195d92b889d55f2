// The simulator reading a site's terminals from its database.

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include "platform/core/clock.h"
#include "platform/db/connection.h"
#include "sim_fixture.h"
#include "test_site.h"

using namespace canteen::sim;
using namespace simtest;

static auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

namespace {

// A port that was free a moment ago on the address.
int freePort(const QString& address)
{
    QTcpServer probe;
    return probe.listen(QHostAddress(address), 0) ? probe.serverPort() : 0;
}

// The time a record carries, its year and month read with the month counter at `today`.
QDateTime recordTime(const QString& text, const QDate& today)
{
    int year = 0, month = 0;
    record::decodeYearMonth(text.mid(31, 2).toInt(), text.mid(33, 2).toInt(), today, year, month);
    return QDateTime(QDate(year, month, text.mid(35, 2).toInt()), QTime(text.mid(37, 2).toInt(), text.mid(39, 2).toInt()));
}

class SiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = freePort(host(61));
        ASSERT_GT(port, 0);
        struct Row {
            const char* no;
            int jh;
            const char* type;
            QString ip;
            int port;
            const char* model;
        } rows[] = {
            {"D001", 10061, "餐饮机", host(61), port, "RK730"},
            {"D002", 4, "餐饮机", "COM11", 19200, "K256"},
            {"D003", 6000, "餐饮机", "10.10.10.10", 10, "RK840"},
            {"D004", 10062, "餐饮机", "192.168.1.10", 8090, "RK840"},
        };
        for (const Row& r : rows)
            site.db().execute("Insert Into cyDevice(DeviceNO, JH, DevType, IP, Port, xh2, xh) Values (?, ?, ?, ?, ?, ?, ?)",
                              {r.no, r.jh, r.type, r.ip, r.port, r.model, r.model});
    }

    canteen::testsupport::TestSite site;
    int port = 0;
};

TEST_F(SiteTest, ReadsLoopbackAndSerialTerminals)
{
    QList<TerminalConfig> list;
    QString error;
    QStringList skipped;
    ASSERT_TRUE(readSiteTerminals(site.folder(), list, &error, &skipped)) << error.toStdString();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].jh, 4);
    EXPECT_EQ(list[0].ip, "COM11");
    EXPECT_EQ(list[0].model, "K256") << "xh is trimmed";
    EXPECT_EQ(list[1].jh, 10061);
    EXPECT_EQ(list[1].port, port);
    EXPECT_EQ(skipped, QStringList({"6000 (10.10.10.10)", "10062 (192.168.1.10)"}));

    TermSim sim;
    ASSERT_TRUE(sim.startSite(site.folder(), &error)) << error.toStdString();
    sim.fillTerminal(10061, 12, 1);
    Driver driver(QStringLiteral("RK730"));
    ASSERT_TRUE(driver.open(host(61), port));
    std::string count;
    ASSERT_TRUE(driver.call("getdevrecordcount", {"10061"}, &count));
    EXPECT_EQ(count, "12");

    QList<TerminalConfig> none;
    EXPECT_FALSE(readSiteTerminals(site.path("missing"), none, &error));
}

TEST_F(SiteTest, FillsGoOnFromTheSitesCardsSerialsAndBalances)
{
    site.db().execute("Insert Into cyCard(kh, CardLevel, State, YE, lsh) Values (20001, 1, 0, 12.34, 1)");
    site.db().execute("Insert Into cyCard(kh, CardLevel, State, YE, lsh) Values (20002, 1, 1, 50, 1)"); // lost
    site.db().execute("Insert Into cyCard(kh, CardLevel, State, YE, lsh) Values (3, 9, 0, 0, 1)");      // management
    site.db().execute("Insert Into cyBill(kh, type, rq, je, ye, lsh) Values (20001, 6, '2026-01-02 12:00', -3, 12.34, 57)");
    site.db().execute("Insert Into cyBill(kh, type, rq, je, ye, lsh) Values (20001, 4, '2026-01-03 12:00', 0, 0, 99999)");
    site.db().execute("Insert Into cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, strDateTime) "
                      "Values (6, 20001, 60, 1, 12.34, 10061, 0, '2026-01-04 12:00')");
    QList<FleetCard> cards;
    QString error;
    ASSERT_TRUE(readSiteCards(site.folder(), cards, &error)) << error.toStdString();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].number, 3);
    EXPECT_TRUE(cards[0].management);
    EXPECT_EQ(cards[1].number, 20001);
    EXPECT_EQ(cards[1].serial, 60);
    EXPECT_EQ(cards[1].balance, 1234);

    TermSim sim;
    ASSERT_TRUE(sim.startSite(site.folder(), &error)) << error.toStdString();
    sim.fillTerminal(10061, 20);
    int serial = 60;
    qint64 balance = 1234;
    for (const StoredRecord& r : sim.terminal(10061).held) {
        EXPECT_EQ(r.text.mid(3, 10).toLongLong(), 20001) << "the site's only staff card";
        EXPECT_EQ(r.text.mid(41, 5).toInt(), ++serial);
        const int type = r.text.mid(13, 2).toInt();
        const qint64 amount = r.text.mid(23, 8).toLongLong();
        balance += type == 1 || type == 6 ? -amount : amount;
        EXPECT_EQ(r.text.mid(15, 8).toLongLong(), balance);
        if (type == 3) {
            EXPECT_EQ(r.text.left(3), "003") << "booked by the site's management card";
        }
    }
    EXPECT_EQ(sim.card(20001).serial, 80);
}

// A site with a history: each card's transactions in cyBill, some not yet
// consolidated (cyBillRecord) or booked at the office after the last one
// (cyCZ). Filled over the last week, the terminals go on from where each
// card stands: the next serial, a minute after its last transaction at
// least, in serial order, the balance carried on; and each terminal plays
// its own kind of transaction.
TEST_F(SiteTest, FillsContinueEachCardsHistory)
{
    canteen::FixedClock clock(QDateTime(QDate(2026, 3, 20), QTime(19, 30)));
    canteen::ScopedClock useClock(clock);
    const QDateTime now = clock.now();
    const int orderPort = freePort(host(63)), rechargePort = freePort(host(64));
    ASSERT_GT(orderPort * rechargePort, 0);
    site.db().execute("Insert Into cyDevice(DeviceNO, JH, DevType, IP, Port, xh2, xh) Values (?, ?, ?, ?, ?, ?, ?)",
                      {"D005", 60063, "报餐机", host(63), orderPort, "RK840", "RK840"});
    site.db().execute("Insert Into cyDevice(DeviceNO, JH, DevType, IP, Port, xh2, xh) Values (?, ?, ?, ?, ?, ?, ?)",
                      {"D006", 30064, "充值机", host(64), rechargePort, "RK730", "RK730"});
    site.db().execute("Insert Into cyCard(kh, CardLevel, State, YE, lsh) Values (3, 9, 0, 0, 1)");

    // Where each card stands: its last serial, balance and time.
    struct Standing {
        int serial;
        qint64 balance;
        QDateTime last;
    };
    QMap<qint64, Standing> standing;
    for (int i = 0; i < 30; ++i) {
        const int kh = 20001 + i;
        // The last transactions lie from a few minutes to nine days back.
        const QDateTime last = now.addSecs(-(i * 26000 + 420 + i * 7));
        const int count = 3 + i % 5;
        qint64 balance = 30000;
        site.db().execute("Insert Into cyBill(kh, type, rq, je, ye, lsh) Values (?, 1, ?, ?, ?, 1)",
                          {kh, last.addDays(-30), 300.0, 300.0});
        for (int n = 2; n <= count; ++n) {
            balance -= 850;
            const QDateTime when = last.addSecs(-3 * 3600 * (count - n));
            site.db().execute("Insert Into cyBill(kh, type, rq, je, ye, lsh) Values (?, 6, ?, ?, ?, ?)",
                              {kh, when, -8.5, balance / 100.0, n});
        }
        standing[kh] = {count, balance, last};
        site.db().execute("Insert Into cyCard(kh, CardLevel, State, YE, lsh) Values (?, 1, 0, ?, 1)", {kh, balance / 100.0});
    }
    // Gathered, not yet consolidated: a later consumption of 20005.
    {
        Standing& s = standing[20005];
        s.serial += 1;
        s.balance -= 1200;
        s.last = QDateTime(now.date(), QTime(18, 55));
        site.db().execute("Insert Into cyBillRecord(nTypeID, nKh, nSerial, nValue, nLeft, nMacID, nManageCard, "
                          "strDateTime) Values (6, 20005, ?, 12, ?, 10061, 0, '2026-03-20 18:55')",
                          {s.serial, s.balance / 100.0});
    }
    // Booked at the office after the card's last terminal transaction, to the second.
    {
        Standing& s = standing[20007];
        s.serial += 1;
        const qint64 old = s.balance;
        s.balance += 10000;
        s.last = QDateTime(now.date(), QTime(19, 12, 31));
        site.db().execute("Insert Into cyCZ(Kh, jytype, jyrq, oldje, newje, ssje, zsje, glkh, lsh) "
                          "Values (20007, 2, ?, ?, ?, 100, 0, 1, ?)",
                          {s.last, old / 100.0, s.balance / 100.0, s.serial});
    }

    TermSim sim;
    QString error;
    ASSERT_TRUE(sim.startSite(site.folder(), &error)) << error.toStdString();
    ASSERT_EQ(sim.fillTerminals({{10061, 150, 1, 7}, {60063, 40, 2, 7}, {30064, 20, 3, 7}}, &error), 210) << error.toStdString();
    const QMap<int, QSet<int>> kinds = {{10061, {1, 2, 3}}, {60063, {6, 7}}, {30064, {3}}};
    QMap<qint64, QList<QPair<int, QString>>> byCard; // serial, record
    for (int jh : kinds.keys()) {
        QDateTime previous;
        for (const StoredRecord& r : sim.terminal(jh).held) {
            const int type = r.text.mid(13, 2).toInt();
            EXPECT_TRUE(kinds.value(jh).contains(type)) << jh << ": " << r.text.toStdString();
            byCard[r.text.mid(3, 10).toLongLong()].append({r.text.mid(41, 5).toInt(), r.text});
            const QDateTime when = recordTime(r.text, now.date());
            EXPECT_GE(when, previous) << "a terminal keeps its records in time order";
            previous = when;
        }
    }
    EXPECT_GT(byCard.size(), 20);
    for (auto it = byCard.begin(); it != byCard.end(); ++it) {
        ASSERT_TRUE(standing.contains(it.key())) << "the site's staff cards only: " << it.key();
        Standing at = standing.value(it.key());
        std::sort(it->begin(), it->end());
        for (const auto& [serial, text] : *it) {
            EXPECT_EQ(serial, at.serial + 1) << "card " << it.key();
            const QDateTime when = recordTime(text, now.date());
            EXPECT_GT(when, at.last) << "card " << it.key() << " serial " << serial << " at "
                                     << when.toString(Qt::ISODate).toStdString() << ", its last transaction at "
                                     << at.last.toString(Qt::ISODate).toStdString();
            EXPECT_LE(when, now);
            const int type = text.mid(13, 2).toInt();
            const qint64 amount = text.mid(23, 8).toLongLong();
            at.balance += type == 1 || type == 6 ? -amount : amount;
            EXPECT_EQ(text.mid(15, 8).toLongLong(), at.balance) << "card " << it.key() << " serial " << serial;
            EXPECT_GE(at.balance, 0);
            at.serial = serial;
            at.last = when;
        }
        EXPECT_EQ(sim.card(it.key()).serial, at.serial);
        EXPECT_EQ(sim.card(it.key()).balance, at.balance);
    }

    // The program refuses a fill a terminal could not hold, and says why.
    sim.stop();
    QProcess p;
    p.start(QStringLiteral(CANTEEN_TERMSIM_EXE), {"--site", site.folder(), "--fill", "10061:70000"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString said = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("10061") && said.contains("65535")) << said.toStdString();
}

// The terminals hold the cards the site's cyBlackCard says they were sent
// (state 0) or still have to drop (state 2); pending additions not yet.
TEST_F(SiteTest, TerminalsHoldTheSitesBlacklist)
{
    site.db().execute("Insert Into cyBlackCard(kh, jh, state) Values (20001, 10061, 0)");
    site.db().execute("Insert Into cyBlackCard(kh, jh, state) Values (20002, 10061, 1)");
    site.db().execute("Insert Into cyBlackCard(kh, jh, state) Values (20003, 10061, 2)");
    site.db().execute("Insert Into cyBlackCard(kh, jh, state) Values (20001, 4, 0)");
    site.db().execute("Insert Into cyBlackCard(kh, jh, state) Values (20004, 99, 0)"); // no such terminal
    TermSim sim;
    QString error;
    ASSERT_TRUE(sim.startSite(site.folder(), &error)) << error.toStdString();
    EXPECT_EQ(sim.terminal(10061).blacklist, QSet<qint64>({20001, 20003}));
    EXPECT_EQ(sim.terminal(4).blacklist, QSet<qint64>({20001}));
    EXPECT_EQ(sim.control("black 10061"), "OK 20001 20003");
}

TEST_F(SiteTest, ProgramPlaysTheSite)
{
    QProcess p;
    p.start(QStringLiteral(CANTEEN_TERMSIM_EXE), {"--site", site.folder(), "--fill", "10061:7"});
    ASSERT_TRUE(p.waitForStarted());
    QString output;
    while (!output.contains("ready\n") && p.waitForReadyRead(10000))
        output += QString::fromUtf8(p.readAllStandardOutput());
    p.kill();
    p.waitForFinished(5000);
    EXPECT_TRUE(output.contains(QStringLiteral("terminal 10061 RK730 %1:%2 held 7").arg(host(61)).arg(port)))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("terminal 4 K256 %1:20011 held 0").arg(host(1)))) << output.toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("10062 (192.168.1.10)"));
}

} // namespace
