// The simulated driver library, loaded by path and called as the program's
// bridge calls it, against the simulator running in this process.

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include "platform/core/driver_channel.h"
#include "platform/text/codepage.h"
#include "sim_fixture.h"

using namespace canteen::sim;
using namespace simtest;

static auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

namespace {

constexpr int kNet = 10011;    // network terminal, RK730 on host 11 of the block
constexpr int kSerial = 3;     // K256 on COM7
constexpr int kIssuer = 65021; // card issuer WT08 on host 12

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sim.start({{kNet, "RK730", host(11), 0, "餐饮机", ""},
                               {kSerial, "K256", "COM7", 19200, "餐饮机", ""},
                               {kIssuer, "WT08", host(12), 0, "发卡机", ""}},
                              &error))
            << error.toStdString();
        ASSERT_TRUE(driver.loaded()) << driver.error().toStdString();
    }
    void TearDown() override { driver.close(); }

    bool openNet() { return driver.open(host(11), sim.port(kNet)); }
    std::string jh(int machine = kNet) { return std::to_string(machine); }

    // GatherDevRecords as the record store calls it; splits the reply.
    bool gather(int count, QStringList& items, int machine = kNet)
    {
        std::string reply;
        const bool ok = driver.call("gatherdevrecords", {jh(machine), std::to_string(count)}, &reply,
                                    canteen::driver::transferReplySize(count));
        items = QString::fromLatin1(reply.c_str()).split(QLatin1Char('|'));
        return ok;
    }
    // The three numbers of a gather header: "[jh][count][address]" or with braces.
    static QList<qint64> header(const QString& first)
    {
        QList<qint64> numbers;
        for (const QString& part : first.split(QRegularExpression("[\\]}]"), Qt::SkipEmptyParts))
            numbers << part.trimmed().remove(QRegularExpression("^[\\[{ ]+")).toLongLong();
        return numbers;
    }

    TermSim sim;
    Driver driver{QStringLiteral("RK730")};
};

TEST_F(DriverTest, OpenCommAcceptsOnlyLoopbackAndSerialPorts)
{
    struct Case {
        std::vector<std::string> items;
        bool opens;
    } cases[] = {
        {{"10.0.0.1", "8090"}, false},  {{"192.168.1.10", "8090"}, false},
        {{"10.10.10.10", "10"}, false}, {{"localhost", std::to_string(sim.port(kNet))}, false}, // names are never resolved
        {{hostText(11), "0"}, false},   {{hostText(11), std::to_string(sim.port(kNet))}, true},
        {{"COM7", "19200"}, true},                                  // host 1 of the block, port 20007
        {{"com7", "9600"}, true},       {{"COM8", "19200"}, false}, // nobody plays COM8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(driver.call("opencomm", c.items), c.opens) << c.items[0] << "," << c.items[1];
        driver.close();
    }
    // An operation without an open link fails.
    EXPECT_FALSE(driver.call("getdevrecordcount", {jh()}));
}

TEST_F(DriverTest, GatherHandsOverRecordsAndReleaseDropsOnlyThose)
{
    ASSERT_EQ(sim.fillTerminal(kNet, 120, 7), 120);
    ASSERT_TRUE(openNet());
    std::string count;
    ASSERT_TRUE(driver.call("getdevrecordcount", {jh()}, &count));
    EXPECT_EQ(count, "120");

    QStringList items;
    ASSERT_TRUE(gather(120, items));
    ASSERT_EQ(items.size(), 121);
    const QList<qint64> h = header(items.first());
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(h[0], kNet);
    EXPECT_EQ(h[1], 120);
    EXPECT_TRUE(items.first().startsWith("[10011]"));
    const TerminalState before = sim.terminal(kNet);
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(items[i + 1], before.held[i].text);
    EXPECT_EQ(h[2], before.held.last().address);

    // Records stored after the gather stay through the release.
    sim.fillTerminal(kNet, 5, 8);
    EXPECT_FALSE(driver.call("deldevrecordaddr", {jh(), std::to_string(h[2] + 5)})) << "not handed over yet";
    ASSERT_TRUE(driver.call("deldevrecordaddr", {jh(), std::to_string(h[2])}));
    const TerminalState after = sim.terminal(kNet);
    EXPECT_EQ(after.held.size(), 5);
    EXPECT_EQ(after.released, 120);
    ASSERT_TRUE(driver.call("getdevrecordcount", {jh()}, &count));
    EXPECT_EQ(count, "5");

    // A gather of fewer than held hands over the oldest ones; an empty one
    // gives a header only.
    ASSERT_TRUE(gather(2, items));
    EXPECT_EQ(items.size(), 3);
    EXPECT_EQ(header(items.first())[1], 2);
    ASSERT_TRUE(driver.call("deldevrecordaddr", {jh(), std::to_string(header(items.first())[2])}));
    EXPECT_EQ(sim.terminal(kNet).held.size(), 3);
}

TEST_F(DriverTest, SerialTerminalUsesBraces)
{
    sim.fillTerminal(kSerial, 3, 1);
    ASSERT_TRUE(driver.open("COM7", 19200));
    QStringList items;
    ASSERT_TRUE(gather(3, items, kSerial));
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.first(), QStringLiteral("{3}{3}{%1}").arg(sim.terminal(kSerial).held.last().address));
    // A machine number that does not answer on this line.
    EXPECT_FALSE(driver.call("getdevrecordcount", {jh(kNet)}));
}

TEST_F(DriverTest, RepliesStayWithinTheBufferRule)
{
    // Every call of the fixture checks the guard region; here the transfers
    // run with counts at the edges and records that are not what they should be.
    const int held = sim.fillTerminal(kNet, 300, 3);
    ASSERT_EQ(held, 301); // and one unreadable record
    ASSERT_TRUE(openNet());
    QStringList items;
    for (int count : {0, 1, 17, 301, 1000}) {
        ASSERT_TRUE(gather(count, items)) << count;
        EXPECT_EQ(items.size(), std::min(count, held) + 1) << count;
    }
    sim.injectFault(kNet, {FaultKind::Garbage, {}, 300, GarbageKind::Letters, 1});
    ASSERT_TRUE(gather(300, items));
    for (int i = 1; i < items.size(); ++i)
        EXPECT_EQ(items[i].size(), 51);
    // A terminal that sends more than asked for: the reply keeps to the
    // requested count, header included.
    sim.injectFault(kNet, {FaultKind::ExtraRecords, {}, 200, GarbageKind::BadDate, 1});
    ASSERT_TRUE(gather(10, items));
    EXPECT_EQ(items.size(), 11);
    EXPECT_EQ(header(items.first())[1], 10);
    const TerminalState before = sim.terminal(kNet);
    EXPECT_EQ(header(items.first())[2], before.held[9].address) << "released up to the last record kept";
    ASSERT_TRUE(driver.call("deldevrecordaddr", {jh(), std::to_string(header(items.first())[2])}));
    EXPECT_EQ(sim.terminal(kNet).held.size(), before.held.size() - 10);
    // A history gather of every point.
    std::string points;
    const QDateTime now = sim.terminal(kNet).now();
    ASSERT_TRUE(driver.call("getdevhistorypoint", {jh(), record::historyRange(now.addDays(-30), now.addSecs(60)).toStdString()},
                            &points));
    std::string reply;
    ASSERT_TRUE(driver.call("gatherdevhistorydata", {jh(), "0", "300"}, &reply, canteen::driver::transferReplySize(300)));
    EXPECT_EQ(QString::fromLatin1(reply.c_str()).split('|').size(), 300);
    ASSERT_TRUE(driver.call("gatherdevhistorydata", {jh(), "10", "5"}, &reply, canteen::driver::transferReplySize(32000)));
    // Text answers are cut to 255 characters.
    sim.setVersion(kNet, QString(400, QChar('K')));
    ASSERT_TRUE(driver.call("getdevver", {jh()}, &reply));
    EXPECT_EQ(reply.size(), 255u);
}

TEST_F(DriverTest, MaskedBytesRoundTrip)
{
    ASSERT_TRUE(openNet());
    const std::string pwdItem = masked(passwordBytes("135790"));
    ASSERT_TRUE(driver.call("setdevsyspwd", {jh(), pwdItem}));
    EXPECT_EQ(sim.terminal(kNet).passwordText(), "135790");
    std::string reply;
    ASSERT_TRUE(driver.call("getdevpwd", {jh()}, &reply));
    EXPECT_EQ(reply, pwdItem) << "GetDevPwd answers in the form SetDevSysPwd received";
    EXPECT_FALSE(driver.call("setdevsyspwd", {jh(), masked(passwordBytes("135790").substr(0, 5))}))
        << "a short password is refused";
    EXPECT_FALSE(driver.call("setdevsyspwd", {jh(), pwdItem.substr(0, 11)})) << "half a byte is refused";
    EXPECT_FALSE(driver.call("setdevsyspwd", {jh(), passwordBytes("135790")})) << "bytes not written as digits are refused";

    // Parameter bytes, among them the ones masking turns into a blank, a
    // comma, a quote and the zero byte.
    const std::string discounts = bytesOf({100, 85, 90, 100, 0x6B ^ ',', 0x6B ^ '"', 0x6B ^ ' ', 0x6B});
    const std::string slot = bytesOf({11, 0, 13, 30, 0, 0, 0x01, 0x90});
    std::string limits = bytesOf({3, 2, 0x01, 0xF4, 0, 0, 0x27, 0x10, 0, 0, 0x13, 0x88, 0, 0, 0, 0, 0, 0x01, 0x86, 0xA0});
    ASSERT_TRUE(driver.call("setdevzkinfo", {jh(), masked(discounts)}));
    ASSERT_TRUE(driver.call("setdevautode", {jh(), "2", masked(slot)}));
    ASSERT_TRUE(driver.call("setdevxeinfo", {jh(), masked(limits)}));
    ASSERT_TRUE(driver.call("setdevcardclass", {jh(), "127"}));
    ASSERT_TRUE(driver.call("setdevxiaocan", {jh(), "1"}));
    EXPECT_FALSE(driver.call("setdevxiaocan", {jh(), "2"}));
    EXPECT_FALSE(driver.call("setdevzkinfo", {jh(), masked(discounts.substr(0, 7))}));
    auto gbk = [](const char* text) {
        return canteen::text::encode(QString::fromUtf8(text), canteen::text::CodePage::Gbk).toStdString();
    };
    ASSERT_TRUE(driver.call("setdevprtinfo", {jh(), gbk("第一食堂 欢迎光临"), gbk("谢谢惠顾")}));
    const TerminalState t = sim.terminal(kNet);
    EXPECT_EQ(t.discounts.toStdString(), discounts);
    EXPECT_EQ(t.autoDE.value(2).toStdString(), slot);
    EXPECT_EQ(t.limits.value(3).toStdString(), limits);
    EXPECT_EQ(t.cardClass, 127);
    EXPECT_TRUE(t.xiaoCan);
    EXPECT_EQ(t.receiptTitleText(), QStringLiteral("第一食堂 欢迎光临"));
    EXPECT_EQ(t.receiptFooterText(), QStringLiteral("谢谢惠顾"));

    // Version and family letter.
    ASSERT_TRUE(driver.call("getdevver", {jh()}, &reply));
    EXPECT_EQ(reply, "K7.30");
    ASSERT_TRUE(driver.call("getdevinfo", {jh()}, &reply));
    ASSERT_EQ(unmasked(reply).size(), 6u);
    EXPECT_EQ(unmasked(reply)[3], 'K');
}

TEST_F(DriverTest, ClockIsReadAndSet)
{
    ASSERT_TRUE(openNet());
    ASSERT_TRUE(driver.call("setdevtime", {jh(), "2023-06-01 12:34:56"}));
    std::string reply;
    ASSERT_TRUE(driver.call("getdevtime", {jh()}, &reply));
    const std::string raw = unmasked(reply);
    ASSERT_EQ(raw.size(), 6u);
    const QDateTime read(QDate(2000 + raw[0], raw[1], raw[2]), QTime(raw[3], raw[4], raw[5]));
    EXPECT_LE(QDateTime(QDate(2023, 6, 1), QTime(12, 34, 56)).secsTo(read), 2);
    EXPECT_GE(QDateTime(QDate(2023, 6, 1), QTime(12, 34, 56)).secsTo(read), 0);
    EXPECT_LE(std::abs(sim.terminal(kNet).now().secsTo(read)), 2);

    // The meal-order form carries the key groups.
    ASSERT_TRUE(driver.call("setdevtime", {jh(), "2023-06-01 12:00:00 00 05 00"}));
    EXPECT_EQ(sim.terminal(kNet).timeKey, "00 05 00");
    EXPECT_FALSE(driver.call("setdevtime", {jh(), "2023-13-01 12:00:00"}));
}

TEST_F(DriverTest, BlacklistAndInitialisation)
{
    ASSERT_TRUE(openNet());
    sim.fillTerminal(kNet, 10, 2);
    ASSERT_TRUE(driver.call("adddevblackcard", {jh(), "10023"}));
    ASSERT_TRUE(driver.call("adddevblackcard", {jh(), "10024"}));
    ASSERT_TRUE(driver.call("deldevblackcard", {jh(), "10023"}));
    EXPECT_FALSE(driver.call("adddevblackcard", {jh(), "abc"}));
    EXPECT_EQ(sim.terminal(kNet).blacklist, QSet<qint64>({10024}));
    ASSERT_TRUE(driver.call("emptydevblack", {jh()}));
    EXPECT_TRUE(sim.terminal(kNet).blacklist.isEmpty());

    ASSERT_TRUE(driver.call("adddevblackcard", {jh(), "10025"}));
    ASSERT_TRUE(driver.call("setdevsyspwd", {jh(), masked(passwordBytes("246802"))}));
    ASSERT_TRUE(driver.call("movedevfirst", {jh()}));
    ASSERT_TRUE(driver.call("initdevice", {jh()}));
    const TerminalState t = sim.terminal(kNet);
    EXPECT_TRUE(t.held.isEmpty());
    EXPECT_EQ(t.historyTotal, 0);
    EXPECT_TRUE(t.blacklist.isEmpty());
    EXPECT_EQ(t.passwordText(), "246802") << "the password set before the initialisation stays";
    EXPECT_EQ(t.initCount, 1);
    EXPECT_EQ(t.moveFirstCount, 1);
}

TEST_F(DriverTest, HistoryPointsCoverTheRange)
{
    const QDateTime now = QDateTime(QDate(2023, 6, 20), QTime(20, 0));
    sim.setClock(kNet, now);
    sim.fillTerminal(kNet, 200, 11, 5);
    const TerminalState t = sim.terminal(kNet);
    const QDateTime start(QDate(2023, 6, 17), QTime(0, 0)), end(QDate(2023, 6, 18), QTime(23, 59, 59));
    QStringList expected;
    for (int i = 0; i < t.history.size(); ++i)
        if (t.historyTimes[i] >= start && t.historyTimes[i] <= end)
            expected << t.history[i];
    ASSERT_FALSE(expected.isEmpty());

    ASSERT_TRUE(openNet());
    const QString range = record::historyRange(start, end);
    EXPECT_EQ(range, "02021700000202182359");
    std::string reply;
    ASSERT_TRUE(driver.call("getdevhistorypoint", {jh(), range.toStdString()}, &reply));
    const std::string raw = unmasked(reply);
    ASSERT_EQ(raw.size(), 4u);
    const int first = static_cast<unsigned char>(raw[0]) * 256 + static_cast<unsigned char>(raw[1]);
    const int last = static_cast<unsigned char>(raw[2]) * 256 + static_cast<unsigned char>(raw[3]);
    EXPECT_EQ(last - first, expected.size());
    ASSERT_TRUE(driver.call("gatherdevhistorydata", {jh(), std::to_string(first), std::to_string(last)}, &reply,
                            canteen::driver::transferReplySize(canteen::driver::historyExpectedRecords(first, last))));
    EXPECT_EQ(QString::fromLatin1(reply.c_str()).split('|'), expected);
    EXPECT_FALSE(driver.call("getdevhistorypoint", {jh(), "0202"}));
}

TEST_F(DriverTest, CardOnTheIssuersReader)
{
    ASSERT_TRUE(driver.call("opencomm", {hostText(12), std::to_string(sim.port(kIssuer)), jh(kIssuer)}));
    EXPECT_FALSE(driver.call("getcardcyinfo", {jh(kIssuer)})) << "no card on the reader";
    ASSERT_TRUE(driver.call("setdevsyspwd", {jh(kIssuer), masked(passwordBytes("135790"))}));
    SimCard card;
    card.number = 10086;
    card.classCode = 4;
    card.balance = 2000;
    card.serial = 41;
    card.expiry = QDate(2030, 12, 31);
    card.unreadableSectors = 1u << 3;
    sim.setCard(kIssuer, card);

    std::string reply;
    ASSERT_TRUE(driver.call("getcardcyinfo", {jh(kIssuer)}, &reply));
    EXPECT_EQ(reply, "10086,4,1,2000,41,2030-12-31,0");
    EXPECT_FALSE(driver.call("writetocardje", {jh(kIssuer), masked(passwordBytes("000000")), "10086", "2800"}))
        << "wrong card key";
    EXPECT_FALSE(driver.call("writetocardje", {jh(kIssuer), masked(passwordBytes("135790")), "10087", "2800"})) << "another card";
    ASSERT_TRUE(driver.call("writetocardje", {jh(kIssuer), masked(passwordBytes("135790")), "10086", "2800"}));
    EXPECT_EQ(sim.terminal(kIssuer).card->balance, 2800);
    EXPECT_EQ(sim.terminal(kIssuer).card->serial, 42);
    ASSERT_TRUE(driver.call("getcardqu", {jh(kIssuer), "0"}, &reply));
    EXPECT_EQ(reply.substr(0, 10), "0000010086");
    EXPECT_FALSE(driver.call("getcardqu", {jh(kIssuer), "3"})) << "encrypted sector";
    EXPECT_FALSE(driver.call("getcardqu", {jh(kIssuer), "16"}));

    // The issuer's link names its machine number; a wrong one is refused.
    driver.close();
    EXPECT_FALSE(driver.call("opencomm", {hostText(12), std::to_string(sim.port(kIssuer)), "65020"}));
}

TEST_F(DriverTest, FaultsAreObservable)
{
    sim.fillTerminal(kNet, 40, 5);
    QList<std::pair<int, QString>> messages;
    canteen::ScopedDriverMessageHandler handler([&](int code, const QString& text) {
        messages.append({code, text});
        if (code == canteen::kDriverReconnectMessage)
            openNet(); // as the progress dialog does
    });

    // Refused link: once.
    sim.injectFault(kNet, {FaultKind::RefuseLink, {}, 0, GarbageKind::BadDate, 1});
    EXPECT_FALSE(openNet());
    ASSERT_TRUE(openNet());

    // Refused operation: only that one.
    sim.injectFault(kNet, {FaultKind::RefuseOperation, "GetDevRecordCount", 0, GarbageKind::BadDate, -1});
    EXPECT_FALSE(driver.call("getdevrecordcount", {jh()}));
    EXPECT_TRUE(driver.call("getdevver", {jh()}));
    sim.clearFaults(kNet);
    std::string count;
    ASSERT_TRUE(driver.call("getdevrecordcount", {jh()}, &count));
    EXPECT_EQ(count, "40");
    EXPECT_EQ(sim.terminal(kNet).operations.count("GetDevRecordCount"), 2);

    // Link dropped in the middle of a transfer: the gather fails, the driver
    // asks for a reconnect, and the terminal keeps its records.
    sim.injectFault(kNet, {FaultKind::DropLink, {}, 15, GarbageKind::BadDate, 1});
    QStringList items;
    EXPECT_FALSE(gather(40, items));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().first, canteen::kDriverReconnectMessage);
    ASSERT_TRUE(driver.call("getdevrecordcount", {jh()}, &count)) << "the handler reopened the link";
    EXPECT_EQ(count, "40");
    EXPECT_EQ(sim.terminal(kNet).released, 0);

    // Fewer records than counted.
    sim.injectFault(kNet, {FaultKind::ShortDelivery, {}, 3, GarbageKind::BadDate, 1});
    ASSERT_TRUE(gather(40, items));
    EXPECT_EQ(header(items.first())[1], 37);
    EXPECT_EQ(items.size(), 38);

    // Unreadable records.
    struct GarbageCase {
        GarbageKind kind;
        QString pattern;
    } garbage[] = {
        {GarbageKind::BadDate, "^\\d{33}1332\\d{14}$"}, {GarbageKind::Letters, "^[A-Z]{51}$"}, {GarbageKind::Short, "^\\d{30}$"}};
    for (const GarbageCase& g : garbage) {
        sim.injectFault(kNet, {FaultKind::Garbage, {}, 2, g.kind, 1});
        ASSERT_TRUE(gather(40, items));
        ASSERT_EQ(items.size(), 41);
        const QRegularExpression re(g.pattern);
        EXPECT_TRUE(re.match(items[1]).hasMatch()) << items[1].toStdString();
        EXPECT_TRUE(re.match(items[2]).hasMatch()) << items[2].toStdString();
        EXPECT_EQ(items[3], sim.terminal(kNet).held[2].text);
    }

    // Dropping before the answer of a chosen operation.
    sim.injectFault(kNet, {FaultKind::DropLink, "GetDevTime", 0, GarbageKind::BadDate, 1});
    const int before = messages.size();
    EXPECT_FALSE(driver.call("getdevtime", {jh()}));
    EXPECT_EQ(messages.size(), before + 1);
    EXPECT_TRUE(driver.call("getdevtime", {jh()}));
}

TEST_F(DriverTest, ProgressTextsDuringLongTransfers)
{
    sim.fillTerminal(kNet, 250, 9);
    QStringList texts;
    canteen::ScopedDriverMessageHandler handler([&](int code, const QString& text) {
        if (code == canteen::kDriverProgressMessage)
            texts << text;
    });
    ASSERT_TRUE(openNet());
    QStringList items;
    ASSERT_TRUE(gather(250, items));
    EXPECT_EQ(texts, QStringList({"正在采集第 100 条记录", "正在采集第 200 条记录", "正在采集第 250 条记录"}));
}

TEST_F(DriverTest, EachLibraryInstanceKeepsItsOwnLink)
{
    Driver other(QStringLiteral("RK840"));
    ASSERT_TRUE(other.loaded());
    ASSERT_TRUE(openNet());
    ASSERT_TRUE(other.open("COM7", 19200));
    ASSERT_TRUE(other.close());
    EXPECT_TRUE(driver.call("getdevver", {jh()})) << "closing one library leaves the other's link";
    EXPECT_FALSE(other.call("getdevver", {jh(kSerial)}));
}

} // namespace
