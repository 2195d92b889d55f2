/*
 * Checks an INI reader and writer down to the byte: a change to one value must leave the rest of
 * the file as it was, whether GBK or UTF-8. Some tests work on an IniFile held in memory, built
 * from a file or from bytes, and read its result through toBytes. Others go through readIniValue
 * and writeIniValue, which take a path, and then read the file back raw. Tests that write use a
 * temporary folder, so the samples stay as they are.
 */
#include <gtest/gtest.h>

#include "platform/text/inifile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace canteen::text;

namespace {

// Opened without the Text flag, so "\r\n" is not translated on Windows. A file that cannot be
// opened gives an empty array, just as an empty file does.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The ASSERT macros need a function that returns void. A failure leaves only this function, not
// the test that called it.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString sample(const char* name)
{
    // CANTEEN_SOURCE_DIR has to be a string literal, because it is joined to the path at compile
    // time.
    return QStringLiteral(CANTEEN_SOURCE_DIR "/tests/platform/text/data/") + name;
}

// A copy of a sample in a temp folder.
struct SampleCopy {
    // Removes the folder when it is destroyed, so path is good only while the SampleCopy lives.
    QTemporaryDir dir;
    QString path;
    QByteArray original;
    explicit SampleCopy(const char* name)
    {
        path = dir.filePath("Config.ini");
        original = readBytes(sample(name));
        writeBytes(path, original);
    }
};

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
// Uses the program's own encode, so expected GBK bytes rest on it; GbkTrailBytesDoNotEndASection
// starts from fixed bytes instead.
QByteArray gbk(const char* utf8)
{
    return encode(u(utf8), CodePage::Gbk);
}

} // namespace

TEST(IniFile, GbkSampleReadsChineseTexts)
{
    IniFile ini;
    ASSERT_TRUE(ini.load(sample("Config-gbk.ini")));
    EXPECT_TRUE(ini.fileExists());
    EXPECT_EQ(ini.codePage(), CodePage::Gbk);
    EXPECT_EQ(ini.lineEnding(), "\r\n");
    EXPECT_EQ(ini.value("cy_para", "PRINT_TITLE"), u("第一食堂 欢迎光临"));
    EXPECT_EQ(ini.value("cy_para", "PRINT_END"), u("谢谢惠顾，请妥善保管餐卡"));
    EXPECT_EQ(ini.value("Config", "DB_type"), "2");
    EXPECT_EQ(ini.sections(), QStringList({"Config", "cy_para", "app_para"}));
    EXPECT_EQ(ini.keys("app_para"), QStringList({"sbcsdm"}));
    // A file that was loaded and not changed must come back byte for byte.
    EXPECT_EQ(ini.toBytes(), readBytes(sample("Config-gbk.ini")));
}

TEST(IniFile, Utf8SampleReadsChineseTexts)
{
    IniFile ini;
    // The code page passed here gives way to what the content shows: the sample is still
    // recognised as UTF-8.
    ASSERT_TRUE(ini.load(sample("Config-utf8.ini"), CodePage::Gbk));
    EXPECT_EQ(ini.codePage(), CodePage::Utf8);
    EXPECT_EQ(ini.lineEnding(), "\n");
    EXPECT_EQ(ini.value("cy_para", "PRINT_TITLE"), u("第一食堂 欢迎光临"));
    EXPECT_EQ(ini.value("cy_para", "LastLogID"), "1200");
}

TEST(IniFile, WritingOneKeyKeepsEveryOtherByte)
{
    struct Case {
        const char* sample;
        CodePage codePage;
        QByteArray newline;
    };
    for (const Case& c : {Case{"Config-gbk.ini", CodePage::Gbk, "\r\n"}, Case{"Config-utf8.ini", CodePage::Utf8, "\n"}}) {
        SCOPED_TRACE(c.sample);
        SampleCopy copy(c.sample);
        // Section and key are given in another letter case than the file's. They must still match,
        // and the file keeps its own spelling PRINT_TITLE.
        ASSERT_TRUE(writeIniValue(copy.path, "CY_PARA", "print_title", u("第二食堂 按时就餐")));

        const QByteArray before = "PRINT_TITLE=" + encode(u("第一食堂 欢迎光临"), c.codePage) + c.newline;
        const QByteArray after = "PRINT_TITLE=" + encode(u("第二食堂 按时就餐"), c.codePage) + c.newline;
        // replace() changes each match and does nothing without one, so the expected bytes are
        // right only if the old line occurs exactly once.
        ASSERT_EQ(copy.original.count(before), 1);
        QByteArray expected = copy.original;
        expected.replace(before, after);
        EXPECT_EQ(readBytes(copy.path), expected);

        QString v;
        EXPECT_TRUE(readIniValue(copy.path, "cy_para", "PRINT_TITLE", &v));
        EXPECT_EQ(v, u("第二食堂 按时就餐"));
    }
}

TEST(IniFile, NewKeyGoesAfterTheLastKeyOfItsSection)
{
    SampleCopy copy("Config-gbk.ini");
    ASSERT_TRUE(writeIniValue(copy.path, "Config", "FKWebUrl", ""));
    QByteArray expected = copy.original;
    // An empty value is still written, as "FKWebUrl=" with the file's own line ending.
    expected.replace("FKReaderPort=1001\r\n", "FKReaderPort=1001\r\nFKWebUrl=\r\n");
    EXPECT_EQ(readBytes(copy.path), expected);
}

TEST(IniFile, NewSectionGoesAtTheEnd)
{
    SampleCopy copy("Config-gbk.ini");
    ASSERT_TRUE(writeIniValue(copy.path, u("打印"), "Title", u("欢迎")));
    // The old bytes stay in front untouched. The section name is encoded in the file's code page
    // just like the value.
    EXPECT_EQ(readBytes(copy.path), copy.original + "\r\n[" + gbk("打印") + "]\r\nTitle=" + gbk("欢迎") + "\r\n");
}

TEST(IniFile, MissingFileIsCreatedByAWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    // Starts non-empty to show that a failed read clears the output.
    QString v = "x";
    EXPECT_FALSE(readIniValue(path, "Config", "Skin_NO", &v));
    EXPECT_EQ(v, "");
    ASSERT_TRUE(writeIniValue(path, "Config", "Skin_NO", "01"));
    // With no existing file to take a line ending from, the platform default is used, and no blank
    // line precedes the first section.
    EXPECT_EQ(readBytes(path), "[Config]" + defaultLineEnding() + "Skin_NO=01" + defaultLineEnding());
    EXPECT_TRUE(readIniValue(path, "config", "skin_no", &v));
    EXPECT_EQ(v, "01");

    // A folder that does not exist cannot receive the file.
    QString error;
    EXPECT_FALSE(writeIniValue(dir.filePath("no/such/Config.ini"), "Config", "a", "1", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(IniFile, WindowsReadingRules)
{
    // A line splits at its first '=', so Path keeps "C:\a\b=c". Blanks around section names, keys
    // and values are dropped, while quotes and a later ';' stay in the value.
    const QByteArray text = "top=before any section\n"
                            "[Config]\n"
                            "  DB_type  =  2  \n"
                            "Empty=\n"
                            "; Language=9\n"
                            "no equals sign\n"
                            "Quoted=\"a;b\" ;not a comment\n"
                            "Path=C:\\a\\b=c\n"
                            "dup=first\n"
                            "DUP=second\n"
                            "[ other ]\n"
                            "k=v\n"
                            "[CONFIG]\n"
                            "Language=2\n"
                            "dup=third\n";
    const IniFile ini = IniFile::fromBytes(text);
    struct Case {
        const char* section;
        const char* key;
        bool exists;
        const char* value;
    };
    const Case cases[] = {
        {"config", "db_type", true, "2"},
        {"CONFIG", "EMPTY", true, ""},
        {"Config", "Missing", false, ""},
        {"Config", "; Language", false, ""},
        {"Config", "Language", false, ""}, // only the first [Config] counts
        {"Config", "no equals sign", false, ""},
        {"Config", "Quoted", true, "\"a;b\" ;not a comment"},
        {"Config", "Path", true, "C:\\a\\b=c"},
        {"Config", "dup", true, "first"},
        {"other", "K", true, "v"},
        {"", "top", false, ""},
        {"Nowhere", "k", false, ""},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves the flag unset
        // fails.
        bool exists = !c.exists;
        EXPECT_EQ(ini.value(c.section, c.key, &exists), c.value) << c.section << "/" << c.key;
        EXPECT_EQ(exists, c.exists) << c.section << "/" << c.key;
    }
    // A repeated key is listed once, in its first spelling. Comment lines and lines without '='
    // are not keys.
    EXPECT_EQ(ini.keys("Config"), QStringList({"DB_type", "Empty", "Quoted", "Path", "dup"}));
    EXPECT_EQ(ini.sections(), QStringList({"Config", "other"}));
    EXPECT_EQ(ini.valueOr("Config", "Missing", "dflt"), "dflt");
    // The default stands in only for a missing key; a key with an empty value gives the empty
    // text.
    EXPECT_EQ(ini.valueOr("Config", "Empty", "dflt"), "");
}

TEST(IniFile, RewriteKeepsKeySpellingAndSpacing)
{
    IniFile ini = IniFile::fromBytes("[A]\r\n  Key = old \r\nx=1");
    ASSERT_TRUE(ini.setValue("a", "KEY", "new"));
    ASSERT_TRUE(ini.setValue("A", "y", "2")); // after x, which had no line end
    // All up to and including '=' is kept and the rest of the line replaced, so "  Key = old "
    // becomes "  Key =new". The line x=1 first gets the file's "\r\n", or y=2 would run on into
    // its value.
    EXPECT_EQ(ini.toBytes(), "[A]\r\n  Key =new\r\nx=1\r\ny=2\r\n");
    EXPECT_EQ(ini.value("A", "key"), "new");
}

TEST(IniFile, RefusedWritesChangeNothing)
{
    SampleCopy copy("Config-gbk.ini");
    IniFile ini;
    ASSERT_TRUE(ini.load(copy.path));
    // Each row would not read back as written: "A=B" with value 1 gives the line "A=B=1", which
    // reads as key A with value "B=1".
    const QString refused[][3] = {
        {"cy_para", "PRINT_TITLE", "a\r\nTCP=1"}, // a line break would add a key
        {"cy_para", "PRINT_TITLE", u("Ā")},       // not in code page 936
        {"cy_para", "A=B", "1"},
        {"cy_para", "", "1"},
        {"cy_para", ";x", "1"},
        {"cy]para", "x", "1"},
        {"", "x", "1"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(ini.setValue(r[0], r[1], r[2])) << r[0].toStdString() << "/" << r[1].toStdString();
        EXPECT_FALSE(ini.errorString().isEmpty());
    }
    // A refusal must come before any change, so not even the modified flag is set.
    EXPECT_FALSE(ini.isModified());
    EXPECT_EQ(ini.toBytes(), copy.original);
    EXPECT_FALSE(writeIniValue(copy.path, "cy_para", "TCP", "0\n[x]"));
    EXPECT_EQ(readBytes(copy.path), copy.original);
}

TEST(IniFile, ByteOrderMarkAndPlainFilesKeepTheirCodePage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");

    // UTF-8 with a byte-order mark: the mark stays, the value goes in UTF-8.
    writeBytes(path, utf8Bom() + "[s]\nk=1\n");
    // The mark outweighs the code page named by the caller.
    ASSERT_TRUE(writeIniValue(path, "s", "k", u("食堂"), nullptr, CodePage::Gbk));
    EXPECT_EQ(readBytes(path), utf8Bom() + "[s]\nk=" + u("食堂").toUtf8() + "\n");

    // A file of plain ASCII takes the code page the caller names, and keeps it.
    writeBytes(path, "[s]\r\nk=1\r\n");
    ASSERT_TRUE(writeIniValue(path, "s", "k", u("食堂"), nullptr, CodePage::Gbk));
    EXPECT_EQ(readBytes(path), "[s]\r\nk=" + gbk("食堂") + "\r\n");
    IniFile ini;
    // The earlier write left GBK characters in the file, so its content now decides and the Utf8
    // argument does not.
    ASSERT_TRUE(ini.load(path, CodePage::Utf8));
    EXPECT_EQ(ini.codePage(), CodePage::Gbk);
    EXPECT_EQ(ini.value("s", "k"), u("食堂"));
}

TEST(IniFile, GbkTrailBytesDoNotEndASection)
{
    // 0x5D (']') and 0x5B ('[') are valid trail bytes in code page 936.
    const QByteArray text = "[" + QByteArray::fromHex("815d") + "x]\r\nk=" + QByteArray::fromHex("815b") + "\r\n";
    // 0x81 cannot start a UTF-8 character, so these bytes do not pass as UTF-8.
    const IniFile ini = IniFile::fromBytes(text);
    ASSERT_EQ(ini.codePage(), CodePage::Gbk);
    const QString section = decode(QByteArray::fromHex("815d"), CodePage::Gbk) + "x";
    // A search for ']' byte by byte would stop inside the first character and lose the "x".
    ASSERT_EQ(ini.sections(), QStringList({section}));
    EXPECT_EQ(ini.value(section, "k"), decode(QByteArray::fromHex("815b"), CodePage::Gbk));
}

TEST(IniFile, LastLineEndingInALoneCarriageReturn)
{
    IniFile ini = IniFile::fromBytes("[a]\r\nx=1\r");
    EXPECT_EQ(ini.value("a", "x"), "1");
    ASSERT_TRUE(ini.setValue("a", "x", "2"));
    // The lone "\r" counts as the line's ending: it is not part of the value, and a rewrite keeps
    // it instead of making it "\r\n".
    EXPECT_EQ(ini.toBytes(), "[a]\r\nx=2\r");
}

TEST(IniFile, RemoveKey)
{
    IniFile ini = IniFile::fromBytes("[a]\nx=1\ny=2\n");
    EXPECT_TRUE(ini.removeKey("A", "X"));
    // The first call, matching without regard to case, took the whole line with its ending, so
    // nothing is left to remove.
    EXPECT_FALSE(ini.removeKey("a", "x"));
    EXPECT_EQ(ini.toBytes(), "[a]\ny=2\n");
}
