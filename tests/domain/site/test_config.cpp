#include <gtest/gtest.h>

#include "domain/site/config.h"
#include "domain/site/messages.h"
#include "platform/core/host_environment.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/text/codepage.h"
#include "test_site.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace canteen::domain;
using canteen::text::CodePage;

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray sampleBytes(const char* name)
{
    return readBytes(QStringLiteral(CANTEEN_SOURCE_DIR "/tests/platform/text/data/") + name);
}

// A host folder in a temp folder, the host folder while it lives.
struct Site {
    QTemporaryDir dir;
    Site() { canteen::HostEnvironment::setHostFolder(dir.path()); }
    ~Site() { canteen::HostEnvironment::setHostFolder(QString()); }

    QString folder() const { return dir.path() + "/"; }
    QString config() const { return folder() + "Config.ini"; }

    void write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = folder() + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    void writeConfig(const QByteArray& text) { write("Config.ini", text); }

    // A language file whose messages are prefix + n for n = 1 .. count.
    void writeLanguage(const QString& fileName, const QString& section, const QString& prefix, int count,
                       const QByteArray& extra = {})
    {
        QByteArray text = "[" + section.toUtf8() + "]\n";
        for (int n = 1; n <= count; ++n)
            text += "MSG" + QByteArray::number(n) + "=" + prefix.toUtf8() + QByteArray::number(n) + "\n";
        write("Language/" + fileName, text + extra);
    }
};

struct RecordingReport {
    QStringList texts;
    QStringList titles;
    ConfigErrorReport fn()
    {
        return [this](const QString& text, const QString& title) {
            texts << text;
            titles << title;
        };
    }
};

// LoadSettings on fresh values.
ModuleState loadSettings(bool reportPlugin, MessageTable* messages = nullptr)
{
    ModuleState state;
    MessageTable own;
    LoadSettings(reportPlugin, state, messages ? *messages : own);
    return state;
}

QString encoded(const QStringList& fields, quint8 key = siteSettings().operatorRecordKey)
{
    return EncodeOperatorRecord(fields, key).value_or(QString());
}

} // namespace

// ---- host folder --------------------------------------------------------------

TEST(HostFolder, IsTheHostEnvironmentsFolder)
{
    Site site;
    EXPECT_EQ(HostFolder(), site.folder());
    canteen::HostEnvironment::setHostFolder("/srv/site");
    EXPECT_EQ(HostFolder(), "/srv/site/");
}

TEST(HostFolder, ConfigFileNameWithoutRegardToCase)
{
    Site site;
    EXPECT_EQ(ConfigPath(), site.folder() + "Config.ini");
    site.write("CONFIG.INI", "[Config]\ndebug=0\n");
    EXPECT_EQ(ConfigPath(), site.folder() + "CONFIG.INI");
    QString v;
    EXPECT_TRUE(ReadConfigValue(ConfigPath(), "config", "DEBUG", v));
    EXPECT_EQ(v, "0");
}

// ---- ReadConfigValue / WriteConfigValue ---------------------------------------------

TEST(ConfigValue, ExistingEmptyKeyAndMissingKey)
{
    Site site;
    site.writeConfig("[Config]\r\nFKWebUrl=\r\nTCP=0\r\n");
    QString v = "stale";
    EXPECT_TRUE(ReadConfigValue(site.config(), "Config", "FKWebUrl", v));
    EXPECT_EQ(v, "");
    v = "stale";
    EXPECT_FALSE(ReadConfigValue(site.config(), "Config", "FKWebKEY", v));
    EXPECT_EQ(v, "");
    v = "stale";
    EXPECT_FALSE(ReadConfigValue(site.folder() + "missing.ini", "Config", "TCP", v));
    EXPECT_EQ(v, "");
}

TEST(ConfigValue, GbkFileWrittenBackUnchangedButTheKey)
{
    Site site;
    const QByteArray original = sampleBytes("Config-gbk.ini");
    ASSERT_FALSE(original.isEmpty());
    site.writeConfig(original);

    ASSERT_TRUE(WriteConfigValue(site.config(), "cy_para", "PRINT_END", u("欢迎再来")));
    QByteArray expected = original;
    const QByteArray oldLine = "PRINT_END=" + canteen::text::encode(u("谢谢惠顾，请妥善保管餐卡"), CodePage::Gbk);
    ASSERT_TRUE(expected.contains(oldLine));
    expected.replace(oldLine, "PRINT_END=" + canteen::text::encode(u("欢迎再来"), CodePage::Gbk));
    EXPECT_EQ(readBytes(site.config()), expected);

    QString v;
    EXPECT_TRUE(ReadConfigValue(site.config(), "cy_para", "PRINT_TITLE", v));
    EXPECT_EQ(v, u("第一食堂 欢迎光临"));
}

TEST(ConfigValue, WriteFailureIsReported)
{
    Site site;
    EXPECT_FALSE(WriteConfigValue(site.folder() + "no-such-folder/Config.ini", "Config", "a", "1"));
    EXPECT_FALSE(WriteConfigValue(site.config(), "Config", "a", "1\r\nDB_type=9"));
    EXPECT_FALSE(QFile::exists(site.config()));
    EXPECT_TRUE(WriteConfigValue(site.config(), "Config", "a", "1")); // creates the file
    QString v;
    EXPECT_TRUE(ReadConfigValue(site.config(), "Config", "A", v));
    EXPECT_EQ(v, "1");
}

// ---- LoadSettings ----------------------------------------------------------------------

TEST(LoadSettings, LanguageSelectsTheMessageFile)
{
    struct Case {
        const char* language;
        const char* name;
        const char* message1;
    };
    const Case cases[] = {
        {"1", "Chinese", "中文1"},
        {"2", "English", "English1"},
        {"3", "", ""},
        {"x", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Site site;
        site.writeLanguage("Chinese.ini", "uPublicFunction", u("中文"), 20);
        site.writeLanguage("ENGLISH.INI", "uPublicFunction", "English", 20); // names match without regard to case
        site.write("Language/.ini", "[uPublicFunction]\nMSG1=none\n");
        site.writeConfig("[Config]\nDB_type=2\nLanguage=" + QByteArray(c.language) + "\nSkin_NO=03\n");

        MessageTable messages;
        const ModuleState state = loadSettings(false, &messages);
        EXPECT_TRUE(state.settings.loaded);
        EXPECT_EQ(state.settings.dbKind, 2);
        EXPECT_EQ(state.settings.skinNo, "03");
        EXPECT_EQ(state.settings.languageName, c.name);
        EXPECT_EQ(messages.at(1), u(c.message1));
        const bool any = *c.message1 != 0;
        EXPECT_EQ(messages.count(), any ? 20 : 0);
        // Company name and operator name start from messages 18 and 19.
        EXPECT_EQ(state.companyName, any ? messages.at(18) : QString());
        EXPECT_EQ(state.operatorValues.OperatorName, any ? messages.at(19) : QString());
    }
}

TEST(LoadSettings, RequiredKeysStopTheLoading)
{
    struct Case {
        const char* name;
        QByteArray config;
        bool loaded;
        int dbKind;
        bool skinWritten;
    };
    const Case cases[] = {
        {"no DB_type", "[Config]\nLanguage=1\n", false, 0, false},
        {"no Language", "[Config]\nDB_type=1\n", false, 0, false},
        {"DB_type not a number", "[Config]\nDB_type=two\nLanguage=1\n", false, 0, true},
        {"complete", "[Config]\nDB_type=1\nLanguage=1\n", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.writeLanguage("Chinese.ini", "uPublicFunction", "m", 3);
        site.writeConfig(c.config);
        MessageTable messages;
        const ModuleState state = loadSettings(false, &messages);
        EXPECT_TRUE(state.settings.configFound);
        EXPECT_EQ(state.settings.loaded, c.loaded);
        EXPECT_EQ(state.settings.dbKind, c.dbKind);
        EXPECT_EQ(messages.count(), c.loaded ? 3 : 0);
        QString skin;
        EXPECT_EQ(ReadConfigValue(site.config(), "Config", "Skin_NO", skin), c.skinWritten);
        EXPECT_EQ(readBytes(site.config()), c.skinWritten ? c.config + "Skin_NO=01\n" : c.config);
    }

    Site empty; // no Config.ini at all
    const ModuleState state = loadSettings(true);
    EXPECT_FALSE(state.settings.configFound);
    EXPECT_EQ(state.settings.dbKind, 0);
    EXPECT_FALSE(QFile::exists(empty.config()));
}

TEST(LoadSettings, ReportPluginsFillInOtherModulesKeys)
{
    Site site;
    const QByteArray original = sampleBytes("Config-gbk.ini");
    site.writeConfig(original);

    // The terminal console leaves them alone.
    EXPECT_TRUE(loadSettings(false).settings.loaded);
    EXPECT_EQ(readBytes(site.config()), original);

    const ModuleState state = loadSettings(true);

    // Missing keys in the order of the table, after the last key of [Config];
    // FirstRun exists here, and FKGetInfoSec's default goes under FKGetInfoMins.
    const QStringList added = {
        "rzbd_enable=0",
        "FKDispNum=0",
        "FKPrnEWM=0",
        "FKAutoPrn=0",
        "FKMJQX=0",
        "FKMJQXXZ=0",
        "EmpJCMJQX=1",
        "FKReaderType=1",
        "FKCapIndex=0",
        "FKCapIndexFBL=0",
        "FKDZJC=0",
        "FKWebUrl=",
        "FKWebKEY=" + siteSettings().fkWebKeyDefault,
        "FKEnterID=1001",
        "FKMustConfirm=0",
        "FKGetInfo=0",
        "FKGetInfoMins=5",
        "FKWGDevSN=",
        "FKWGDevIP=",
        "FKInType=1",
        "FKOutType=1",
        "FKInOutSFZ=0",
        "FKYyxxLX=1",
    };
    QByteArray expected = original;
    expected.replace("FKReaderPort=1001\r\n", "FKReaderPort=1001\r\n" + added.join("\r\n").toLatin1() + "\r\n");
    EXPECT_EQ(readBytes(site.config()), expected);
    EXPECT_EQ(siteSettings().fkWebKeyDefault.size(), 8);

    const OtherModuleKeys& k = state.settings.otherModules;
    EXPECT_EQ(state.settings.firstRun, "0");
    EXPECT_EQ(k.values.value("WGType"), "2");
    EXPECT_EQ(k.values.value("FKGetInfoSec"), "5");
    EXPECT_DOUBLE_EQ(k.fscore, 0.65);
    EXPECT_EQ(k.fkReaderPort, 1001);
    EXPECT_EQ(k.fkGetInfo, "1");

    // A second loading finds everything and writes nothing.
    loadSettings(true);
    EXPECT_EQ(readBytes(site.config()), expected);
}

TEST(LoadSettings, ParsedValuesOfOtherModulesKeys)
{
    struct Case {
        const char* line;
        double fscore;
        int readerPort;
        int capIndex;
        int dzjc;
        const char* getInfo;
        const char* firstRun;
    };
    const Case cases[] = {
        {"fscore=0.3", 0.51, 1001, 0, 0, "1", "1"},       {"fscore=0.51", 0.51, 1001, 0, 0, "1", "1"},
        {"fscore=0.8", 0.8, 1001, 0, 0, "1", "1"},        {"fscore=high", 0.65, 1001, 0, 0, "1", "1"},
        {"FKReaderPort=COM", 0.65, 1001, 0, 0, "1", "1"}, {"FKReaderPort=1003", 0.65, 1003, 0, 0, "1", "1"},
        {"FKCapIndex=x", 0.65, 1001, 0, 0, "1", "1"},     {"FKCapIndex=2", 0.65, 1001, 2, 0, "1", "1"},
        {"FKDZJC=x", 0.65, 1001, 0, 1, "1", "1"},         {"FKYyxxLX=0", 0.65, 1001, 0, 0, "0", "1"},
        {"FKYyxxLX=2", 0.65, 1001, 0, 0, "1", "1"},       {"FirstRun=0", 0.65, 1001, 0, 0, "1", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Site site;
        site.writeConfig("[Config]\nDB_type=1\nLanguage=3\n" + QByteArray(c.line) + "\n");
        const ModuleState state = loadSettings(true);
        const OtherModuleKeys& k = state.settings.otherModules;
        EXPECT_DOUBLE_EQ(k.fscore, c.fscore);
        EXPECT_EQ(k.fkReaderPort, c.readerPort);
        EXPECT_EQ(k.fkCapIndex, c.capIndex);
        EXPECT_EQ(k.fkDzjc, c.dzjc);
        EXPECT_EQ(k.fkGetInfo, c.getInfo);
        EXPECT_EQ(state.settings.firstRun, c.firstRun);
        // FirstRun is read, never written back.
        QString v;
        EXPECT_EQ(ReadConfigValue(site.config(), "Config", "FirstRun", v), QByteArray(c.line) == "FirstRun=0");
    }
}

// ---- messages ------------------------------------------------------------------------------

TEST(Messages, LoadingStopsAtTheFirstGapOrAtTheCapacity)
{
    struct Case {
        const char* name;
        int written;
        QByteArray extra;
        int capacity;
        int loaded;
    };
    const Case cases[] = {
        {"twelve, then MSG14", 12, "MSG14=after the gap\n", 50, 12},
        {"empty MSG13", 12, "MSG13=\nMSG14=after\n", 50, 12},
        {"blank MSG13", 12, "MSG13=   \nMSG14=after\n", 50, 12},
        {"sixty", 60, {}, 50, 50},
        {"window table of five", 8, {}, 5, 5},
        {"none", 0, {}, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.writeLanguage("Chinese.ini", "uPublicFunction", "text ", c.written, c.extra);
        const MessageTable t = LoadLanguageMessages("Chinese", "uPublicFunction", c.capacity);
        EXPECT_EQ(t.capacity(), c.capacity);
        EXPECT_EQ(t.count(), c.loaded);
        for (int n = 1; n <= c.capacity + 1; ++n)
            EXPECT_EQ(t.at(n), n <= c.loaded ? "text " + QString::number(n) : QString()) << n;
        EXPECT_EQ(t.at(0), QString());
    }
}

TEST(Messages, SharedMessagesAndPlaceholder)
{
    Site site;
    site.writeLanguage("English.ini", "uPublicFunction", "Shared ", 12);
    site.writeConfig("[Config]\nDB_type=2\nLanguage=2\n");
    LoadSettings(false);
    EXPECT_EQ(Module().settings.dbKind, 2);
    EXPECT_EQ(Message(2), "Shared 2");
    EXPECT_EQ(Message(13), "");
    EXPECT_EQ(DisplayMessage(12), "Shared 12");
    EXPECT_EQ(DisplayMessage(13), "MSG13");
    EXPECT_EQ(Message(51), "");
}

TEST(Messages, TreeAndWindowSections)
{
    Site site;
    site.write("language/chinese.INI",
               u("[TreeDeptUser]\nMSG1=全部部门\nMSG2=人员\n"
                 "[Tfrm_TxnLedger]\nCaption=消费明细\nbtnQuery.Caption=查询\nDBGrid.kh.picklist=a|b\n  MSG1 =  第一条  \n")
                   .toUtf8());
    EXPECT_EQ(LanguageFilePath("Chinese"), site.folder() + "language/chinese.INI");
    EXPECT_EQ(LanguageFilePath(""), "");
    EXPECT_EQ(LanguageFilePath("../Config"), "");

    const MessageTable tree = LoadLanguageMessages("Chinese", "TreeDeptUser");
    EXPECT_EQ(tree.count(), 2);
    EXPECT_EQ(tree.at(1), u("全部部门"));

    const SectionTexts texts = WindowTexts("Chinese", "TFRM_TXNLEDGER");
    EXPECT_EQ(texts.value("caption"), u("消费明细"));
    EXPECT_EQ(texts.value("BTNQUERY.caption"), u("查询"));
    EXPECT_EQ(SplitText(texts.value("DBGrid.kh.picklist"), "|"), QStringList({"a", "b"}));
    bool exists = true;
    EXPECT_EQ(texts.value("btnClose.Caption", &exists), "");
    EXPECT_FALSE(exists);
    EXPECT_EQ(texts.keys(), QStringList({"Caption", "btnQuery.Caption", "DBGrid.kh.picklist", "MSG1"}));
    MessageTable windowMessages(10);
    EXPECT_EQ(LoadMessages(texts, windowMessages), 1);
    EXPECT_EQ(windowMessages.at(1), u("第一条"));

    EXPECT_TRUE(WindowTexts("English", "Tfrm_TxnLedger").isEmpty());
}

// ---- SplitText -------------------------------------------------------------------------------

TEST(SplitText, PartsBetweenDelimiters)
{
    struct Case {
        const char* text;
        const char* delimiter;
        QStringList parts;
    };
    const Case cases[] = {
        {"a|b|", "|", {"a", "b", ""}},
        {"abc", "|", {"abc"}},
        {"", "|", {""}},
        {"|", "|", {"", ""}},
        {"a||b", "|", {"a", "", "b"}},
        {"1201|admin|张三|01|2|x", "|", {"1201", "admin", u("张三"), "01", "2", "x"}},
        {"a, b,c", ",", {"a", " b", "c"}},
        {"x--y", "--", {"x", "y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitText(u(c.text), c.delimiter), c.parts) << c.text;
}

// ---- operator record ------------------------------------------------------------------------------

TEST(OperatorRecord, EncodeDecodeRoundTrip)
{
    const QStringList fields = {"1305", "A0031", u("李四"), "0102", "3", "any"};
    for (quint8 key : {quint8(0), quint8(0x5A), siteSettings().operatorRecordKey, quint8(0xFF)}) {
        const std::optional<QString> hex = EncodeOperatorRecord(fields, key);
        ASSERT_TRUE(hex.has_value());
        EXPECT_EQ(hex->size() % 2, 0);
        EXPECT_EQ(*hex, hex->toUpper());
        EXPECT_EQ(DecodeOperatorRecord(*hex, key), fields) << int(key);
        EXPECT_EQ(DecodeOperatorRecord(hex->toLower(), key), fields) << int(key);
    }
    // With the built-in key the record is not readable as it stands; with
    // key 0 it would be.
    const QStringList admin = {"1201", "admin", u("系统管理员"), "0", "1", ""};
    ASSERT_TRUE(QByteArray::fromHex(encoded(admin, 0).toLatin1()).contains("admin"));
    EXPECT_FALSE(QByteArray::fromHex(encoded(admin).toLatin1()).contains("admin"));

    EXPECT_FALSE(EncodeOperatorRecord({"1", "2", "3", "4", "5"}, 1));
    EXPECT_FALSE(EncodeOperatorRecord({"1", "2|x", "3", "4", "5", "6"}, 1));
}

TEST(OperatorRecord, RecordOfAWindowsHostInCodePage936)
{
    const quint8 key = siteSettings().operatorRecordKey;
    QByteArray bytes = canteen::text::encode(u("1201|0007|王五|01|2|"), CodePage::Gbk);
    for (char& b : bytes)
        b = static_cast<char>(static_cast<quint8>(b) ^ key);
    const auto fields = DecodeOperatorRecord(QString::fromLatin1(bytes.toHex()), key);
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->at(2), u("王五"));
    EXPECT_EQ(fields->at(5), "");
}

TEST(OperatorRecord, UndecodableTexts)
{
    const quint8 key = siteSettings().operatorRecordKey;
    const QString good = encoded({"1", "2", "3", "4", "5", "6"});
    const QString cases[] = {
        "",
        "ABC",  // odd length
        "GG00", // not hex
        "12 34",
        good.left(good.size() - 2) + "Z1",
        encoded({"1", "2", "3", "4", "5", "6"}, key ^ 0x21),           // another key: not six fields
        encoded({"1", "2", "3", "4", "5", "6"}).left(good.size() - 4), // cut short: five fields
    };
    for (const QString& c : cases)
        EXPECT_FALSE(DecodeOperatorRecord(c, key).has_value()) << c.toStdString();
    // Bytes that are text in neither code page.
    EXPECT_FALSE(DecodeOperatorRecord(QString::fromLatin1(QByteArray(1, char(0x81 ^ key)).toHex()), key));
}

TEST(OperatorRecord, LoadAssignsOnlyAWholeRecord)
{
    const OperatorValues defaults;
    struct Case {
        const char* name;
        QByteArray config; // without the record line
        QString record;    // "" = no czyxx key
        OperatorRecordStatus status;
        bool reported;
    };
    const QString valid = encoded({"1305", "A0031", u("李四"), "0102", "3", ""});
    const Case cases[] = {
        {"valid", "[Config]\r\ndebug=0\r\n", valid, OperatorRecordStatus::Valid, false},
        {"no debug", "[Config]\r\nDB_type=2\r\n", valid, OperatorRecordStatus::ConfigReadError, true},
        {"debug not a number", "[Config]\r\ndebug=yes\r\n", valid, OperatorRecordStatus::ConfigReadError, true},
        {"debug empty", "[Config]\r\ndebug=\r\n", valid, OperatorRecordStatus::ConfigReadError, true},
        {"no record", "[Config]\r\ndebug=1\r\n", "", OperatorRecordStatus::NoRecord, false},
        {"not hex", "[Config]\r\ndebug=0\r\n", "not a record", OperatorRecordStatus::Undecodable, false},
        {"role kind not a number", "[Config]\r\ndebug=0\r\n", encoded({"1", "2", "3", "4", "boss", "6"}),
         OperatorRecordStatus::Undecodable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        QByteArray config = c.config;
        if (!c.record.isEmpty())
            config += "czyxx=" + c.record.toUtf8() + "\r\n";
        site.writeConfig(config);

        OperatorValues values;
        RecordingReport report;
        const OperatorRecordResult result = LoadOperatorRecord(values, report.fn());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.valid(), c.status == OperatorRecordStatus::Valid);
        if (c.reported) {
            EXPECT_EQ(report.texts, QStringList({"Config.ini File Read Error!"}));
            EXPECT_EQ(report.titles, QStringList({"Error"}));
        } else {
            EXPECT_TRUE(report.texts.isEmpty());
        }
        if (result.valid()) {
            EXPECT_EQ(values.OperatorId, "1305");
            EXPECT_EQ(values.OperatorNumber, "A0031");
            EXPECT_EQ(values.OperatorName, u("李四"));
            EXPECT_EQ(values.DeptScope, "0102");
            EXPECT_EQ(values.RoleKind, 3);
        } else {
            EXPECT_EQ(values.OperatorNumber, defaults.OperatorNumber);
            EXPECT_EQ(values.RoleKind, defaults.RoleKind);
        }
    }
}

TEST(OperatorRecord, ModuleValidityFollowsTheLastRead)
{
    Site site;
    RecordingReport report;
    EXPECT_EQ(LoadOperatorRecord(report.fn()).status, OperatorRecordStatus::NoConfigFile);
    EXPECT_FALSE(Module().operatorRecordValid);
    EXPECT_TRUE(report.texts.isEmpty());

    site.writeConfig("[Config]\ndebug=0\nczyxx=" + encoded({"9", "op9", "n", "0", "2", ""}).toLatin1() + "\n");
    EXPECT_TRUE(LoadOperatorRecord(report.fn()).valid());
    EXPECT_TRUE(Module().operatorRecordValid);
    EXPECT_EQ(Module().operatorValues.OperatorNumber, "op9");

    // A broken record afterwards: the earlier operator's values stay in
    // memory but no longer count as a valid record.
    site.writeConfig("[Config]\ndebug=0\nczyxx=00\n");
    EXPECT_FALSE(LoadOperatorRecord(report.fn()).valid());
    EXPECT_FALSE(Module().operatorRecordValid);
}

TEST(OperatorRecord, KeyIsASiteSetting)
{
    Site site;
    const SiteSettings saved = siteSettings();
    SiteSettings other = saved;
    other.operatorRecordKey = static_cast<quint8>(saved.operatorRecordKey ^ 0x3C);
    const QStringList fields = {"7", "op7", "x", "0", "1", ""};
    site.writeConfig("[Config]\ndebug=0\nczyxx=" + EncodeOperatorRecord(fields, other.operatorRecordKey)->toLatin1() + "\n");

    OperatorValues values;
    EXPECT_FALSE(LoadOperatorRecord(values, {}).valid()); // the built-in key does not read it
    EXPECT_TRUE(LoadOperatorRecord(values, {}, other).valid());
    EXPECT_EQ(values.OperatorNumber, "op7");
    EXPECT_EQ(saved.terminalPasswordMask.size(), 6);
}

// ---- CardIssuerLink ----------------------------------------------------------------------------------

namespace {

// Answers the card-issuer query with fixed rows and records the statement.
class RegistryDouble : public canteen::db::Connection {
public:
    QVector<QVector<canteen::db::Value>> rows; // IP, Port, JH, xh in the order of DeviceNO
    QStringList statements;

    QString backend() const override { return "double"; }
    std::int64_t execute(const QString& sql, const canteen::db::Params&) override
    {
        statements << sql;
        return -1;
    }
    std::unique_ptr<canteen::db::Dataset> query(const QString& sql, const canteen::db::Params&) override
    {
        statements << sql;
        auto ds = std::make_unique<canteen::db::Dataset>();
        QVector<canteen::db::Field> fields;
        for (const char* name : {"IP", "Port", "JH", "xh"}) {
            canteen::db::Field f;
            f.name = name;
            fields << f;
        }
        ds->setFields(fields);
        for (const auto& r : rows)
            ds->appendRow(r);
        return ds;
    }
    void begin() override {}
    void commit() override {}
    void rollback() override {}
    bool inTransaction() const override { return false; }
    QStringList tableNames() override { return {"cyDevice"}; }
    QStringList primaryKey(const QString&) override { return {}; }
};

} // namespace

TEST(CardIssuerLink, LastRowOfTheRegistryCounts)
{
    Site site;
    site.writeConfig("[cy_para]\r\nFKJ_JH=5\r\n");
    RegistryDouble con;
    con.rows = {{"127.0.0.21 ", 8090, 5, "X1"}, {"127.0.0.22", 8091, 5, "X2"}};
    QString address = "?";
    int port = -1, machine = -1;
    EXPECT_TRUE(CardIssuerLink(con, address, port, machine));
    EXPECT_EQ(con.statements, QStringList({"Select IP, Port, JH, xh From cyDevice Where jh=5 Order By DeviceNO"}));
    EXPECT_EQ(address, "127.0.0.22");
    EXPECT_EQ(port, 8091);
    EXPECT_EQ(machine, 5);
}

TEST(CardIssuerLink, DefaultsWhenTheRegistryHasNoRow)
{
    struct Case {
        const char* name;
        QByteArray config;
        const char* statement;
    };
    const Case cases[] = {
        {"machine number set", "[cy_para]\nFKJ_JH=65021\n",
         "Select IP, Port, JH, xh From cyDevice Where jh=65021 Order By DeviceNO"},
        {"not a number", "[cy_para]\nFKJ_JH=5; drop table cyDevice\n",
         "Select IP, Port, JH, xh From cyDevice Where jh=0 Order By DeviceNO"},
        {"missing", "[Config]\ndebug=0\n", "Select IP, Port, JH, xh From cyDevice Where jh=0 Order By DeviceNO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.writeConfig(c.config);
        RegistryDouble con;
        QString address;
        int port = 0, machine = 0;
        EXPECT_FALSE(CardIssuerLink(con, address, port, machine));
        EXPECT_EQ(con.statements, QStringList({c.statement}));
        EXPECT_EQ(address, siteSettings().cardIssuerDefaultAddress);
        EXPECT_EQ(port, 8090);
        EXPECT_EQ(machine, 1);
    }
}

TEST(CardIssuerLink, HigherDeviceNumberWinsInTheDatabase)
{
    canteen::testsupport::TestSite site;
    site.setConfig("cy_para", "FKJ_JH", "5");
    site.db().execute("Insert Into cyDevice(DeviceNO, JH, IP, Port, xh) Values('00002', 5, '127.0.0.32', 8092, 'X')");
    site.db().execute("Insert Into cyDevice(DeviceNO, JH, IP, Port, xh) Values('00001', 5, '127.0.0.31', 8091, 'X')");
    site.db().execute("Insert Into cyDevice(DeviceNO, JH, IP, Port, xh) Values('00003', 6, '127.0.0.33', 8093, 'X')");
    QString address;
    int port = 0, machine = 0;
    EXPECT_TRUE(CardIssuerLink(site.db(), address, port, machine));
    EXPECT_EQ(address, "127.0.0.32");
    EXPECT_EQ(port, 8092);
    EXPECT_EQ(machine, 5);

    site.setConfig("cy_para", "FKJ_JH", "7");
    EXPECT_FALSE(CardIssuerLink(site.db(), address, port, machine));
    EXPECT_EQ(address, siteSettings().cardIssuerDefaultAddress);
    EXPECT_EQ(port, 8090);
    EXPECT_EQ(machine, 1);
}

TEST(LoadSettings, SiteLanguageFilesSupplyTheFixedMessages)
{
    for (const char* language : {"1", "2"}) {
        SCOPED_TRACE(language);
        canteen::testsupport::TestSite site(false);
        site.setConfig("Config", "Language", language);
        MessageTable messages;
        const ModuleState state = loadSettings(false, &messages);
        ASSERT_TRUE(state.settings.loaded);
        for (int n : {1, 2, 13, 18, 19})
            EXPECT_FALSE(messages.at(n).isEmpty()) << "message " << n;
        EXPECT_EQ(state.operatorValues.OperatorName, messages.at(19));
        EXPECT_GT(LoadLanguageMessages(state.settings.languageName, "TreeDeptUser").count(), 0);
    }
}
