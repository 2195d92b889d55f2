// The host in English: with Language=2 the login window, the main window and
// the captions the host hands the modules (their main windows' titles) show
// no Chinese character; with Language=1 they keep the system's texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/localise.h"
#include "domain/site/config.h"
#include "english_texts.h"
#include "host/host_window.h"
#include "host/login.h"
#include "host/module_loader.h"
#include "platform/ui/modal_runner.h"
#include "test_app.h"
#include "test_site.h"

using namespace canteen;

namespace {

// The language is one setting for the whole process, held in domain::Module(), so the fixture puts
// back what it found; otherwise the language of one test would carry over into the next. SetUp
// runs after the members are built, so kept holds the value as it stands once the site exists.
class HostEnglish : public ::testing::Test {
protected:
    void SetUp() override { kept = domain::Module().settings.languageName; }
    void TearDown() override { domain::Module().settings.languageName = kept; }
    // Both tests call this before they construct a window, so the windows are built under the
    // language being checked.
    void use(const char* language) { domain::Module().settings.languageName = QString::fromLatin1(language); }

    // Declared before the site because members are built in this order, and widgets need the
    // QApplication to exist before them.
    QApplication& application = testsupport::app();
    testsupport::TestSite site;
    QString kept;
};

TEST_F(HostEnglish, LoginMainWindowAndModuleCaptionsShowEnglish)
{
    use("English");
    // Collects the finds of all windows and captions, so that one failure at the end lists each
    // offending text, one to a line.
    QStringList found;
    host::LoginDialog login(site.db());
    login.show();
    // A refused login: the line under the fields.
    login.findChild<QLineEdit*>(QStringLiteral("edtUser"))->setText(QStringLiteral("nobody"));
    // click() runs the connected slots before it returns, so the refusal text is already on the
    // dialog when the next line scans it.
    login.findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
    found << testsupport::chineseTexts(login);
    // The operator is given by hand, so no login has to succeed first. The name is plain ASCII
    // because the window shows it: a Chinese name would count as a find.
    host::HostWindow window(application, site.db(),
                            {QStringLiteral("1"), QStringLiteral("0001"), QStringLiteral("admin"), QStringLiteral("0"), 3});
    window.show();
    found << testsupport::chineseTexts(window);
    for (const host::ModuleInfo& m : host::modules())
        if (testsupport::hasChinese(host::moduleCaption(m)))
            found << QStringLiteral("caption of ") + m.code + QStringLiteral(": ") + host::moduleCaption(m);
    EXPECT_EQ(login.windowTitle(), QStringLiteral("Operator Login"));
    // As the user sees them (build/shots/host).
    QDir().mkpath(QStringLiteral(CANTEEN_SHOTS_DIR));
    EXPECT_TRUE(ui::grabWindowToPng(login, QStringLiteral(CANTEEN_SHOTS_DIR "/login-english.png")));
    EXPECT_TRUE(ui::grabWindowToPng(window, QStringLiteral(CANTEEN_SHOTS_DIR "/host-english.png")));
    // An exact caption is checked as well, since an empty caption would also hold no Chinese. The
    // result of findModule is dereferenced, so 702 must stay a known module code.
    EXPECT_EQ(host::moduleCaption(*host::findModule(QStringLiteral("702"))), QStringLiteral("Terminal administration"));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST_F(HostEnglish, ChineseKeepsTheSystemsTexts)
{
    use("Chinese");
    host::LoginDialog login(site.db());
    EXPECT_EQ(login.windowTitle(), QStringLiteral("操作员登录"));
    EXPECT_EQ(login.findChild<QPushButton*>(QStringLiteral("btnLogin"))->text(), QStringLiteral("登录"));
    host::HostWindow window(application, site.db(),
                            {QStringLiteral("1"), QStringLiteral("0001"), QStringLiteral("张三"), QStringLiteral("0"), 3});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("一卡通 - 食堂"));
    // The label joins the operator's number and name: 0001 and 张三 give [0001]张三 after the prefix.
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("lblOperator"))->text(), QStringLiteral("操作员: [0001]张三"));
    EXPECT_EQ(host::moduleCaption(*host::findModule(QStringLiteral("733"))), QStringLiteral("收支明细查询"));
}

} // namespace
