// The host program: passwords, login, and the scripted screenshot mode.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "domain/site/admin_code.h"
#include "domain/site/config.h"
#include "host/passwords.h"
#include "platform/core/password_hash.h"
#include "platform/db/dataset.h"
#include "test_site.h"

using namespace canteen;

namespace {

// Runs the canteen-host program as a child process against a test site and judges it by its exit
// code, its standard error and what it leaves in the site's folder and database. The password
// store is also tested directly, inside the test process. Both processes share the site's
// database: a test inserts roles, employees or passwords through site.db(), starts the host with
// --site, then reads the outcome back. That preparation has to come before the run that depends on
// it, and several tests build each run on the state left by the one before.
const QString kHost = QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-host");

struct HostRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Secrets reach the host by two routes: input becomes standard input, read as lines by the
// commands that set a code or password, while password goes into the environment for a login. An
// empty password means the variable is absent, so this helper cannot pass an empty one.
HostRun runHost(const QStringList& args, const QString& input, const QString& password = QString())
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform plugin lets Qt create and render windows on a machine without a
    // display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The environment is a copy of the caller's, so a CANTEEN_PASSWORD already set there would
    // reach the host unless it is removed.
    if (password.isEmpty())
        env.remove(QStringLiteral("CANTEEN_PASSWORD"));
    else
        env.insert(QStringLiteral("CANTEEN_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(kHost, args);
    p.write(input.toUtf8());
    // Gives the host end of file after the written text. Without it, a command waiting for a
    // second line that a case leaves out would block until the timeout below.
    p.closeWriteChannel();
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(PasswordStore, StoresOnlySaltedHashes)
{
    testsupport::TestSite site;
    host::PasswordStore store(site.db());
    store.setPassword(QStringLiteral("admin"), QStringLiteral("s3cret"));
    store.setPassword(QStringLiteral("0001"), QStringLiteral("s3cret"));
    EXPECT_TRUE(store.verify(QStringLiteral("admin"), QStringLiteral("s3cret")));
    // The trailing space matters: a password is compared as typed, unlike the administrator code,
    // which is accepted with spaces around it.
    EXPECT_FALSE(store.verify(QStringLiteral("admin"), QStringLiteral("s3cret ")));
    EXPECT_FALSE(store.verify(QStringLiteral("nobody"), QStringLiteral("s3cret")));
    // Column 0 is the salt and column 1 the hash. The count must be fatal because the checks below
    // read both rows.
    auto rows = site.db().query(QStringLiteral("select salt, hash from host_login order by gonghao"));
    ASSERT_EQ(rows->recordCount(), 2);
    // Same password, different salts, so different hashes; the password itself is nowhere.
    EXPECT_NE(rows->valueAt(0, 0).toString(), rows->valueAt(1, 0).toString());
    EXPECT_NE(rows->valueAt(0, 1).toString(), rows->valueAt(1, 1).toString());
    EXPECT_FALSE(rows->valueAt(0, 1).toString().contains(QStringLiteral("s3cret")));
}

// A set-and-verify round trip would pass with any repeatable function; a fixed expected value pins
// the algorithm itself. The 64 hex digits are the 32 derived bytes.
TEST(PasswordStore, DerivesTheRfcTestVector)
{
    // PBKDF2-HMAC-SHA256, "password" / "salt", 2 iterations, 32 bytes.
    EXPECT_EQ(host::PasswordStore::derive("password", "salt", 2).toHex(),
              QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"));
}

// The administrator code is set only with the code in force or an
// administrator's (role kind 3) password, and kept as a salted hash in the
// database, never in Config.ini.
TEST(HostCommands, AdministratorCodeNeedsTheCurrentCodeOrAnAdministrator)
{
    testsupport::TestSite site;
    // Employee 0021 gets role 6, inserted here with kind 3, so it counts as an administrator.
    // Employee 0022 gets the existing role 1 and serves as the operator who has a valid password
    // but not the standing.
    site.db().execute(QStringLiteral(
        "insert into sys_js(sys_jsbh, sys_jsmc, sys_jslx) values(6, '主管', 3);"
        "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status, jsbh) values(21, '0021', '0021', '李四', 0, 1, 6);"
        "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status, jsbh) values(22, '0022', '0022', '王五', 0, 1, "
        "1)"));
    host::PasswordStore store(site.db());
    store.setPassword(QStringLiteral("0021"), QStringLiteral("pw-21"));
    store.setPassword(QStringLiteral("0022"), QStringLiteral("pw-22"));
    const QStringList set = {QStringLiteral("--site"), site.folder(), QStringLiteral("--set-admin-code")};
    struct Case {
        const char* authorize; // "" for none
        const char* input;     // new code, then the current code or the password
        const char* inForce;   // the code that opens afterwards
    };
    // The order matters, since all rows run against one site and each starts from the code the
    // previous row left. Row seven turns " new7code " into NEW7CODE, showing that spaces are
    // trimmed and case is ignored; row eight then fails because it still offers the shipped code,
    // and row nine succeeds with new7code.
    const Case cases[] = {
        {"", " new7code \n", "ZKVRT8461"}, // no second line: refused
        {"", "new7code\nguess\n", "ZKVRT8461"},
        {"0022", "new7code\npw-22\n", "ZKVRT8461"}, // role kind 1
        {"0021", "new7code\nwrong\n", "ZKVRT8461"},
        {"", "abc\nZKVRT8461\n", "ZKVRT8461"},         // too short
        {"", "zkvrt8461\nZKVRT8461\n", "ZKVRT8461"},   // the shipped code itself
        {"", " new7code \n zkvrt8461 \n", "NEW7CODE"}, // the shipped code in force
        {"", "second-code\nZKVRT8461\n", "NEW7CODE"},  // no longer the code in force
        {"", "second-code\nnew7code\n", "SECOND-CODE"},
        {"0021", "third-code\npw-21\n", "THIRD-CODE"}, // an administrator allows it
    };
    QString inForce = QStringLiteral("ZKVRT8461");
    for (const Case& c : cases) {
        QStringList args = set;
        // Tests the first character, so "" leaves the --authorize option out altogether.
        if (*c.authorize)
            args << QStringLiteral("--authorize") << QString::fromLatin1(c.authorize);
        const HostRun r = runHost(args, QString::fromLatin1(c.input));
        // Success is derived, not listed: a row is expected to succeed when its code differs from
        // the one before. Row six keeps ZKVRT8461, so the host must fail; row seven moves to
        // NEW7CODE, so it must exit with 0. A new succeeding row must therefore name a different
        // code, and this must be computed before inForce is updated.
        const bool changed = inForce != QLatin1String(c.inForce);
        EXPECT_EQ(r.exitCode == 0, changed) << c.input << r.err.toStdString();
        if (!changed) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("administrator code not changed"))) << r.err.toStdString();
        }
        inForce = QString::fromLatin1(c.inForce);
        // Checked after refusals too, where it proves that the earlier code still opens.
        EXPECT_TRUE(domain::AdminCodeMatches(site.db(), inForce)) << c.input;
        EXPECT_EQ(domain::AdminCodeIsDefault(site.db()), inForce == QLatin1String("ZKVRT8461")) << c.input;
    }
    // Three rows above succeed, yet one record remains: a change replaces the site's code instead
    // of adding another.
    auto ds = site.db().query(QStringLiteral("select CodeHash, SetBy from cyAdminCode where CodeKind = 'site'"));
    ASSERT_EQ(ds->recordCount(), 1);
    // Ignoring case catches the code both as typed and in its upper-case form.
    EXPECT_FALSE(ds->valueAt(0, 0).toString().contains(QStringLiteral("THIRD"), Qt::CaseInsensitive));
    // The last change was authorized by 0021, and that number is what gets recorded.
    EXPECT_EQ(ds->valueAt(0, 1).toString(), QStringLiteral("0021"));
    QString stored;
    domain::ReadConfigValue(site.configPath(), QStringLiteral("Site"), QStringLiteral("AdminCodeHash"), stored);
    EXPECT_TRUE(stored.isEmpty()) << stored.toStdString();
}

// No database file at the site: named with how to create one; nothing created.
TEST(HostCommands, MissingDatabaseIsNamedNotCreated)
{
    testsupport::TestSite site(false);
    // The suffixes are those of SQLite's write-ahead log and shared-memory files, which go
    // together with the database file. Removing a file that does not exist merely returns false.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(site.databasePath() + QLatin1String(suffix));
    const HostRun r = runHost({QStringLiteral("--site"), site.folder(), QStringLiteral("--module"), QStringLiteral("732"),
                               QStringLiteral("--operator"), QStringLiteral("admin"), QStringLiteral("--screenshot"),
                               site.path(QStringLiteral("x.png"))},
                              QString(), QStringLiteral("pw"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(site.databasePath()) && r.err.contains(QStringLiteral("--init"))) << r.err.toStdString();
    // SQLite by default creates a missing file when opening it, so a host that simply tried to
    // open the path would fail here.
    EXPECT_FALSE(QFileInfo::exists(site.databasePath()));
}

// An emptied hash opens nothing; a password is changed only with the
// current one or by an administrator (role kind 3); the first one is free.
TEST(HostCommands, PasswordsAreChangedOnlyByTheirOwnerOrAnAdministrator)
{
    testsupport::TestSite site;
    site.db().execute(QStringLiteral(
        "insert into sys_js(sys_jsbh, sys_jsmc, sys_jslx) values(6, '主管', 3);"
        "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status, jsbh) values(21, '0021', '0021', '李四', 0, 1, 6);"
        "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status, jsbh) values(22, '0022', '0022', '王五', 0, 1, "
        "1)"));
    const QStringList set = {QStringLiteral("--site"), site.folder(), QStringLiteral("--set-password")};
    // Reads the same database the host writes, so each change made by the child process can be
    // verified from here. No password is set through it, as the first one has to go through the
    // host.
    host::PasswordStore store(site.db());

    // The site's first password needs nobody's.
    ASSERT_EQ(runHost(set + QStringList{QStringLiteral("0021")}, QStringLiteral("pw-21\n")).exitCode, 0);
    struct Case {
        const char* target;
        const char* authorize; // "" for none
        const char* input;
        bool changed;
    };
    // The rows build on each other. Row four gives admin its first password, which row five then
    // uses correctly, so that refusal can only come from the role kind. Row six replaces pw-admin
    // by naming it as the current password.
    const Case cases[] = {
        {"admin", "", "pw-admin\n", false}, // someone else has one now
        {"admin", "", "pw-admin\nguess\n", false},
        {"admin", "0021", "pw-admin\nwrong\n", false}, // the administrator's password is wrong
        {"admin", "0021", "pw-admin\npw-21\n", true},  // an administrator allows it
        {"0022", "admin", "pw-22\npw-admin\n", false}, // admin's role kind is 1, not 3
        {"admin", "", "pw-admin2\npw-admin\n", true},  // the current password
        {"0021", "", "pw-21b\npw-21\n", true},
    };
    for (const Case& c : cases) {
        QStringList args = set + QStringList{QString::fromLatin1(c.target)};
        if (*c.authorize)
            args << QStringLiteral("--authorize") << QString::fromLatin1(c.authorize);
        // The first input line is the new password: "pw-admin\npw-21\n" yields "pw-admin".
        const QString newPassword = QString::fromLatin1(c.input).section('\n', 0, 0);
        const HostRun r = runHost(args, QString::fromLatin1(c.input));
        EXPECT_EQ(r.exitCode == 0, c.changed) << c.target << " " << c.input << r.err.toStdString();
        // One check covers both outcomes, because no row's new password equals the one its target
        // already has. After a refusal the new password must not open; after a change it must.
        EXPECT_EQ(store.verify(QString::fromLatin1(c.target), newPassword), c.changed) << c.target << " " << c.input;
    }

    // An operator whose hash was emptied in the database is refused, whatever the password.
    site.db().execute(QStringLiteral("update host_login set hash = '' where gonghao = 'admin'"));
    // The empty password is the telling case, since a plain comparison of empty with empty would
    // succeed.
    EXPECT_FALSE(store.verify(QStringLiteral("admin"), QString()));
    EXPECT_FALSE(store.verify(QStringLiteral("admin"), QStringLiteral("anything")));
    // The host's own login must refuse as well, not just the store called directly.
    const HostRun r = runHost({QStringLiteral("--site"), site.folder(), QStringLiteral("--module"), QStringLiteral("732"),
                               QStringLiteral("--operator"), QStringLiteral("admin"), QStringLiteral("--screenshot"),
                               site.path(QStringLiteral("x.png"))},
                              QString(), QStringLiteral("anything"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("login refused"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(site.path(QStringLiteral("x.png"))));
}

// gtest builds a new fixture object for each test, so every test has its own site object and
// starts with admin's password set.
class HostScreenshot : public ::testing::Test {
protected:
    // This is the site's first password, so one input line is enough and nobody has to authorize
    // it. If it fails, the fatal assertion keeps gtest from running the test body.
    void SetUp() override
    {
        const HostRun r =
            runHost({QStringLiteral("--site"), site.folder(), QStringLiteral("--set-password"), QStringLiteral("admin")},
                    QStringLiteral("pw-admin\n"));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // Logs in as op, opens the module and asks for a picture at png. The password travels in the
    // environment, and its default is the one set in SetUp.
    HostRun shoot(const QString& module, const QString& op, const QString& png,
                  const QString& password = QStringLiteral("pw-admin"))
    {
        return runHost({QStringLiteral("--site"), site.folder(), QStringLiteral("--module"), module, QStringLiteral("--operator"),
                        op, QStringLiteral("--screenshot"), png},
                       QString(), password);
    }
    testsupport::TestSite site;
};

TEST_F(HostScreenshot, RendersEachModulesWindow)
{
    for (const char* module : {"732", "733"}) {
        const QString png = site.path(QStringLiteral("w%1.png").arg(QLatin1String(module)));
        const HostRun r = shoot(QLatin1String(module), QStringLiteral("admin"), png);
        EXPECT_EQ(r.exitCode, 0) << module << r.err.toStdString();
        // QFileInfo reports size 0 for a missing file, so this checks both that the picture exists
        // and that it has content.
        EXPECT_TRUE(QFileInfo(png).size() > 0) << module;
        // The host reports messages shown to the operator on standard error after "message:", so a
        // window that came with one fails even if the picture was written.
        EXPECT_FALSE(r.err.contains(QStringLiteral("message:"))) << r.err.toStdString();
    }
    // The record the host wrote is the logged-in operator's.
    QString record;
    ASSERT_TRUE(domain::ReadConfigValue(site.configPath(), QStringLiteral("Config"), QStringLiteral("czyxx"), record));
    const auto fields = domain::DecodeOperatorRecord(record, domain::siteSettings().operatorRecordKey);
    // Decoding may yield nothing, and the next line dereferences the result, so this has to be
    // fatal.
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->value(1), QStringLiteral("admin"));
}

TEST_F(HostScreenshot, ClickOfAButtonTheWindowLacksFails)
{
    // btCel exists in the ledger's window; the misspelt name does not.
    const QString png = site.path(QStringLiteral("click.png"));
    // Calls runHost directly because shoot has no way to pass --click.
    const HostRun r = runHost({QStringLiteral("--site"), site.folder(), QStringLiteral("--module"), QStringLiteral("732"),
                               QStringLiteral("--operator"), QStringLiteral("admin"), QStringLiteral("--screenshot"), png,
                               QStringLiteral("--click"), QStringLiteral("btCel,btNoSuchButton")},
                              QString(), QStringLiteral("pw-admin"));
    EXPECT_NE(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no button btNoSuchButton"))) << r.err.toStdString();
    // Shows that the comma-separated names are looked up one by one: only the missing button is
    // reported.
    EXPECT_FALSE(r.err.contains(QStringLiteral("no button btCel"))) << r.err.toStdString();
}

TEST_F(HostScreenshot, TermConsoleWithoutSecurityPasswordShowsTheMessageAndNoWindow)
{
    const QString png = site.path(QStringLiteral("w702.png"));
    HostRun r = shoot(QStringLiteral("702"), QStringLiteral("admin"), png);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("message: 系统提示: 未设置安全秘码，请先设置安全秘码！"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(png));

    // An update changes only an existing row, so the site must already hold a SYSMM parameter. The
    // second run has the same arguments as the first, which ties its success to this value.
    site.db().execute(QStringLiteral("update cyParam set ParaValue = 'MTIzNDU2' where ParaName = 'SYSMM'"));
    r = shoot(QStringLiteral("702"), QStringLiteral("admin"), png);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(png));
}

TEST_F(HostScreenshot, RefusesWrongPasswordsAndOperatorsWithoutTheRight)
{
    const QString png = site.path(QStringLiteral("x.png"));
    HostRun r = shoot(QStringLiteral("732"), QStringLiteral("admin"), png, QStringLiteral("wrong"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(png));

    // Role 7 has kind 0, and employee 0030 is given that role.
    site.db().execute(QStringLiteral("insert into sys_js(sys_jsbh, sys_jsmc, sys_jslx) values(7, '访客', 0);"
                                     "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status, jsbh) values(30, "
                                     "'0030', '0030', '赵六', 0, 1, 7)"));
    // With a valid password the login itself succeeds, so the refusal below comes from the missing
    // right to the module, as the expected message confirms.
    host::PasswordStore(site.db()).setPassword(QStringLiteral("0030"), QStringLiteral("pw-0030"));
    r = shoot(QStringLiteral("732"), QStringLiteral("0030"), png, QStringLiteral("pw-0030"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("message: 系统提示: 您没有使用此模块的权限"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(png));
}

} // namespace
