/*
 * Checks the conversion between bytes and text in UTF-8 and GBK, including how the encoding is
 * detected and how bad input is reported, and the lookup of files whose names differ in case from
 * the request. The encoding tests share one title held both as text and as its GBK bytes, so
 * decoding, encoding and detection are compared against the same pair. The file name test builds a
 * small folder of its own.
 */
#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "platform/text/filenames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace canteen::text;

namespace {

const QString kTitle = QString::fromUtf8("第一食堂 欢迎光临");
// The same text in code page 936, as the GBK sample stores it.
const QByteArray kTitleGbk = QByteArray::fromHex("b5dad2bbcab3ccc320bbb6d3adb9e2c1d9");

struct Utf8Case {
    const char* name;
    QByteArray bytes;
    bool valid;
};

} // namespace

TEST(CodePage, Utf8Validation)
{
    // The overlong forms both spell U+002F, which fits in one byte. The bytes eda080 give U+D800
    // and f4908080 give U+110000, just past the limit. In e4b8 the lead byte calls for two more
    // bytes but one follows. The GBK text fails at once, as b5 can only continue a sequence.
    const Utf8Case cases[] = {
        {"empty", QByteArray(), true},
        {"ascii", "DB_type=2", true},
        {"chinese", kTitle.toUtf8(), true},
        {"four-byte", QByteArray::fromHex("f09f9880"), true},
        {"overlong slash", QByteArray::fromHex("c0af"), false},
        {"overlong three-byte", QByteArray::fromHex("e080af"), false},
        {"surrogate", QByteArray::fromHex("eda080"), false},
        {"above U+10FFFF", QByteArray::fromHex("f4908080"), false},
        {"truncated at end", QByteArray::fromHex("e4b8"), false},
        {"lone continuation", QByteArray::fromHex("80"), false},
        {"gbk text", kTitleGbk, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.name;
}

TEST(CodePage, Detection)
{
    EXPECT_EQ(detectCodePage(kTitle.toUtf8()), CodePage::Utf8);
    EXPECT_EQ(detectCodePage(kTitleGbk), CodePage::Gbk);
    // Plain ASCII reads the same in both encodings, and UTF-8 is the answer then.
    EXPECT_EQ(detectCodePage("plain"), CodePage::Utf8);
    // A byte-order mark decides even when invalid bytes follow.
    EXPECT_EQ(detectCodePage(utf8Bom() + kTitleGbk), CodePage::Utf8);

    CodePage cp;
    // The mark is dropped from the result, which equals the title without a leading U+FEFF.
    EXPECT_EQ(decodeDetected(utf8Bom() + kTitle.toUtf8(), &cp), kTitle);
    EXPECT_EQ(cp, CodePage::Utf8);
    EXPECT_EQ(decodeDetected(kTitleGbk, &cp), kTitle);
    EXPECT_EQ(cp, CodePage::Gbk);
}

TEST(CodePage, GbkRoundTrip)
{
    // Starts as false so that the first check proves decode() set it; the failure tests start from
    // true for the same reason.
    bool ok = false;
    EXPECT_EQ(decode(kTitleGbk, CodePage::Gbk, &ok), kTitle);
    EXPECT_TRUE(ok);
    EXPECT_EQ(encode(kTitle, CodePage::Gbk, &ok), kTitleGbk);
    EXPECT_TRUE(ok);
    // Code page 936 has the euro sign at 0x80.
    EXPECT_EQ(decode(QByteArray("\x80"), CodePage::Gbk), QString(QChar(0x20AC)));
}

TEST(CodePage, UnrepresentableAndInvalid)
{
    bool ok = true;
    // The literal is split because a "b" directly after \x80 would be read as a further hex digit.
    // The bytes C4 80 are one character, so one "?" replaces it and the letters around it stay.
    const QByteArray out = encode(QString::fromUtf8("a\xC4\x80"
                                                    "b"),
                                  CodePage::Gbk, &ok); // U+0100
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "a?b");

    ok = true;
    decode(QByteArray::fromHex("b5"), CodePage::Gbk, &ok); // lead byte without its trail
    EXPECT_FALSE(ok);
    ok = true;
    decode(QByteArray::fromHex("c0af"), CodePage::Utf8, &ok);
    EXPECT_FALSE(ok);
}

TEST(CodePage, Names)
{
    CodePage cp;
    ASSERT_TRUE(parseCodePage("cp936", &cp));
    EXPECT_EQ(cp, CodePage::Gbk);
    ASSERT_TRUE(parseCodePage("utf8", &cp));
    EXPECT_EQ(cp, CodePage::Utf8);
    // An unknown name is reported by the return value.
    EXPECT_FALSE(parseCodePage("latin1", &cp));
    EXPECT_EQ(codePageName(CodePage::Gbk), "GBK");
}

TEST(FileNames, MatchedWithoutRegardToCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("language"));
    QFile f(dir.filePath("language/English.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    const QString base = dir.path() + "/";
    // The result carries the spelling found on disk, not the one asked for; a backslash works as a
    // separator too.
    EXPECT_EQ(findPathNoCase(base, "Language/english.ini"), base + "language/English.INI");
    EXPECT_EQ(findPathNoCase(base, "Language\\ENGLISH.ini"), base + "language/English.INI");
    EXPECT_EQ(findPathNoCase(base, "Language/Chinese.ini"), QString());
    EXPECT_EQ(findPathNoCase(base, "../etc/passwd"), QString());
    // Parts that exist take their spelling from disk and the rest stays as given, so a file yet to
    // be created lands in the existing folder.
    EXPECT_EQ(pathNoCase(base, "LANGUAGE/new.ini"), base + "language/new.ini");
    EXPECT_EQ(pathNoCase(base, "CY/K1.DLL"), base + "CY/K1.DLL");
    EXPECT_EQ(pathNoCase(base, "language/english.ini"), base + "language/English.INI");
    // One step down and two up ends above the base folder, which gives an empty result.
    EXPECT_EQ(pathNoCase(base, "a/../../x"), QString());
}
