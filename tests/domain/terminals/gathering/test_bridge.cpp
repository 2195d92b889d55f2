#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <random>

#include "domain/terminals/bridge.h"
#include "domain/terminals/support_library.h"
#include "platform/dynlib/driver_abi.h"
#include "store_fixture.h"

using namespace canteen;
using namespace canteen::domain;
using canteen::storetest::host;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

QString missingText(const QString& path)
{
    return QStringLiteral("错误：动态库文件[") + path + QStringLiteral("]不存在！");
}

struct AliasCase {
    const char* path;
    const char* expected;
};

TEST(DriverAliases, StepsInOrderOnTheResultOfTheStepBefore)
{
    const AliasCase cases[] = {
        {"/s/CY/WK730.DLL", "/s/CY/RK730.DLL"},
        {"/s/CY/WK840.DLL", "/s/CY/RK840.DLL"},
        {"/s/CY/DN840.DLL", "/s/CY/WK840.DLL"}, // its rename comes after WK840's: it stays WK840
        {"/s/CY/DK840.DLL", "/s/CY/RK840.DLL"},
        {"/s/CY/WT08.DLL", "/s/CY/K256.DLL"},
        {"/s/CY/K290.DLL", "/s/CY/K256.DLL"},
        {"/s/CY/W715.DLL", "/s/CY/RK730.DLL"},
        {"/s/CY/K731.DLL", "/s/CY/RK730.DLL"},
        {"/s/CY/W725.DLL", "/s/CY/RK840.DLL"},
        {"/s/CY/K741.DLL", "/s/CY/RK840.DLL"},
        {"/s/CY/K743.DLL", "/s/CY/RK840.DLL"},
        {"/s/CY/K745.DLL", "/s/CY/RK840.DLL"},
        {"/s/CY/W6.DLL", "/s/CY/K960.DLL"},
        {"/s/CY/RK730.DLL", "/s/CY/RK730.DLL"},
        {"/s/CY/K960.DLL", "/s/CY/K960.DLL"},
        // Lower case: the contains-check is exact, so nothing is replaced.
        {"/s/CY/wk730.dll", "/s/CY/wk730.dll"},
        {"/s/CY/dn840.DLL", "/s/CY/dn840.DLL"},
        // The exact fragment is there; its first occurrence in any case is replaced.
        {"/s/wk730.dll/CY/WK730.DLL", "/s/RK730.DLL/CY/WK730.DLL"},
        // "XW6.DLL" contains "W6.DLL".
        {"/s/CY/XW6.DLL", "/s/CY/XK960.DLL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AliasDriverPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
}

TEST(DriverInText, QuotesItemsAsTheDriversExpect)
{
    EXPECT_EQ(DriverInText({"127.0.0.11", "8090"}), QByteArray("127.0.0.11,8090"));
    EXPECT_EQ(DriverInText({"a b", "x,y", "q\"q", ""}), QByteArray("\"a b\",\"x,y\",\"q\"\"q\","));
    // Texts in the site's code page (GBK).
    EXPECT_EQ(DriverInText({"10002", "第一食堂"}), QByteArray("10002,\xB5\xDA\xD2\xBB\xCA\xB3\xCC\xC3"));
    // Bytes masked and written as hexadecimal digits, never quoted: the mask
    // byte itself (masked to zero), and the bytes that mask to a comma, a
    // quote and a blank.
    EXPECT_EQ(DriverInText({"7", DriverItem::maskedBytes(QByteArray("\x6B\x00\xFF\x47\x49\x4B", 6))}),
              QByteArray("7,006B942C2220"));
    EXPECT_EQ(UnmaskDriverReply("006B942C2220"), QByteArray("\x6B\x00\xFF\x47\x49\x4B", 6));
    EXPECT_EQ(UnmaskDriverReply("006b94"), QByteArray("\x6B\x00\xFF", 3));
    EXPECT_EQ(UnmaskDriverReply(""), QByteArray());
    for (const char* bad : {"006", "0G", "00 6B", "\x6B"})
        EXPECT_FALSE(UnmaskDriverReply(bad).has_value()) << bad;
}

class Bridge : public ::testing::Test, public StoreEnv {
protected:
    void TearDown() override
    {
        // Leave no library loaded for the next test.
        if (DriverLibraryLoaded()) {
            QByteArray reply;
            const QByteArray* none = nullptr;
            try {
                CallDriver(DriverPathForModel(QStringLiteral("RK730")), QStringLiteral("CloseComm"), none, &reply);
            } catch (...) {}
        }
    }

    bool call(const QString& path, const QString& op, const QList<DriverItem>& items, QByteArray* reply = nullptr)
    {
        QByteArray r;
        const QByteArray in = DriverInText(items);
        return CallDriver(path, op, items.isEmpty() ? nullptr : &in, reply ? reply : &r, 256);
    }
    bool close(const QString& path)
    {
        QByteArray r;
        const QByteArray* none = nullptr;
        return CallDriver(path, QStringLiteral("CloseComm"), none, &r, 256);
    }
};

TEST_F(Bridge, AliasedPathReachesTheSharedDriverAndLowerCaseIsNotAliased)
{
    start({terminal(10002)});
    ASSERT_TRUE(QFile::remove(site.folder() + "CY/WK730.DLL"));
    const QString port = QString::number(sim.port(10002));

    EXPECT_TRUE(call(site.folder() + "CY/WK730.DLL", "OpenComm", {host(11), port}));
    EXPECT_TRUE(DriverLibraryLoaded());
    EXPECT_TRUE(close(site.folder() + "CY/WK730.DLL"));
    EXPECT_FALSE(DriverLibraryLoaded());
    EXPECT_TRUE(notices.isEmpty());

    const QString lower = site.folder() + "CY/wk730.dll";
    EXPECT_FALSE(call(lower, "OpenComm", {host(11), port}));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], missingText(lower));
    EXPECT_FALSE(DriverLibraryLoaded());

    // A model written in small letters whose file exists is found without
    // regard to case and loaded unchanged.
    EXPECT_TRUE(call(site.folder() + "CY/rk730.dll", "opencomm", {host(11), port}));
    EXPECT_TRUE(close(site.folder() + "CY/rk730.dll"));
}

TEST_F(Bridge, TerminalsReceiveMaskedBytesAsTheyAreAndTextsInGbk)
{
    start({terminal(10002)});
    const QString path = DriverPathForModel(QStringLiteral("RK730"));
    ASSERT_TRUE(call(path, "OpenComm", {host(11), QString::number(sim.port(10002))}));
    // The six password bytes as the terminals mask them: most lie above 0x7F.
    QByteArray password;
    for (int i = 0; i < 6; ++i)
        password.append(char("428613"[i] ^ driver::kTerminalPasswordMask[i]));
    EXPECT_TRUE(call(path, "SetDevSysPwd", {"10002", DriverItem::maskedBytes(password)}));
    EXPECT_EQ(sim.terminal(10002).passwordText(), "428613");
    EXPECT_TRUE(call(path, "SetDevPrtInfo", {"10002", "第一食堂 欢迎光临", "谢谢惠顾，请妥善保管餐卡"}));
    const sim::TerminalState t = sim.terminal(10002);
    EXPECT_EQ(t.receiptTitle.size(), 17);
    EXPECT_EQ(t.receiptTitleText(), "第一食堂 欢迎光临");
    EXPECT_EQ(t.receiptFooterText(), "谢谢惠顾，请妥善保管餐卡");
    EXPECT_TRUE(close(path));
}

// Every byte value crosses the bridge and the driver into the terminal as it
// was sent, and comes back the same in a byte reply: all 256 values six at a
// time as the security password (read back with GetDevPwd), then seeded
// random discount, fixed-amount and limit tables.
TEST_F(Bridge, EveryByteValueReachesTheTerminalAndComesBack)
{
    start({terminal(10002)});
    const QString path = DriverPathForModel(QStringLiteral("RK730"));
    ASSERT_TRUE(call(path, "OpenComm", {host(11), QString::number(sim.port(10002))}));
    auto hex = [](const QByteArray& b) { return b.toHex(' ').toStdString(); };
    for (int first = 0; first < 256; first += 6) {
        QByteArray raw;
        for (int i = 0; i < 6; ++i)
            raw.append(static_cast<char>((first + i) & 0xFF));
        SCOPED_TRACE(hex(raw));
        ASSERT_TRUE(call(path, "SetDevSysPwd", {"10002", DriverItem::maskedBytes(raw)}));
        EXPECT_EQ(hex(sim.terminal(10002).password), hex(raw));
        QByteArray reply;
        ASSERT_TRUE(call(path, "GetDevPwd", {"10002"}, &reply));
        const std::optional<QByteArray> back = UnmaskDriverReply(reply);
        ASSERT_TRUE(back.has_value()) << reply.toStdString();
        EXPECT_EQ(hex(*back), hex(raw));
    }
    std::mt19937 random(20270104);
    auto table = [&](int size) {
        QByteArray b;
        for (int i = 0; i < size; ++i)
            b.append(static_cast<char>(random() & 0xFF));
        return b;
    };
    for (int round = 0; round < 100; ++round) {
        const QByteArray discounts = table(8), slot = table(8), limits = table(20);
        const int slotNumber = round % 6;
        SCOPED_TRACE(hex(discounts) + " / " + hex(slot) + " / " + hex(limits));
        ASSERT_TRUE(call(path, "SetDevZkInfo", {"10002", DriverItem::maskedBytes(discounts)}));
        ASSERT_TRUE(call(path, "SetDevAutoDE", {"10002", QString::number(slotNumber), DriverItem::maskedBytes(slot)}));
        ASSERT_TRUE(call(path, "SetDevXeInfo", {"10002", DriverItem::maskedBytes(limits)}));
        const sim::TerminalState t = sim.terminal(10002);
        EXPECT_EQ(hex(t.discounts), hex(discounts));
        EXPECT_EQ(hex(t.autoDE.value(slotNumber)), hex(slot));
        EXPECT_EQ(hex(t.limits.value(static_cast<unsigned char>(limits.at(0)))), hex(limits));
    }
    EXPECT_TRUE(close(path));
}

TEST_F(Bridge, MissingFileIsReportedOnEveryCallAndNothingLoads)
{
    const QString path = site.folder() + "CY/K999.DLL";
    EXPECT_FALSE(call(path, "OpenComm", {host(11), "1"}));
    EXPECT_FALSE(close(path));
    EXPECT_EQ(notices, QStringList({missingText(path), missingText(path)}));
    EXPECT_FALSE(DriverLibraryLoaded());
    // "Error" from DriverPathForTerminal is reported as the library's name.
    notices.clear();
    EXPECT_FALSE(call(DriverPathForTerminal(db(), 4711), "OpenComm", {host(11), "1"}));
    EXPECT_EQ(notices, QStringList({missingText("Error")}));
}

TEST_F(Bridge, SecondTerminalsCallGoesToTheLoadedLibraryUntilCloseComm)
{
    start({terminal(10002, "RK730", 11), terminal(10003, "K256", 12)});
    sim.fillTerminal(10002, 7, 1);
    const QString rk = DriverPathForModel("RK730"), k256 = DriverPathForModel("K256");
    ASSERT_TRUE(call(rk, "OpenComm", {host(11), QString::number(sim.port(10002))}));

    // K256.DLL names another library; the loaded one (with terminal 10002's link) answers.
    QByteArray reply;
    ASSERT_TRUE(call(k256, "GetDevRecordCount", {"10002"}, &reply));
    EXPECT_EQ(reply, QByteArray("7"));
    EXPECT_TRUE(sim.terminal(10002).operations.contains("GetDevRecordCount"));
    EXPECT_TRUE(sim.terminal(10003).operations.isEmpty());
    // Any case of the name reaches the same export.
    ASSERT_TRUE(call(k256, "getdevrecordcount", {"10002"}, &reply));
    EXPECT_EQ(reply, QByteArray("7"));

    EXPECT_TRUE(close(k256));
    EXPECT_FALSE(DriverLibraryLoaded());
    // Now K256.DLL is loaded afresh: it has no link yet.
    EXPECT_FALSE(call(k256, "GetDevRecordCount", {"10003"}, &reply));
    EXPECT_TRUE(close(k256));
}

TEST_F(Bridge, MissingExportFailsSilentlyAndCloseCommStillReleases)
{
    EXPECT_FALSE(call(DriverPathForModel("RK730"), "NoSuchOperation", {"1"}));
    EXPECT_TRUE(DriverLibraryLoaded());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(close(DriverPathForModel("RK730")));
    EXPECT_FALSE(DriverLibraryLoaded());
}

TEST_F(Bridge, CloseCommReleasesTheLibraryWhenTheDriverRaises)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(STORE_THROWING_DRIVER), site.folder() + "CY/THROW.DLL"));
    const QString path = DriverPathForModel("THROW");
    EXPECT_TRUE(call(path, "OpenComm", {host(11), "1"}));
    try {
        call(path, "GetDevVer", {"1"});
        ADD_FAILURE() << "no exception";
    } catch (const DriverError& e) {
        EXPECT_STREQ(e.what(), "terminal firmware error");
    }
    EXPECT_TRUE(DriverLibraryLoaded()); // only CloseComm releases
    try {
        close(path);
        ADD_FAILURE() << "no exception";
    } catch (const DriverError& e) {
        // The driver's own exception type is gone with the library; its text is kept.
        EXPECT_STREQ(e.what(), "link lost while closing");
    }
    EXPECT_FALSE(DriverLibraryLoaded());
}

TEST_F(Bridge, ModelCodesThatCouldLeaveTheDriverFolderAreRefused)
{
    // A library outside CY/ that a bad model code could otherwise reach.
    ASSERT_TRUE(QFile::copy(site.folder() + "CY/RK730.DLL", site.folder() + "EVIL.DLL"));
    const QStringList bad = {"../EVIL", "..", "CY/../EVIL", "RK730/x", "RK 730", "RK730.DLL", "Ｒ７３０", "", "a\\b"};
    for (const QString& model : bad) {
        notices.clear();
        EXPECT_FALSE(IsValidModelCode(model)) << model.toStdString();
        const QString path = DriverPathForModel(model);
        EXPECT_FALSE(call(path, "OpenComm", {host(11), "1"})) << model.toStdString();
        ASSERT_EQ(notices.size(), 1) << model.toStdString();
        EXPECT_TRUE(notices[0].contains(model)) << notices[0].toStdString();
        EXPECT_FALSE(DriverLibraryLoaded());
    }
    for (const QString& model : {QStringLiteral("RK730"), QStringLiteral("K-7_3")})
        EXPECT_TRUE(IsValidModelCode(model));

    // Paths that do not lie directly in the host's CY folder are refused too.
    notices.clear();
    EXPECT_FALSE(call(site.folder() + "EVIL.DLL", "OpenComm", {host(11), "1"}));
    EXPECT_FALSE(call(site.folder() + "CY/../EVIL.DLL", "OpenComm", {host(11), "1"}));
    EXPECT_FALSE(call(sim::builtDriverFolder() + "/RK730.DLL", "OpenComm", {host(11), "1"}));
    EXPECT_EQ(notices.size(), 3);
    EXPECT_FALSE(DriverLibraryLoaded());

    // From the database: a terminal row whose model would leave CY/.
    addDevice("D009", 10009, "../EVIL", host(19), 1);
    notices.clear();
    EXPECT_FALSE(call(DriverPathForTerminal(db(), 10009), "OpenComm", {host(19), "1"}));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("../EVIL"));
}

TEST_F(Bridge, DriverPathForTerminalNeedsExactlyOneRow)
{
    addDevice("D001", 10002, "RK730  ", "127.0.0.11", 1);
    addDevice("D002", 10005, "K256", "127.0.0.12", 1);
    addDevice("D003", 10005, "K256", "127.0.0.13", 1);
    EXPECT_EQ(DriverPathForTerminal(db(), 10002), site.folder() + "CY/RK730.DLL");
    EXPECT_EQ(DriverPathForTerminal(db(), 10005), "Error");
    EXPECT_EQ(DriverPathForTerminal(db(), 1), "Error");
}

TEST_F(Bridge, HostNamesAndTerminalAddresses)
{
    EXPECT_EQ(HostToIPv4("localhost"), "127.0.0.1");
    EXPECT_EQ(HostToIPv4(""), "");
    addDevice("D001", 10002, "RK730", "127.0.0.99", 1);
    addDevice("D002", 10003, "RK730", "127.0.0.98", 1);
    addDevice("D003", 10004, "RK730", "127.0.0.97", 1);
    db().execute("Update cyDevice set DNS='localhost' Where DeviceNO='D001'");
    db().execute("Update cyDevice set DNS='x' Where DeviceNO='D002'");
    RefreshTerminalAddresses(db());
    EXPECT_EQ(column("Select IP From cyDevice Order By DeviceNO"), QStringList({"127.0.0.1", "127.0.0.98", "127.0.0.97"}));
}

TEST_F(Bridge, TempFolderEndsWithASeparator)
{
    EXPECT_TRUE(TempFolder().endsWith('/'));
    EXPECT_EQ(TempFolder(), site.folder() + "tmp/");
}

TEST_F(Bridge, SupportLibraryIsWrittenAndOnlyTheModulesOwnBytesAreLoaded)
{
    const QString target = TempFolder() + "CH9326.DLL";
    auto bytesAt = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EndBridgeModule();
    QFile::remove(target);
    StartBridgeModule();
    EXPECT_EQ(bytesAt(), SupportLibraryBytes());
    EXPECT_TRUE(SupportLibraryLoaded());
    StartBridgeModule(); // once per module
    EndBridgeModule();
    EXPECT_FALSE(SupportLibraryLoaded());

    // Another file of that name is replaced by the module's copy before loading.
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not the support library");
    }
    StartBridgeModule();
    EXPECT_EQ(bytesAt(), SupportLibraryBytes());
    EXPECT_TRUE(SupportLibraryLoaded());
    EndBridgeModule();
}

} // namespace
