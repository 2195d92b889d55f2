/*
 * Converts between QString and bytes in UTF-8 or GBK, guesses which of the two a byte string
 * holds, and measures text by its GBK byte count. Detection feeds decoding: decodeDetected asks
 * detectCodePage, strips a byte-order mark and hands the rest to decode. Both decode and encode
 * use Qt's converter for UTF-8, and for GBK pick between Qt's converter and the Windows one by a
 * test that runs once per process. Bad input never stops a conversion; it yields substitute text
 * and clears the optional ok flag.
 */
#include "platform/text/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace canteen::text {

namespace {

constexpr char kGbkName[] = "GBK";

// Qt reaches GBK through ICU. Where this Qt has no ICU (some Windows
// builds) the system's code page 936 converter takes its place.
[[maybe_unused]] bool qtHasGbk()
{
    // Both directions are tested together, so decode and encode always take the same GBK route.
    // The static keeps the answer, since looking up a converter by name on every call would be
    // wasteful.
    static const bool has = QStringDecoder(kGbkName).isValid() && QStringEncoder(kGbkName).isValid();
    return has;
}

#if defined(_WIN32)
QString decodeGbkSystem(QByteArrayView bytes, bool* ok)
{
    // The Windows call returns 0 for a zero length, which the test below would take for invalid
    // bytes, so empty input is answered here as a success.
    if (bytes.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    // With no output buffer the call only returns the number of UTF-16 units needed. The strict
    // flag makes it return 0 on an invalid byte, so this one call both measures and validates; the
    // lenient retry measures again for text with substitutes.
    int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    const bool valid = n > 0;
    if (!valid)
        n = MultiByteToWideChar(936, 0, bytes.data(), size, nullptr, 0);
    QString out(n, Qt::Uninitialized);
    // The flags must match those of the call that produced n, or the length could differ from the
    // buffer. The cast works because wchar_t is 16 bits wide on Windows, like QChar.
    MultiByteToWideChar(936, valid ? MB_ERR_INVALID_CHARS : 0, bytes.data(), size, reinterpret_cast<wchar_t*>(out.data()), n);
    if (ok)
        *ok = valid;
    return out;
}

QByteArray encodeGbkSystem(QStringView text, bool* ok)
{
    if (text.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    // usedDefault turns true when a character has no GBK form and "?" is written for it; that is
    // the only sign of loss, as the call itself still succeeds.
    const int n = WideCharToMultiByte(936, 0, wide, size, nullptr, 0, "?", &usedDefault);
    QByteArray out(n, Qt::Uninitialized);
    WideCharToMultiByte(936, 0, wide, size, out.data(), n, "?", &usedDefault);
    if (ok)
        *ok = !usedDefault;
    return out;
}
#endif

} // namespace

QString codePageName(CodePage codePage)
{
    return codePage == CodePage::Gbk ? QStringLiteral("GBK") : QStringLiteral("UTF-8");
}

bool parseCodePage(const QString& name, CodePage* codePage)
{
    const QString n = name.trimmed().toUpper();
    CodePage cp;
    if (n == QLatin1String("UTF-8") || n == QLatin1String("UTF8") || n == QLatin1String("65001"))
        cp = CodePage::Utf8;
    else if (n == QLatin1String("GBK") || n == QLatin1String("CP936") || n == QLatin1String("936"))
        cp = CodePage::Gbk;
    else
        return false;
    // The result is written only on success, so a caller's default survives an unknown name. A
    // null pointer just tests the name.
    if (codePage)
        *codePage = cp;
    return true;
}

QByteArray utf8Bom()
{
    return QByteArray("\xEF\xBB\xBF", 3);
}

bool hasUtf8Bom(QByteArrayView bytes)
{
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
           static_cast<unsigned char>(bytes[2]) == 0xBF;
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t min;
        // Lead bytes C0 and C1 are left out because they could only start overlong forms; 80 to BF
        // are continuation bytes and cannot lead.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else
            return false;
        for (int k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the data is invalid, and this test also keeps the
            // read below within the buffer.
            if (i + k >= n)
                return false;
            const unsigned char t = p[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // The length alone does not prove the value: E0 80 80 yields 0, below its minimum of
        // 0x800, ED A0 80 yields the surrogate D800, and F4 90 80 80 yields 0x110000.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

CodePage detectCodePage(QByteArrayView bytes)
{
    // GBK text rarely passes the UTF-8 test: D6 D0 fails because D0 is no continuation byte after
    // the lead D6. A byte-order mark decides for UTF-8 even when later bytes are damaged.
    if (hasUtf8Bom(bytes) || isValidUtf8(bytes))
        return CodePage::Utf8;
    return CodePage::Gbk;
}

QString decode(QByteArrayView bytes, CodePage codePage, bool* ok)
{
    if (codePage == CodePage::Utf8) {
        // Stateless makes a sequence left incomplete at the end count as an error instead of being
        // held back for a next call.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // The conversion runs when the result is turned into a QString, so hasError is meaningful
        // only after this line.
        QString out = decoder.decode(bytes);
        if (ok)
            *ok = !decoder.hasError();
        return out;
    }
#if defined(_WIN32)
    if (!qtHasGbk())
        return decodeGbkSystem(bytes, ok);
#endif
    QStringDecoder decoder(kGbkName, QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        if (ok)
            *ok = false;
        // Without any GBK converter each byte becomes one Latin-1 character, so the caller still
        // gets text of the same length, with ok false.
        return QString::fromLatin1(bytes.data(), bytes.size());
    }
    QString out = decoder.decode(bytes);
    if (ok)
        *ok = !decoder.hasError();
    return out;
}

QByteArray encode(QStringView text, CodePage codePage, bool* ok)
{
    if (codePage == CodePage::Utf8) {
        QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QByteArray out = encoder.encode(text);
        if (ok)
            *ok = !encoder.hasError();
        return out;
    }
#if defined(_WIN32)
    if (!qtHasGbk())
        return encodeGbkSystem(text, ok);
#endif
    QStringEncoder encoder(kGbkName, QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) {
        if (ok)
            *ok = false;
        return text.toLatin1();
    }
    QByteArray out = encoder.encode(text);
    if (ok)
        *ok = !encoder.hasError();
    return out;
}

QString decodeDetected(QByteArrayView bytes, CodePage* detected)
{
    const CodePage cp = detectCodePage(bytes);
    if (detected)
        *detected = cp;
    // bytes is only a view, so slicing moves its start past the mark without copying or changing
    // the caller's data.
    if (cp == CodePage::Utf8 && hasUtf8Bom(bytes))
        bytes = bytes.sliced(3);
    return decode(bytes, cp);
}

int gbkLength(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is two QChars but one character of four bytes, so the second half is
        // skipped.
        if (c.isHighSurrogate() && i + 1 < text.size()) {
            n += 4;
            ++i;
        } else
            n += c.unicode() < 0x80 ? 1 : 2;
    }
    return n;
}

QString gbkLeft(const QString& text, int bytes)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const int w = c.isHighSurrogate() ? 4 : (c.unicode() < 0x80 ? 1 : 2);
        // The test comes before the width is added, so a character that does not fit is dropped
        // whole. For "a中b" and 2 bytes, "a" takes 1 and 中 would make 3, so the result is "a"; a
        // limit of 0 gives an empty string.
        if (n + w > bytes)
            return text.left(i);
        n += w;
        if (c.isHighSurrogate())
            ++i;
    }
    return text;
}

} // namespace canteen::text
