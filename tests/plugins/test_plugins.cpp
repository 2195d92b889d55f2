// The three plug-ins as the host loads them: by path, through RunTestDLL.
#include <gtest/gtest.h>

#include <QDialog>
#include <map>
#include <string>

#include "common/plugin_abi.h"
#include "domain/site/config.h"
#include "platform/dynlib/library.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "schema/schema.h"
#include "test_app.h"
#include "test_site.h"

using namespace canteen;

namespace {

// The name comes without a suffix: "TxnLedger" becomes bin/TxnLedger.so under the build directory,
// so the plug-ins have to be built before these tests run.
QString pluginFile(const char* name)
{
    return QStringLiteral(CANTEEN_BINARY_DIR "/bin/") + QString::fromLatin1(name) + QStringLiteral(".so");
}

// Gives each test its own site, prompter and modal runner. The loaded libraries are the exception:
// they sit in a static map inside run() and outlive the single test.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before a widget is created, so this comes first.
        testsupport::app();
        ui::Prompter::install(&prompter);
        ui::ModalRunner::install(&runner);
        // The stored operator is "admin", the same text run() passes by default; a test that
        // passes another text gets no window.
        const auto record =
            domain::EncodeOperatorRecord({QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("系统管理员"),
                                          QStringLiteral("0"), QStringLiteral("1"), QString()},
                                         domain::siteSettings().operatorRecordKey);
        site.setConfig(QStringLiteral("Config"), QStringLiteral("czyxx"), *record);
        // The host makes the operator's person view when he logs in.
        schema::createOperatorView(site.db(), QStringLiteral("1"));
    }
    void TearDown() override
    {
        // Both installed objects are members of the fixture and die after this method, so the
        // global hooks have to let go of them here.
        ui::ModalRunner::install(nullptr);
        ui::Prompter::install(nullptr);
    }

    // Runs the plug-in's entry; returns the title of the window it showed ("" for none).
    QString run(const char* plugin, const char* caption, const char* operatorText = "admin")
    {
        // Loaded once and kept, as the host does: texts the plug-in made must
        // stay readable after the call.
        static std::map<std::string, dynlib::Library> loaded;
        // The first use of a name inserts an unloaded Library. After a failed load the entry stays
        // unloaded, so the next call tries again.
        dynlib::Library& lib = loaded[plugin];
        if (!lib.isLoaded()) {
            EXPECT_TRUE(lib.load(pluginFile(plugin))) << lib.errorText().toStdString();
        }
        // ASSERT_NE cannot be used in a function that returns a value, hence the separate null
        // check before the call.
        auto entry = lib.resolveAs<RunTestDLLFunction>("RunTestDLL");
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return QString();
        QString shown;
        runner.then([&](QWidget& w) { shown = w.windowTitle(); });
        entry(0, 0, 0, caption, &testsupport::app(), 0, &site.db(), operatorText);
        return shown;
    }

    testsupport::TestSite site;
    ui::ScriptedPrompter prompter;
    ui::ScriptedModalRunner runner;
};

TEST_F(PluginTest, ReportPluginsOpenTheirWindowWithTheHostsCaption)
{
    EXPECT_EQ(run("TxnLedger", "消费明细 - 测试"), QStringLiteral("消费明细 - 测试"));
    EXPECT_EQ(runner.windows().value(0), QStringLiteral("frm_TxnLedger"));
    EXPECT_EQ(run("TillLedger", "收支"), QStringLiteral("收支"));
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
}

// Runs the same plug-in twice on one site: with SYSMM blank it shows a message and no window, and
// once the parameter holds a value the window opens. The update relies on the SYSMM row being
// there, as it would not add one.
TEST_F(PluginTest, TermConsoleNeedsTheSecurityPassword)
{
    EXPECT_EQ(run("TermConsole", "设备管理"), QString());
    // This has to be an ASSERT, because the next lines index the first record.
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].title, QStringLiteral("系统提示"));
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("未设置安全秘码，请先设置安全秘码！"));

    site.db().execute(QStringLiteral("update cyParam set ParaValue = 'MTIzNDU2' where ParaName = 'SYSMM'"));
    EXPECT_EQ(run("TermConsole", "设备管理"), QStringLiteral("设备管理"));
}

// The refusal is announced by exactly one message, not by silence.
TEST_F(PluginTest, NothingOpensForAnotherOperatorThanTheHosts)
{
    EXPECT_EQ(run("TxnLedger", "消费明细", "0020"), QString());
    EXPECT_EQ(prompter.records().size(), 1);
}

} // namespace
