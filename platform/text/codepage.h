#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "platform/text/export.h"

namespace canteen::text {

// The code pages the system's files and terminals use.
enum class CodePage {
    Utf8, // UTF-8, with or without a byte-order mark
    Gbk,  // GBK, the Chinese Windows code page 936
};

// "UTF-8" or "GBK".
CANTEEN_TEXT_API QString codePageName(CodePage codePage);
// Reads "UTF-8"/"UTF8"/"65001" and "GBK"/"CP936"/"936" (any case).
CANTEEN_TEXT_API bool parseCodePage(const QString& name, CodePage* codePage);

// The three bytes EF BB BF.
CANTEEN_TEXT_API QByteArray utf8Bom();
CANTEEN_TEXT_API bool hasUtf8Bom(QByteArrayView bytes);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
CANTEEN_TEXT_API bool isValidUtf8(QByteArrayView bytes);

// UTF-8 when the bytes start with a UTF-8 byte-order mark or are valid
// UTF-8 (plain ASCII included), otherwise GBK.
CANTEEN_TEXT_API CodePage detectCodePage(QByteArrayView bytes);
// True when every byte is below 0x80: the text reads the same in both.
CANTEEN_TEXT_API bool isAscii(QByteArrayView bytes);

// Decodes bytes of the code page. A UTF-8 byte-order mark is not removed.
// Bytes that are not valid in the code page become U+FFFD and `ok` is false.
CANTEEN_TEXT_API QString decode(QByteArrayView bytes, CodePage codePage, bool* ok = nullptr);
// Encodes text in the code page. Characters the code page cannot represent
// become '?' and `ok` is false.
CANTEEN_TEXT_API QByteArray encode(QStringView text, CodePage codePage, bool* ok = nullptr);

// Bytes of text as GBK stores it: one for ASCII, two for other characters of
// the basic plane (Chinese among them), four beyond it.
CANTEEN_TEXT_API int gbkLength(QStringView text);
// The longest start of `text` that takes at most `bytes` such bytes, no
// character split.
CANTEEN_TEXT_API QString gbkLeft(const QString& text, int bytes);

// Detects the code page (detectCodePage), drops a UTF-8 byte-order mark and
// decodes the rest.
CANTEEN_TEXT_API QString decodeDetected(QByteArrayView bytes, CodePage* detected = nullptr);

} // namespace canteen::text
