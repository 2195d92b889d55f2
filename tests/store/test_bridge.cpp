#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "domain/bridge.h"
#include "domain/support_library.h"
#include "platform/dynlib/driver_abi.h"
#include "store_fixture.h"

using namespace canteen;
using namespace canteen::domain;
using canteen::storetest::StoreEnv;
using canteen::storetest::host;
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
        {"/s/CY/DN840.DLL", "/s/CY/WK840.DLL"},   // step 3 runs after step 2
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
    // Texts in the site's code page (GBK), bytes as they are: one byte each.
    EXPECT_EQ(DriverInText({"10002", "第一食堂"}), QByteArray("10002,\xB5\xDA\xD2\xBB\xCA\xB3\xCC\xC3"));
    EXPECT_EQ(DriverInText({"7", DriverItem::bytes(QByteArray("\xC3\x9E\xB4\xD7\x8A\xE5"))}),
              QByteArray("7,\xC3\x9E\xB4\xD7\x8A\xE5"));
    EXPECT_EQ(DriverInText({DriverItem::bytes(QByteArray("\x80,\"", 3))}), QByteArray("\"\x80,\"\"\""));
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
            } catch (...) {
            }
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
    // The six password bytes as the program masks them: most lie above 0x7F.
    QByteArray password;
    for (int i = 0; i < 6; ++i)
        password.append(char("428613"[i] ^ driver::kTerminalPasswordMask[i] ^ driver::kDriverByteMask));
    EXPECT_TRUE(call(path, "SetDevSysPwd", {"10002", DriverItem::bytes(password)}));
    EXPECT_EQ(sim.terminal(10002).passwordText(), "428613");
    EXPECT_TRUE(call(path, "SetDevPrtInfo", {"10002", "第一食堂 欢迎光临", "谢谢惠顾，请妥善保管餐卡"}));
    const sim::TerminalState t = sim.terminal(10002);
    EXPECT_EQ(t.receiptTitle.size(), 17);
    EXPECT_EQ(t.receiptTitleText(), "第一食堂 欢迎光临");
    EXPECT_EQ(t.receiptFooterText(), "谢谢惠顾，请妥善保管餐卡");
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
    EXPECT_TRUE(DriverLibraryLoaded());   // only CloseComm releases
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
    EXPECT_EQ(column("Select IP From cyDevice Order By DeviceNO"),
              QStringList({"127.0.0.1", "127.0.0.98", "127.0.0.97"}));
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
    StartBridgeModule();   // once per module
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
