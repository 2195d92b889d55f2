// A new site in one command, and the names of the keys a site's Config.ini
// lacks: the host and the jobs refuse such a site, naming the key, with a
// non-zero exit status.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "domain/site/config.h"
#include "domain/site/site_config.h"
#include "platform/text/codepage.h"
#include "platform/text/inifile.h"

using namespace canteen;

namespace {

// Ends with a slash, so run() can append the bare program name.
const QString kBin = QStringLiteral(CANTEEN_BINARY_DIR "/bin/");
// Distinctive enough that finding its bytes in a file of the site means it was written there, not
// that it matched by chance.
const QString kAdminPassword = QStringLiteral("Zq7-first-admin");
// Six digits that do not simply count upwards. RefusalsLeaveNoHalfSite shows the other side: a
// rising run and a five-digit number are turned down.
const QString kSecurityPassword = QStringLiteral("135790");

// An exitCode of -1 stands for a program that did not end normally, which keeps a crash apart from
// the exit statuses the tests expect.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs one program of the build to its end and returns what it printed. The input goes to its
// standard input, while the password travels in the environment. CANTEEN_PASSWORD is first removed
// from the inherited environment, so a value set in the developer's shell cannot decide a test; it
// is set again only when the caller gives one.
ProgramRun run(const QString& program, const QStringList& args, const QString& input = QString(),
               const QString& password = QString())
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("CANTEEN_PASSWORD"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("CANTEEN_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(kBin + program, args);
    p.write(input.toUtf8());
    // Ends the child's input once the text is written. A program that reads up to the end of its
    // input would otherwise wait until the timeout, also when the input is empty.
    p.closeWriteChannel();
    // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
    // returns one.
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The input is two lines, the first administrator's password and then the security password; the
// refusal cases below leave out or spoil one of them.
ProgramRun newSite(const QString& folder, const QString& input)
{
    return run(QStringLiteral("canteen-host"), {QStringLiteral("--new-site"), folder}, input);
}

// Paths are relative to the folder and sorted, so lists of different folders can be compared and a
// whole list can be checked for equality. The filter does not ask for hidden files, so they are
// not listed.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A file that cannot be opened reads as empty, the same as a file with no content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// All steps share one site and build on each other: the modules, the jobs and the password change
// work on what the new-site command made, with the title written to Config.ini in between. A step
// moved or left out changes the state the later ones start from.
TEST(NewSite, MadeByOneCommandOpensInTheHostAndTheJobRunsOnIt)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A folder below the temporary one that does not exist yet; the command has to make it.
    const QString site = tmp.filePath(QStringLiteral("canteen"));
    const ProgramRun made = newSite(site, kAdminPassword + QStringLiteral("\n") + kSecurityPassword + QStringLiteral("\n"));
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    // Config.ini: GBK with CRLF, every key the suite reads at its default.
    const QByteArray config = readAll(site + QStringLiteral("/Config.ini"));
    // Starts as Utf8 so that the check for Gbk can pass only if the detection really sets it.
    text::CodePage detected = text::CodePage::Utf8;
    text::decodeDetected(config, &detected);
    EXPECT_EQ(detected, text::CodePage::Gbk);
    // Equal counts mean that no line feed stands without a carriage return before it.
    EXPECT_EQ(config.count("\r\n"), config.count('\n'));
    text::IniFile ini;
    ASSERT_TRUE(ini.load(site + QStringLiteral("/Config.ini")));
    // The presence of the key is checked apart from its value, because an absent key and one with
    // an empty default could give the same text.
    for (const domain::SiteConfigKey& k : domain::SiteConfigKeys()) {
        bool exists = false;
        EXPECT_EQ(ini.value(k.section, k.key, &exists), k.value) << k.key.toStdString();
        EXPECT_TRUE(exists) << k.section.toStdString() << " " << k.key.toStdString();
    }
    EXPECT_TRUE(domain::SiteConfigProblems(site).isEmpty()) << domain::SiteConfigProblems(site).join(' ').toStdString();

    // The language files and report templates of site/, the driver libraries of the build.
    const QStringList files = filesBelow(site);
    // Checked in one direction only: the new site may hold more than the templates, such as
    // Config.ini and canteen.db, but none of the templates may be lacking.
    for (const QString& f : filesBelow(QStringLiteral(CANTEEN_SOURCE_DIR "/site")))
        EXPECT_TRUE(files.contains(f)) << f.toStdString();
    // The build keeps the drivers under sim/CY and the site under CY, hence the prefix before
    // comparing.
    for (const QString& f : filesBelow(QStringLiteral(CANTEEN_BINARY_DIR "/sim/CY")))
        EXPECT_TRUE(files.contains(QStringLiteral("CY/") + f)) << f.toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("canteen.db")));
    // The password is in no file of the site.
    for (const QString& f : files)
        EXPECT_FALSE(readAll(site + QLatin1Char('/') + f).contains(kAdminPassword.toUtf8())) << f.toStdString();

    // A later write keeps the file GBK (a plain ASCII file would turn UTF-8 here).
    ASSERT_TRUE(domain::WriteConfigValue(site + QStringLiteral("/Config.ini"), QStringLiteral("cy_para"),
                                         QStringLiteral("PRINT_TITLE"), QStringLiteral("第一食堂 欢迎光临")));
    // Looks at the raw bytes, since a reader that detects the encoding would hide the difference.
    // The four characters take 8 bytes in GBK and 12 in UTF-8, so both the presence of the one and
    // the absence of the other are checked.
    const QByteArray written = readAll(site + QStringLiteral("/Config.ini"));
    EXPECT_TRUE(written.contains(text::encode(QStringLiteral("第一食堂"), text::CodePage::Gbk)));
    EXPECT_FALSE(written.contains(QStringLiteral("第一食堂").toUtf8()));

    // Each module opens for the administrator.
    for (const QString& module : {QStringLiteral("702"), QStringLiteral("732"), QStringLiteral("733")}) {
        // One picture for each module, so an earlier module's window cannot stand in for one that
        // failed to open.
        const QString shot = tmp.filePath(QStringLiteral("window-%1.png").arg(module));
        const ProgramRun opened =
            run(QStringLiteral("canteen-host"),
                {QStringLiteral("--site"), site, QStringLiteral("--module"), module, QStringLiteral("--operator"),
                 QStringLiteral("admin"), QStringLiteral("--screenshot"), shot},
                QString(), kAdminPassword);
        EXPECT_EQ(opened.exitCode, 0) << module.toStdString() << ": " << opened.err.toStdString();
        // A missing or unreadable picture loads as a null image of width 0, so the width check
        // also fails when no screenshot was written.
        const QImage image(shot);
        EXPECT_GT(image.width(), 300) << module.toStdString();
    }
    // The same call as for module 732 above but for the password and the picture's name, so the
    // refusal can only come from the password.
    const ProgramRun wrong =
        run(QStringLiteral("canteen-host"),
            {QStringLiteral("--site"), site, QStringLiteral("--module"), QStringLiteral("732"), QStringLiteral("--operator"),
             QStringLiteral("admin"), QStringLiteral("--screenshot"), tmp.filePath(QStringLiteral("refused.png"))},
            QString(), QStringLiteral("not-the-password"));
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("login refused")));

    // The jobs run on it: consolidation of an empty site, and a gather that finds no terminal yet.
    const ProgramRun consolidate =
        run(QStringLiteral("canteen-job"), {QStringLiteral("--site"), site, QStringLiteral("consolidate")});
    EXPECT_EQ(consolidate.exitCode, 0) << consolidate.err.toStdString();
    // The number after the colon is 0 because the new site has no cards yet.
    EXPECT_TRUE(consolidate.out.contains(QStringLiteral("14. card balances: 0")));
    const ProgramRun gather = run(QStringLiteral("canteen-job"), {QStringLiteral("--site"), site, QStringLiteral("gather")});
    // Having no terminals gets a status of its own, 3, apart from the 2 that the refusals in these
    // tests give.
    EXPECT_EQ(gather.exitCode, 3) << gather.err.toStdString();
    EXPECT_TRUE(gather.err.contains(QStringLiteral("请先添加餐饮机！"))) << gather.err.toStdString();

    // The first administrator may give another operator a password.
    const ProgramRun person = run(QStringLiteral("canteen-sql"),
                                  {QStringLiteral("--db"), site + QStringLiteral("/canteen.db"), QStringLiteral("-e"),
                                   QStringLiteral("insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status, jsbh) "
                                                  "values(21, '0021', '0021', '李四', 0, 1, 1)")});
    // An ASSERT, as the password runs below need this operator to exist.
    ASSERT_EQ(person.exitCode, 0) << person.err.toStdString();
    // Shared by both runs, which differ only in their input: first the new password for 0021, then
    // the password of the authorising administrator. The wrong second line is tried first and must
    // end with 2, the right one with 0.
    const QStringList setOther = {QStringLiteral("--site"),         site,
                                  QStringLiteral("--set-password"), QStringLiteral("0021"),
                                  QStringLiteral("--authorize"),    QStringLiteral("admin")};
    const ProgramRun refused = run(QStringLiteral("canteen-host"), setOther, QStringLiteral("pw-21\nnot-the-password\n"));
    EXPECT_EQ(refused.exitCode, 2);
    const ProgramRun other =
        run(QStringLiteral("canteen-host"), setOther, QStringLiteral("pw-21\n") + kAdminPassword + QStringLiteral("\n"));
    EXPECT_EQ(other.exitCode, 0) << other.err.toStdString();
}

// Refused requests leave nothing behind, and an existing folder as it was.
TEST(NewSite, RefusalsLeaveNoHalfSite)
{
    // One request that must be refused, with a piece of the message that tells why. The message is
    // checked so that a refusal for some other reason does not pass.
    struct Case {
        const char* name;
        bool existingFile; // the folder exists and holds a file
        QString input;
        const char* reason;
    };
    // Each case spoils one thing, and the rest is valid as far as the input goes. The first one
    // has two good passwords, so only the file in the folder can cause the refusal.
    const Case cases[] = {
        {"folder not empty", true, kAdminPassword + "\n" + kSecurityPassword + "\n", "is not empty"},
        {"no administrator password", false, QStringLiteral("\n") + kSecurityPassword + "\n", "empty administrator password"},
        {"no input at all", false, QString(), "empty administrator password"},
        {"weak security password", false, kAdminPassword + "\n123456\n", "密码无效或为弱密码"},
        {"security password too short", false, kAdminPassword + "\n13579\n", "密码无效或为弱密码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary folder for each case, so nothing left by one refusal can affect the
        // next.
        QTemporaryDir tmp;
        const QString site = tmp.filePath(QStringLiteral("canteen"));
        if (c.existingFile) {
            QDir().mkpath(site);
            QFile f(site + QStringLiteral("/notes.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("kept");
        }
        const ProgramRun r = newSite(site, c.input);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
        // A folder that was there before must hold exactly its one file, and a folder that was not
        // there must not have been made, not even empty.
        if (c.existingFile)
            EXPECT_EQ(filesBelow(site), QStringList{QStringLiteral("notes.txt")});
        else
            EXPECT_FALSE(QFileInfo::exists(site));
    }
}

// Each missing or unreadable key is named, by the check and by the host and
// the job, which refuse with exit status 2 before they touch the database.
TEST(SiteConfig, NamesEachMissingOrUnreadableKey)
{
    // One change to a good Config.ini and the start of the message it must bring. The change is a
    // function, because removing a key and setting one are different calls.
    struct Case {
        const char* name;
        std::function<void(text::IniFile&)> change; // on a copy of the GBK sample
        const char* problem;                        // "" for none
    };
    // The returned lambda copies the two pointers, not the texts. That holds because they point to
    // string literals, which live as long as the program; a pointer into a temporary would dangle
    // by the time the change is applied.
    const auto remove = [](const char* section, const char* key) {
        return [=](text::IniFile& ini) { ini.removeKey(QString::fromLatin1(section), QString::fromLatin1(key)); };
    };
    const auto set = [](const char* section, const char* key, const char* value) {
        return [=](text::IniFile& ini) {
            ini.setValue(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromUtf8(value));
        };
    };
    // The unchanged sample comes first as the control: it must bring no problem, so each later
    // message is due to its own change. DB_type is tried both as a text and as a number other than
    // 1, and both give the same kind of message with the value quoted.
    const Case cases[] = {
        {"the sample as it is", [](text::IniFile&) {}, ""},
        {"DB_type missing", remove("Config", "DB_type"), "Config.ini: [Config] DB_type missing"},
        {"DB_type not a number", set("Config", "DB_type", "SQL"), "Config.ini: [Config] DB_type is \"SQL\", not 1"},
        {"DB_type out of range", set("Config", "DB_type", "3"), "Config.ini: [Config] DB_type is \"3\", not 1"},
        {"Language missing", remove("Config", "Language"), "Config.ini: [Config] Language missing"},
        {"Language without its file", set("Config", "Language", "2"), "Language/English.ini missing"},
        {"debug missing", remove("Config", "debug"), "Config.ini File Read Error! Config.ini: [Config] debug missing"},
        {"debug not a number", set("Config", "debug", "yes"),
         "Config.ini File Read Error! Config.ini: [Config] debug is \"yes\", not a whole number"},
        {"unknown database kind", set("Database", "Connection", "mysql:pwd=secret"),
         "Config.ini: [Database] Connection is neither sqlite:FILE nor odbc:CONNECTION-STRING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString site = tmp.path() + QLatin1Char('/');
        QDir().mkpath(site + QStringLiteral("Language"));
        // Only the Chinese file is copied. This is what makes Language=2 fail on the missing
        // English.ini, while the sample as it is finds its file.
        ASSERT_TRUE(QFile::copy(QStringLiteral(CANTEEN_SOURCE_DIR "/site/Language/Chinese.ini"),
                                site + QStringLiteral("Language/Chinese.ini")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CANTEEN_SOURCE_DIR "/tests/platform/text/data/Config-gbk.ini"),
                                site + QStringLiteral("Config.ini")));
        // QFile::copy takes over the permissions of the source. If the source tree is read-only,
        // the copy would be too, and saving the change below would fail.
        QFile::setPermissions(site + QStringLiteral("Config.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        text::IniFile ini;
        ASSERT_TRUE(ini.load(site + QStringLiteral("Config.ini")));
        c.change(ini);
        ASSERT_TRUE(ini.save());
        // The save must not change the encoding, or the programs would be tested on a UTF-8 file
        // instead of a GBK one.
        EXPECT_EQ(ini.codePage(), text::CodePage::Gbk);

        const QStringList problems = domain::SiteConfigProblems(site);
        // The control case ends here: the runs below expect a refusal, and this case has none.
        if (*c.problem == 0) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(' ').toStdString();
            continue;
        }
        // Exactly one problem, so a single bad key does not bring follow-up messages. It is an
        // ASSERT because the next lines read problems[0].
        ASSERT_EQ(problems.size(), 1) << problems.join(' ').toStdString();
        // Only the start is compared, so the message may go on after the expected text.
        EXPECT_TRUE(problems[0].startsWith(QString::fromUtf8(c.problem))) << problems[0].toStdString();
        // A connection string can hold a password, so the message names the key without repeating
        // its value. Only the mysql case contains the word looked for here.
        EXPECT_FALSE(problems[0].contains(QStringLiteral("secret")));

        // A password is supplied, so the refusal cannot be put down to a missing one; the message
        // then has to name the same key as the check did.
        const ProgramRun host =
            run(QStringLiteral("canteen-host"),
                {QStringLiteral("--site"), site, QStringLiteral("--module"), QStringLiteral("732"), QStringLiteral("--operator"),
                 QStringLiteral("admin"), QStringLiteral("--screenshot"), tmp.filePath(QStringLiteral("x.png"))},
                QString(), kAdminPassword);
        EXPECT_EQ(host.exitCode, 2);
        EXPECT_TRUE(host.err.contains(QString::fromUtf8(c.problem))) << host.err.toStdString();
        const ProgramRun job =
            run(QStringLiteral("canteen-job"), {QStringLiteral("--site"), site, QStringLiteral("consolidate")});
        EXPECT_EQ(job.exitCode, 2);
        EXPECT_TRUE(job.err.contains(QString::fromUtf8(c.problem))) << job.err.toStdString();
        // Refused before the database: none was made.
        EXPECT_FALSE(QFileInfo::exists(site + QStringLiteral("canteen.db")));
    }

    // No Config.ini at all.
    QTemporaryDir empty;
    // Without the file there is one problem about the file itself, not one for each key it would
    // have held.
    const QStringList none = domain::SiteConfigProblems(empty.path());
    ASSERT_EQ(none.size(), 1);
    EXPECT_TRUE(none[0].startsWith(QStringLiteral("Config.ini missing in"))) << none[0].toStdString();
    const ProgramRun job = run(QStringLiteral("canteen-job"), {QStringLiteral("--site"), empty.path(), QStringLiteral("gather")});
    EXPECT_EQ(job.exitCode, 2);
    EXPECT_TRUE(job.err.contains(QStringLiteral("Config.ini missing in"))) << job.err.toStdString();
}
