// The simulator reading a site's terminals from its database.

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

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
            site.db().execute(
                "Insert Into cyDevice(DeviceNO, JH, DevType, IP, Port, xh2, xh) Values (?, ?, ?, ?, ?, ?, ?)",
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
    site.db().execute("Insert Into cyCard(kh, CardLevel, State, YE, lsh) Values (20002, 1, 1, 50, 1)");   // lost
    site.db().execute("Insert Into cyCard(kh, CardLevel, State, YE, lsh) Values (3, 9, 0, 0, 1)");        // management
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
        if (type == 3)
            EXPECT_EQ(r.text.left(3), "003") << "booked by the site's management card";
    }
    EXPECT_EQ(sim.card(20001).serial, 80);
}

// The terminals hold the cards the site's cyBlackCard says they were sent
// (state 0) or still have to drop (state 2); pending additions not yet.
TEST_F(SiteTest, TerminalsHoldTheSitesBlacklist)
{
    site.db().execute("Insert Into cyBlackCard(kh, jh, state) Values (20001, 10061, 0)");
    site.db().execute("Insert Into cyBlackCard(kh, jh, state) Values (20002, 10061, 1)");
    site.db().execute("Insert Into cyBlackCard(kh, jh, state) Values (20003, 10061, 2)");
    site.db().execute("Insert Into cyBlackCard(kh, jh, state) Values (20001, 4, 0)");
    site.db().execute("Insert Into cyBlackCard(kh, jh, state) Values (20004, 99, 0)");   // no such terminal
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
