#include "platform/db/sqlite/sqlite_functions.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QUuid>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/core/clock.h"
#include "platform/db/sqlite/sqlite_decimal.h"
#include "platform/db/value.h"
#include "platform/text/codepage.h"
#include "platform/text/datetime_text.h"
#include "platform/tsql/functions.h"

namespace canteen::db::sqlitefn {

namespace {

constexpr std::int64_t kDayMs = 86400000LL;
const qint64 kJulian1900 = QDate(1900, 1, 1).toJulianDay();

QString argText(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    return QString::fromUtf8(reinterpret_cast<const char*>(t), n);
}

void resultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

void resultError(sqlite3_context* ctx, const QString& s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_error(ctx, b.constData(), b.size());
}

bool isNull(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

void overflowError(sqlite3_context* ctx, const char* type)
{
    resultError(ctx, QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(QLatin1String(type)));
}

// A time as the storage text, written without building a QString (the
// date arithmetic of a statement runs once per row).
void resultDateTime(sqlite3_context* ctx, std::int64_t ms);

// Parses a number the way a conversion from text does; nullopt when it is none.
std::optional<double> textNumber(const QString& t, bool* integral)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?\\s*$"));
    if (!re.match(t).hasMatch())
        return std::nullopt;
    const QString s = t.trimmed();
    if (integral)
        *integral = !s.contains('.') && !s.contains('e') && !s.contains('E');
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}

// Rounds half away from zero to `scale` places, through 15 significant
// digits so that 2.675 rounds as written (ROUND of a float).
double roundDecimal(double v, int scale)
{
    if (!std::isfinite(v) || std::fabs(v) * std::pow(10.0, std::max(0, scale)) >= 1e38)
        return v;
    return Decimal::fromDouble(v, std::max(0, scale)).toDouble();
}

// ---- exact decimals (held as sqlite_decimal.h says) ----

// The decimal of an argument, its text converted (as to numeric); nullopt
// for NULL and for a text that is no number, which sets the error.
std::optional<Decimal> decimalArg(sqlite3_context* ctx, sqlite3_value* v, int hint)
{
    bool bad = false;
    auto d = sqlitedec::read(v, hint, &bad);
    if (bad)
        resultError(
            ctx,
            QStringLiteral("Conversion failed when converting the varchar value '%1' to data type numeric.").arg(argText(v)));
    return d;
}

// The limit of money in units of four places: ±922,337,203,685,477.5807.
bool beyondMoney(const Decimal& d)
{
    static const Decimal high(std::numeric_limits<std::int64_t>::max(), 4), low(std::numeric_limits<std::int64_t>::min(), 4);
    return d > high || d < low;
}

// A result of decimal(precision, scale) arithmetic (flags 1: money, 2: cut
// the places rather than round them): the value at its scale, or the
// overflow error where it does not fit the type.
void fitResult(sqlite3_context* ctx, const Decimal& d, int scale, int precision, int flags)
{
    const bool money = flags & 1;
    const Decimal r = (flags & 2) ? d.truncated(scale) : d.rescaled(scale);
    const Int128 u = r.wideUnits();
    const int p = std::clamp(precision, 1, 38);
    if ((money && beyondMoney(r)) || (!money && (u >= Decimal::pow10(p) || u <= -Decimal::pow10(p)))) {
        overflowError(ctx, money ? "money" : "numeric");
        return;
    }
    sqlitedec::result(ctx, r);
}

std::optional<double> numericArg(sqlite3_context* ctx, sqlite3_value* v, const char* target)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_NULL: return std::nullopt;
    default: {
        const QString t = argText(v);
        bool integral = false;
        auto d = textNumber(t, &integral);
        if (!d) {
            resultError(ctx, QStringLiteral("Conversion failed when converting the varchar value '%1' to data type %2.")
                                 .arg(t, QString::fromUtf8(target)));
            return std::nullopt;
        }
        return d;
    }
    }
}

// ---- collation and LIKE ----

// Sort weight of a character under the case-insensitive collation: ASCII by
// its lower case, full-width Latin forms as their ASCII letters (SQL Server's
// collations ignore width), Chinese characters in code page 936 order (which
// puts the common characters in pinyin order), the rest after them by code
// point. Existing databases depend on this order through their indexes: it
// must not change.
struct Weights {
    std::vector<std::uint32_t> bmp;
    Weights() : bmp(0x10000)
    {
        for (std::uint32_t c = 0; c < 0x80; ++c)
            bmp[c] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        QStringEncoder gbk("GBK");
        for (std::uint32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                bmp[c] = 0x20000 + c;
                continue;
            }
            if (c >= 0xFF01 && c <= 0xFF5E) {
                bmp[c] = bmp[c - 0xFEE0];
                continue;
            }
            const char16_t folded = QChar::toCaseFolded(static_cast<char16_t>(c));
            if (folded < 0x80) {
                bmp[c] = bmp[folded];
                continue;
            }
            std::uint32_t w = 0x20000 + folded;
            if (gbk.isValid()) {
                const QChar ch(folded);
                const QByteArray b = gbk.encode(QStringView(&ch, 1));
                if (b.size() == 2 && static_cast<unsigned char>(b[0]) >= 0x81)
                    w = 0x10000 + (static_cast<unsigned char>(b[0]) << 8 | static_cast<unsigned char>(b[1]));
            }
            bmp[c] = w;
        }
    }
};

const Weights& weights()
{
    static const Weights w;
    return w;
}

std::uint32_t weightOf(char32_t c)
{
    return c < 0x10000 ? weights().bmp[c] : 0x20000 + c;
}

// Decodes one UTF-8 character; advances *i.
char32_t decode(const unsigned char* s, int n, int* i)
{
    const unsigned char c = s[*i];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (*i + len > n)
        len = 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k)
        cp = (cp << 6) | (s[*i + k] & 0x3F);
    *i += len;
    return cp;
}

int ciCollate(void*, int la, const void* pa, int lb, const void* pb)
{
    const auto* a = static_cast<const unsigned char*>(pa);
    const auto* b = static_cast<const unsigned char*>(pb);
    while (la > 0 && a[la - 1] == ' ')
        --la;
    while (lb > 0 && b[lb - 1] == ' ')
        --lb;
    int i = 0, j = 0;
    while (i < la && j < lb) {
        unsigned char ca = a[i], cb = b[j];
        if (ca < 0x80 && cb < 0x80) {
            if (ca >= 'A' && ca <= 'Z')
                ca += 32;
            if (cb >= 'A' && cb <= 'Z')
                cb += 32;
            if (ca != cb)
                return ca < cb ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        const std::uint32_t wa = weightOf(decode(a, la, &i));
        const std::uint32_t wb = weightOf(decode(b, lb, &j));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    return i < la ? 1 : (j < lb ? -1 : 0);
}

char32_t fold(char32_t c)
{
    return weightOf(c);
}

bool likeMatch(const std::u32string& p, size_t pi, const std::u32string& s, size_t si, char32_t esc)
{
    while (pi < p.size()) {
        char32_t c = p[pi];
        if (esc && c == esc && pi + 1 < p.size()) {
            if (si >= s.size() || fold(s[si]) != fold(p[pi + 1]))
                return false;
            pi += 2;
            ++si;
            continue;
        }
        if (c == U'%') {
            while (pi < p.size() && p[pi] == U'%')
                ++pi;
            if (pi == p.size())
                return true;
            for (size_t k = si; k <= s.size(); ++k)
                if (likeMatch(p, pi, s, k, esc))
                    return true;
            return false;
        }
        if (si >= s.size())
            return false;
        if (c == U'_') {
            ++pi;
            ++si;
            continue;
        }
        if (c == U'[') {
            size_t close = p.find(U']', pi + 1);
            if (close != std::u32string::npos) {
                size_t k = pi + 1;
                bool neg = false;
                if (k < close && p[k] == U'^') {
                    neg = true;
                    ++k;
                }
                bool hit = false;
                const char32_t ch = fold(s[si]);
                for (; k < close; ++k) {
                    if (k + 2 < close && p[k + 1] == U'-') {
                        if (ch >= fold(p[k]) && ch <= fold(p[k + 2]))
                            hit = true;
                        k += 2;
                    } else if (fold(p[k]) == ch) {
                        hit = true;
                    }
                }
                if (hit == neg)
                    return false;
                pi = close + 1;
                ++si;
                continue;
            }
        }
        if (fold(c) != fold(s[si]))
            return false;
        ++pi;
        ++si;
    }
    // trailing blanks of the value do not count; those of the pattern do
    while (si < s.size() && s[si] == U' ')
        ++si;
    return si == s.size();
}

void likeFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2]))) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::u32string pat = argText(argv[0]).toStdU32String();
    const std::u32string str = argText(argv[1]).toStdU32String();
    char32_t esc = 0;
    if (argc > 2) {
        const std::u32string e = argText(argv[2]).toStdU32String();
        if (e.size() != 1) {
            resultError(ctx, QStringLiteral("The escape sequence must be one character"));
            return;
        }
        esc = e[0];
    }
    sqlite3_result_int(ctx, likeMatch(pat, 0, str, 0, esc) ? 1 : 0);
}

// ---- datetimes ----

void dtFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: resultDateTime(ctx, std::llround(sqlite3_value_double(v) * kDayMs)); return;
    default: break;
    }
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    if (n == 23) {
        if (auto ms = parseStorageDateTime(t, n)) {
            // already on a step of 1/300 second: as it is
            if (t[22] == '0' || t[22] == '3' || t[22] == '7')
                sqlite3_result_value(ctx, v);
            else
                resultDateTime(ctx, *ms);
            return;
        }
    }
    if (QString::fromUtf8(t, n).trimmed().isEmpty()) {
        resultText(ctx, QStringLiteral("1900-01-01 00:00:00.000"));
        return;
    }
    const QString norm = text::normaliseDateTimeText(QString::fromUtf8(t, n));
    if (norm.isEmpty()) {
        resultError(ctx, text::dateTimeConversionMessage(QString::fromUtf8(t, n)));
        return;
    }
    resultText(ctx, norm);
}

// CONVERT(datetime, text, style) of a style that reads the day first.
void dtInFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || !text::dayBeforeMonth(sqlite3_value_int(argv[1]))) {
        dtFn(ctx, 1, argv);
        return;
    }
    const QString t = argText(argv[0]);
    if (t.trimmed().isEmpty()) {
        resultText(ctx, QStringLiteral("1900-01-01 00:00:00.000"));
        return;
    }
    const QString norm = text::normaliseDateTimeText(t, sqlite3_value_int(argv[1]));
    if (norm.isEmpty()) {
        resultError(ctx, text::dateTimeConversionMessage(t));
        return;
    }
    resultText(ctx, norm);
}

std::optional<std::int64_t> dtArg(sqlite3_context* ctx, sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return std::llround(sqlite3_value_double(v) * kDayMs);
    default: break;
    }
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    if (auto ms = parseStorageDateTime(t, n))
        return ms;
    if (auto ms = parseDateTime(QString::fromUtf8(t, n)))
        return ms;
    resultError(ctx, text::dateTimeConversionMessage(QString::fromUtf8(t, n)));
    return std::nullopt;
}

void dtAddFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    auto ms = dtArg(ctx, argv[0]);
    if (!ms)
        return;
    const double days = sqlite3_value_double(argv[1]);
    resultDateTime(ctx, *ms + std::llround(days * kDayMs));
}

void dtDiffFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    auto a = dtArg(ctx, argv[0]);
    if (!a)
        return;
    auto b = dtArg(ctx, argv[1]);
    if (!b)
        return;
    resultDateTime(ctx, *a - *b);
}

void dtNumFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    auto a = dtArg(ctx, argv[0]);
    if (!a)
        return;
    sqlite3_result_double(ctx, static_cast<double>(*a) / kDayMs);
}

void getdateFn(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, formatStorageDateTime(text::roundedToDateTimeSteps(Clock::current().now())));
}

void isdateFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3_result_int(ctx, text::normaliseDateTimeText(argText(argv[0])).isEmpty() ? 0 : 1);
}

struct Parts {
    int y, mo, d, h, mi, s, ms;
};
Parts split(std::int64_t ms)
{
    std::int64_t day = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
    std::int64_t rest = ms - day * kDayMs;
    const QDate date = QDate::fromJulianDay(kJulian1900 + day);
    Parts p;
    p.y = date.year();
    p.mo = date.month();
    p.d = date.day();
    p.h = static_cast<int>(rest / 3600000);
    rest %= 3600000;
    p.mi = static_cast<int>(rest / 60000);
    rest %= 60000;
    p.s = static_cast<int>(rest / 1000);
    p.ms = static_cast<int>(rest % 1000);
    return p;
}

// CONVERT(varchar, datetime, style) of the styles the storage text does not
// hold as it is (0, 100, 101, 103, 104, 110, 126 and their two-digit years).
void dtStyleFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    auto ms = parseStorageDateTime(t, n);
    if (!ms)
        ms = parseDateTime(QString::fromUtf8(t, n));
    if (!ms) {
        resultError(ctx, text::dateTimeConversionMessage(QString::fromUtf8(t, n)));
        return;
    }
    const Parts p = split(*ms);
    resultText(ctx, text::styledDateTimeText(p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms, sqlite3_value_int(argv[1])));
}

void resultDateTime(sqlite3_context* ctx, std::int64_t ms)
{
    const Parts p = split(text::roundedToDateTimeSteps(ms));
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms);
    sqlite3_result_text(ctx, text, n, SQLITE_TRANSIENT);
}

std::int64_t join(const QDate& d, std::int64_t msOfDay)
{
    return (d.toJulianDay() - kJulian1900) * kDayMs + msOfDay;
}

void dateaddFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[1]) || isNull(argv[2])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString part = argText(argv[0]);
    const std::int64_t n = static_cast<std::int64_t>(sqlite3_value_double(argv[1]));
    auto ms = dtArg(ctx, argv[2]);
    if (!ms)
        return;
    const Parts p = split(*ms);
    const std::int64_t msOfDay = ((p.h * 60LL + p.mi) * 60 + p.s) * 1000 + p.ms;
    std::int64_t out = *ms;
    QDate date(p.y, p.mo, p.d);
    if (part == "year")
        out = join(date.addYears(static_cast<int>(n)), msOfDay);
    else if (part == "quarter")
        out = join(date.addMonths(static_cast<int>(n * 3)), msOfDay);
    else if (part == "month")
        out = join(date.addMonths(static_cast<int>(n)), msOfDay);
    else if (part == "day" || part == "dayofyear" || part == "weekday")
        out += n * kDayMs;
    else if (part == "week")
        out += n * 7 * kDayMs;
    else if (part == "hour")
        out += n * 3600000LL;
    else if (part == "minute")
        out += n * 60000LL;
    else if (part == "second")
        out += n * 1000LL;
    else if (part == "millisecond")
        out += n;
    resultDateTime(ctx, out);
}

void datediffFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[1]) || isNull(argv[2])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString part = argText(argv[0]);
    auto a = dtArg(ctx, argv[1]);
    if (!a)
        return;
    auto b = dtArg(ctx, argv[2]);
    if (!b)
        return;
    const Parts pa = split(*a), pb = split(*b);
    auto dayOf = [](std::int64_t ms) { return ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs); };
    std::int64_t r = 0;
    if (part == "year")
        r = pb.y - pa.y;
    else if (part == "quarter")
        r = (pb.y * 4 + (pb.mo - 1) / 3) - (pa.y * 4 + (pa.mo - 1) / 3);
    else if (part == "month")
        r = (pb.y * 12 + pb.mo) - (pa.y * 12 + pa.mo);
    else if (part == "day" || part == "dayofyear" || part == "weekday")
        r = dayOf(*b) - dayOf(*a);
    else if (part == "week")
        r = (dayOf(*b) + 1) / 7 - (dayOf(*a) + 1) / 7; // weeks start on Sunday; 1900-01-01 was a Monday
    else if (part == "hour")
        r = (*b / 3600000) - (*a / 3600000);
    else if (part == "minute")
        r = (*b / 60000) - (*a / 60000);
    else if (part == "second")
        r = (*b / 1000) - (*a / 1000);
    else if (part == "millisecond")
        r = *b - *a;
    sqlite3_result_int64(ctx, r);
}

void datepartFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString part = argText(argv[0]);
    auto a = dtArg(ctx, argv[1]);
    if (!a)
        return;
    const Parts p = split(*a);
    const QDate d(p.y, p.mo, p.d);
    int r = 0;
    if (part == "year")
        r = p.y;
    else if (part == "quarter")
        r = (p.mo - 1) / 3 + 1;
    else if (part == "month")
        r = p.mo;
    else if (part == "day")
        r = p.d;
    else if (part == "dayofyear")
        r = d.dayOfYear();
    else if (part == "weekday")
        r = d.dayOfWeek() % 7 + 1; // Sunday = 1
    else if (part == "week")
        r = (d.dayOfYear() + QDate(p.y, 1, 1).dayOfWeek() % 7 - 1) / 7 + 1;
    else if (part == "hour")
        r = p.h;
    else if (part == "minute")
        r = p.mi;
    else if (part == "second")
        r = p.s;
    else if (part == "millisecond")
        r = p.ms;
    sqlite3_result_int(ctx, r);
}

// DATENAME: the names of months and weekdays as an English login reads
// them; any other part its number as text.
void datenameFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString part = argText(argv[0]);
    if (part != "month" && part != "weekday") {
        datepartFn(ctx, 2, argv);
        return;
    }
    auto a = dtArg(ctx, argv[1]);
    if (!a)
        return;
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    static const char* const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    const Parts p = split(*a);
    resultText(ctx, QString::fromLatin1(part == "month" ? months[p.mo - 1] : days[QDate(p.y, p.mo, p.d).dayOfWeek() - 1]));
}

// ---- numbers ----

void numFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL || t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        sqlite3_result_value(ctx, v);
        return;
    }
    if (t == SQLITE_TEXT) {
        // plain digits, the usual content of a code column: no text decoding
        const auto* p = sqlite3_value_text(v);
        const int n = sqlite3_value_bytes(v);
        int i = (n > 0 && (p[0] == '-' || p[0] == '+')) ? 1 : 0;
        if (n > i && n - i <= 18) {
            std::int64_t x = 0;
            for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
                x = x * 10 + (p[i] - '0');
            if (i == n) {
                sqlite3_result_int64(ctx, p[0] == '-' ? -x : x);
                return;
            }
        }
    }
    const QString target = argc > 1 ? argText(argv[1]) : QStringLiteral("float");
    const QString text = argText(v);
    if (text.trimmed().isEmpty() && (target == "int" || target == "float")) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    bool integral = false;
    auto d = textNumber(text, &integral);
    if (!d || (target == "int" && !integral)) {
        resultError(ctx, QStringLiteral("Conversion failed when converting the %1 value '%2' to data type %3.")
                             .arg(QStringLiteral("varchar"), text, target));
        return;
    }
    if (integral) {
        bool ok = false;
        const qlonglong i = text.trimmed().toLongLong(&ok);
        if (ok) {
            sqlite3_result_int64(ctx, i);
            return;
        }
    }
    sqlite3_result_double(ctx, *d);
}

// tsql_dec(x, scale[, precision]): x converted to numeric(precision, scale),
// rounded half away from zero; beyond the precision the overflow error.
void decFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const int scale = sqlite3_value_int(argv[1]);
    const auto d = decimalArg(ctx, argv[0], scale);
    if (!d) {
        if (isNull(argv[0]))
            sqlite3_result_null(ctx);
        return;
    }
    fitResult(ctx, *d, scale, argc > 2 ? sqlite3_value_int(argv[2]) : 38, 0);
}

// The value of decimal or money arithmetic brought to its type:
// tsql_exact(x, scale, precision, flags), flags 1 for money, 2 to cut the
// places rather than round them. A result beyond its precision, or beyond
// money's range, is the overflow error.
void exactFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int scale = sqlite3_value_int(argv[1]);
    const auto d = decimalArg(ctx, argv[0], scale);
    if (!d) {
        if (isNull(argv[0]))
            sqlite3_result_null(ctx);
        return;
    }
    fitResult(ctx, *d, scale, sqlite3_value_int(argv[2]), sqlite3_value_int(argv[3]));
}

// Exact decimal arithmetic: tsql_dchain(form, scale, precision, flags,
// term, …). The form's first letter says whether this is the whole chain
// ('f': its value fitted to numeric(precision, scale) or money as
// tsql_exact does) or one group of a longer chain ('p': the exact value of
// the group), then one operator per term (+ - or *; the first term's is
// the chain's). The terms are exact decimals in any of their forms; a
// product keeps all the places of its factors. A NULL term makes it NULL.
void decChainFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const char* form = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!form || sqlite3_value_bytes(argv[0]) != argc - 3) {
        resultError(ctx, QStringLiteral("tsql_dchain: malformed chain"));
        return;
    }
    const int scale = sqlite3_value_int(argv[1]);
    const int flags = sqlite3_value_int(argv[3]);
    const char* overflow = (flags & 1) ? "money" : "numeric";
    std::optional<Decimal> acc;
    for (int i = 4; i < argc; ++i) {
        const auto t = decimalArg(ctx, argv[i], scale);
        if (!t) {
            if (isNull(argv[i]))
                sqlite3_result_null(ctx);
            return;
        }
        const char op = form[i - 3];
        if (!acc) {
            acc = t;
            continue;
        }
        std::optional<Decimal> r;
        if (op == '*') {
            r = Decimal::multiply(*acc, *t, acc->scale() + t->scale());
            // more places than 38 digits hold: the product at the result's scale
            if (!r)
                r = Decimal::multiply(*acc, *t, scale);
        } else {
            r = Decimal::add(*acc, op == '-' ? -*t : *t);
            if (!r) {
                const auto x = acc->rescaledChecked(scale), y = t->rescaledChecked(scale);
                if (x && y)
                    r = Decimal::add(x->rescaled(scale), op == '-' ? -y->rescaled(scale) : y->rescaled(scale));
            }
        }
        if (!r) {
            overflowError(ctx, overflow);
            return;
        }
        acc = r;
    }
    if (!acc) {
        sqlite3_result_null(ctx);
        return;
    }
    if (form[0] == 'f')
        fitResult(ctx, *acc, scale, sqlite3_value_int(argv[2]), flags);
    else
        sqlitedec::result(ctx, *acc);
}

// A division of exact decimals: tsql_ddiv(a, b, scale, precision, flags)
// the quotient cut at the result's scale, as SQL Server cuts it;
// tsql_dmod(…) the remainder. NULL with a NULL; a zero divisor the error.
void decDivision(sqlite3_context* ctx, sqlite3_value** argv, bool remainder)
{
    const int scale = sqlite3_value_int(argv[2]);
    const auto a = decimalArg(ctx, argv[0], scale);
    if (!a) {
        if (isNull(argv[0]))
            sqlite3_result_null(ctx);
        return;
    }
    const auto b = decimalArg(ctx, argv[1], scale);
    if (!b) {
        if (isNull(argv[1]))
            sqlite3_result_null(ctx);
        return;
    }
    if (b->isZero()) {
        resultError(ctx, QStringLiteral("Divide by zero error encountered."));
        return;
    }
    const int flags = sqlite3_value_int(argv[4]);
    const auto r = remainder ? Decimal::remainder(*a, *b) : Decimal::divide(*a, *b, scale);
    if (!r) {
        overflowError(ctx, (flags & 1) ? "money" : "numeric");
        return;
    }
    fitResult(ctx, *r, scale, sqlite3_value_int(argv[3]), remainder ? flags : flags | 2);
}

void decDivFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    decDivision(ctx, argv, false);
}
void decModFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    decDivision(ctx, argv, true);
}

// tsql_dcmp(a, b, scale): -1, 0 or 1 as exact decimals compare; NULL with
// a NULL. `scale`: the larger of the operands' places.
void decCmpFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int scale = sqlite3_value_int(argv[2]);
    const auto a = decimalArg(ctx, argv[0], scale);
    if (!a) {
        if (isNull(argv[0]))
            sqlite3_result_null(ctx);
        return;
    }
    const auto b = decimalArg(ctx, argv[1], scale);
    if (!b) {
        if (isNull(argv[1]))
            sqlite3_result_null(ctx);
        return;
    }
    const auto c = *a <=> *b;
    sqlite3_result_int(ctx, c < 0 ? -1 : c > 0 ? 1 : 0);
}

// tsql_declit(text): a decimal constant of more digits than a double holds.
void decLiteralFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (const auto d = decimalArg(ctx, argv[0], 0))
        sqlitedec::result(ctx, *d);
}

// tsql_dfloat(x): an exact decimal as the float nearest it.
void decFloatFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT || sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const auto d = decimalArg(ctx, argv[0], 0);
    if (d)
        sqlite3_result_double(ctx, d->toDouble());
    else if (isNull(argv[0]))
        sqlite3_result_null(ctx);
}

// tsql_dint(x): an exact decimal cut toward zero to a whole number (bigint's range).
void decIntFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto d = decimalArg(ctx, argv[0], 0);
    if (!d) {
        if (isNull(argv[0]))
            sqlite3_result_null(ctx);
        return;
    }
    const Int128 u = d->truncated(0).wideUnits();
    if (u > std::numeric_limits<std::int64_t>::max() || u < std::numeric_limits<std::int64_t>::min()) {
        overflowError(ctx, "bigint");
        return;
    }
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(u));
}

// tsql_dabs(x): the magnitude of an exact decimal.
void decAbsFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto d = decimalArg(ctx, argv[0], 0);
    if (d)
        sqlitedec::result(ctx, d->isNegative() ? -*d : *d);
    else if (isNull(argv[0]))
        sqlite3_result_null(ctx);
}

// tsql_dkey(x, scale): a key that sorts as the exact decimal does (ORDER BY
// of values held in both forms): a byte for the sign, then for a value
// 0.d1d2… × 10^e the byte e + 128 and the digits, each byte inverted for a
// negative value and closed by 0xff, so that memcmp order is value order.
void decKeyFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto d = decimalArg(ctx, argv[0], sqlite3_value_int(argv[1]));
    if (!d) {
        if (isNull(argv[0]))
            sqlite3_result_null(ctx);
        return;
    }
    if (d->isZero()) {
        const unsigned char zero = 1;
        sqlite3_result_blob(ctx, &zero, 1, SQLITE_TRANSIENT);
        return;
    }
    const Decimal n = d->normalised();
    std::string digits = (n.isNegative() ? -n : n).toStdString();
    const std::string::size_type point = digits.find('.');
    int exponent;
    if (point == std::string::npos) {
        exponent = static_cast<int>(digits.size());
    } else {
        digits.erase(point, 1);
        exponent = static_cast<int>(point);
    }
    const std::string::size_type first = digits.find_first_not_of('0');
    exponent -= static_cast<int>(first);
    digits.erase(0, first);
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    std::string key(1, n.isNegative() ? '\0' : '\2');
    key += static_cast<char>(exponent + 128);
    key += digits;
    if (n.isNegative()) {
        for (size_t i = 1; i < key.size(); ++i)
            key[i] = static_cast<char>(255 - static_cast<unsigned char>(key[i]));
        key += '\xff';
    }
    sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

void roundFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int places = sqlite3_value_int(argv[1]);
    const bool truncate = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && places >= 0) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        // an exact decimal rounded exactly, its places kept
        const auto d = decimalArg(ctx, argv[0], 0);
        if (!d)
            return;
        const int at = std::clamp(places, -38, 38);
        const Decimal r = truncate ? d->truncated(at) : d->rescaled(at);
        sqlitedec::result(ctx, r);
        return;
    }
    auto d = numericArg(ctx, argv[0], "float");
    if (!d)
        return;
    double r;
    if (places >= 0 && !truncate) {
        r = roundDecimal(*d, places);
    } else {
        const double f = std::pow(10.0, places);
        r = truncate ? std::trunc(*d * f) / f : std::round(*d * f) / f;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, static_cast<std::int64_t>(r));
    else
        sqlite3_result_double(ctx, r);
}

// tsql_dectext(x, scale): the digits of a decimal with its scale's places.
void decTextFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const int scale = sqlite3_value_int(argv[1]);
    const auto d = decimalArg(ctx, argv[0], scale);
    if (!d)
        return;
    const std::string t = d->rescaled(std::max(0, scale)).toStdString();
    sqlite3_result_text(ctx, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// CONVERT of money to text by style: 0 two places, 1 two places with
// commas between groups of three digits, 2 four places.
void moneyTextFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int style = sqlite3_value_int(argv[1]);
    const auto d = decimalArg(ctx, argv[0], 4);
    if (!d)
        return;
    if (beyondMoney(*d)) {
        overflowError(ctx, "money");
        return;
    }
    QString text = d->rescaled(style == 2 ? 4 : 2).toString();
    if (style == 1) {
        const qsizetype point = text.indexOf('.');
        const qsizetype first = text.startsWith('-') ? 1 : 0;
        for (qsizetype i = point - 3; i > first; i -= 3)
            text.insert(i, ',');
    }
    resultText(ctx, text);
}

void floatTextFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    resultText(ctx, QString::number(sqlite3_value_double(argv[0]), 'g', 6));
}

void idivFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::int64_t b = sqlite3_value_int64(argv[1]);
    if (b == 0) {
        resultError(ctx, QStringLiteral("Divide by zero error encountered."));
        return;
    }
    const std::int64_t a = sqlite3_value_int64(argv[0]);
    // the one quotient of two 64-bit numbers that does not fit (the processor traps on it)
    if (b == -1 && a == std::numeric_limits<std::int64_t>::min()) {
        overflowError(ctx, "bigint");
        return;
    }
    sqlite3_result_int64(ctx, a / b);
}

// An integer result in the range of int: SQLite computes in 64 bits.
void intFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_INTEGER) {
        const std::int64_t i = sqlite3_value_int64(v);
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) {
            overflowError(ctx, "int");
            return;
        }
    } else if (t == SQLITE_FLOAT && std::fabs(sqlite3_value_double(v)) >= 2147483648.0) {
        overflowError(ctx, "int");
        return;
    }
    sqlite3_result_value(ctx, v);
}

// An integer chain of + and - terms, or of * terms, computed from the left
// and checked at every step, as SQL Server computes it:
// tsql_ichain(form, term, …). The form's first letter is the type ('i' int,
// 'b' bigint), its second says whether this is the whole chain ('f': its
// value) or one group of a longer chain ('p': a ChainGroup of it), then one
// operator per term. SQLite takes at most 127 arguments, so a long chain is
// printed as groups of groups; a group is checked when the chain reaches it.
struct ChainGroup {
    char magic[4] = {'t', 'c', 'g', '1'};
    __int128 total = 0;         // the group's value, from 0 (sums) or 1 (products)
    __int128 low = 0, high = 0; // the lowest and highest running values inside it
    bool escaped = false;       // a product whose running value left what the type could come back from
    bool null = false;          // a NULL ends the chain's value (the running values before it stand)
};

void intChainFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const char* form = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!form || sqlite3_value_bytes(argv[0]) != argc + 1) {
        resultError(ctx, QStringLiteral("tsql_ichain: malformed chain"));
        return;
    }
    const bool bigint = form[0] == 'b', whole = form[1] == 'f', product = form[2] == '*';
    const char* type = bigint ? "bigint" : "int";
    const __int128 min = bigint ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int32_t>::min();
    const __int128 max = bigint ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int32_t>::max();
    // a product beyond this can only be brought back by a zero
    const __int128 escape = -min;
    ChainGroup g; // what a group reports of itself
    __int128 value = product ? 1 : 0;
    bool reached = false;
    const auto reach = [&](__int128 v) {
        if (!reached || v < g.low)
            g.low = v;
        if (!reached || v > g.high)
            g.high = v;
        reached = true;
    };
    const auto outside = [&](__int128 v) { return v < min || v > max; };
    for (int i = 1; i < argc; ++i) {
        const char op = form[i + 1];
        sqlite3_value* v = argv[i];
        const int kind = sqlite3_value_type(v);
        __int128 n;
        if (kind == SQLITE_INTEGER) {
            n = sqlite3_value_int64(v);
        } else if (kind == SQLITE_NULL) {
            g.null = true;
            break;
        } else if (kind == SQLITE_BLOB) {
            ChainGroup part;
            if (sqlite3_value_bytes(v) == int(sizeof part))
                std::memcpy(&part, sqlite3_value_blob(v), sizeof part);
            if (sqlite3_value_bytes(v) != int(sizeof part) || std::memcmp(part.magic, g.magic, sizeof g.magic) != 0) {
                resultError(ctx,
                            QStringLiteral("Operand type clash: varbinary is incompatible with %1").arg(QLatin1String(type)));
                return;
            }
            if (!product) {
                const int sign = op == '-' ? -1 : 1;
                const __int128 a = value + sign * part.low, b = value + sign * part.high;
                if (whole && (outside(a) || outside(b))) {
                    overflowError(ctx, type);
                    return;
                }
                reach(a), reach(b);
                value += sign * part.total;
            } else if (!g.escaped && value != 0) {
                if (part.escaped) {
                    if (whole) {
                        overflowError(ctx, type);
                        return;
                    }
                    g.escaped = true;
                } else {
                    const __int128 a = value * part.low, b = value * part.high;
                    if (whole && (outside(a) || outside(b))) {
                        overflowError(ctx, type);
                        return;
                    }
                    if (a < -escape || a > escape || b < -escape || b > escape)
                        g.escaped = true;
                    else
                        reach(a), reach(b), value *= part.total;
                }
            }
            if (part.null) {
                g.null = true;
                break;
            }
            continue;
        } else {
            const int t = sqlite3_value_numeric_type(v);
            if (t == SQLITE_INTEGER) {
                n = sqlite3_value_int64(v);
            } else if (t == SQLITE_FLOAT) {
                // an integer typed value SQLite holds as a real: its whole part
                const double d = std::trunc(sqlite3_value_double(v));
                if (!(std::fabs(d) < 9223372036854775808.0)) {
                    overflowError(ctx, type);
                    return;
                }
                n = static_cast<std::int64_t>(d);
            } else {
                resultError(ctx, QStringLiteral("Conversion failed when converting the varchar value '%1' to data type %2.")
                                     .arg(argText(v), QLatin1String(type)));
                return;
            }
        }
        if (!product) {
            value += op == '-' ? -n : n;
        } else if (g.escaped) {
            continue; // only a NULL further on still matters
        } else {
            value *= n;
            if (value < -escape || value > escape) {
                if (whole) {
                    overflowError(ctx, type);
                    return;
                }
                g.escaped = true;
                continue;
            }
        }
        if (whole) {
            if (outside(value)) {
                overflowError(ctx, type);
                return;
            }
        } else {
            reach(value);
        }
    }
    if (whole) {
        if (g.null)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_int64(ctx, static_cast<std::int64_t>(value));
        return;
    }
    g.total = value;
    sqlite3_result_blob(ctx, &g, sizeof g, SQLITE_TRANSIENT);
}

// A bigint result: SQLite goes over to floating point where 64 bits overflow,
// and a whole number in floating point is what is left of that after a later
// step brought it back into range.
void bigintFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_FLOAT && (std::fabs(sqlite3_value_double(v)) >= 9223372036854775808.0 ||
                                                  std::trunc(sqlite3_value_double(v)) == sqlite3_value_double(v))) {
        overflowError(ctx, "bigint");
        return;
    }
    sqlite3_result_value(ctx, v);
}

// A float result: SQLite gives an infinity where float overflows.
void floatFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(v))) {
        overflowError(ctx, "float");
        return;
    }
    sqlite3_result_value(ctx, v);
}

// A value converted to money: at the places of the type (second argument;
// below 0: as it is, a result of money arithmetic), within ±922,337,203,685,477.5807. The third names the type converted from,
// for the message.
void moneyFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int scale = sqlite3_value_int(argv[1]);
    const auto d = decimalArg(ctx, argv[0], std::max(scale, 0));
    if (!d)
        return;
    const Decimal r = scale < 0 ? *d : d->rescaled(scale);
    if (beyondMoney(r)) {
        const QString from = argc > 2 ? argText(argv[2]) : QStringLiteral("expression");
        resultError(ctx, QStringLiteral("Arithmetic overflow error converting %1 to data type money.").arg(from));
        return;
    }
    sqlitedec::result(ctx, r);
}

void divFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    auto a = numericArg(ctx, argv[0], "float");
    if (!a)
        return;
    auto b = numericArg(ctx, argv[1], "float");
    if (!b)
        return;
    if (*b == 0) {
        resultError(ctx, QStringLiteral("Divide by zero error encountered."));
        return;
    }
    const double q = *a / *b;
    if (!std::isfinite(q)) {
        overflowError(ctx, "float");
        return;
    }
    sqlite3_result_double(ctx, q);
}

void modFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
        const std::int64_t b = sqlite3_value_int64(argv[1]);
        if (b == 0) {
            resultError(ctx, QStringLiteral("Divide by zero error encountered."));
            return;
        }
        sqlite3_result_int64(ctx, b == -1 ? 0 : sqlite3_value_int64(argv[0]) % b);
        return;
    }
    auto a = numericArg(ctx, argv[0], "float");
    if (!a)
        return;
    auto b = numericArg(ctx, argv[1], "float");
    if (!b)
        return;
    if (*b == 0) {
        resultError(ctx, QStringLiteral("Divide by zero error encountered."));
        return;
    }
    sqlite3_result_double(ctx, std::fmod(*a, *b));
}

// The whole number below (floor) or above an exact decimal held as a BLOB.
void wholeOfBlob(sqlite3_context* ctx, sqlite3_value* v, bool up)
{
    const auto d = decimalArg(ctx, v, 0);
    if (!d)
        return;
    Decimal w = d->truncated(0);
    if (w != *d && (up ? !d->isNegative() : d->isNegative()))
        w = w + Decimal(up ? 1 : -1, 0);
    sqlitedec::result(ctx, w);
}

void floorFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        wholeOfBlob(ctx, argv[0], false);
        return;
    }
    auto a = numericArg(ctx, argv[0], "float");
    if (a)
        sqlite3_result_double(ctx, std::floor(*a));
}

void ceilingFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        wholeOfBlob(ctx, argv[0], true);
        return;
    }
    auto a = numericArg(ctx, argv[0], "float");
    if (a)
        sqlite3_result_double(ctx, std::ceil(*a));
}

void powerFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const double r = std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1]));
    if (std::isinf(r)) {
        overflowError(ctx, "float");
        return;
    }
    sqlite3_result_double(ctx, r);
}

void sqrtFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, std::sqrt(sqlite3_value_double(argv[0])));
}

// ISNUMERIC: 1 for a text that converts to some number type (int,
// decimal, money or float), so also for a lone sign, point or currency
// sign and for thousands separators; blanks around it count for nothing.
bool convertsToSomeNumber(const QString& in)
{
    const QString t = in.trimmed();
    if (t.isEmpty())
        return false;
    static const QString currency = QStringLiteral("$\u00a3\u00a5\u20ac\uffe5");
    qsizetype i = 0;
    bool money = false;
    const auto take = [&](auto test) {
        if (i < t.size() && test(t[i])) {
            ++i;
            return true;
        }
        return false;
    };
    const auto isSign = [](QChar c) { return c == '+' || c == '-'; };
    if (take([&](QChar c) { return currency.contains(c); }))
        money = true;
    take(isSign);
    if (!money && take([&](QChar c) { return currency.contains(c); }))
        money = true;
    while (i < t.size() && t[i].isSpace())
        ++i;
    int digits = 0;
    bool commas = false;
    for (; i < t.size() && (t[i].isDigit() || (t[i] == ',' && digits > 0)); ++i) {
        if (t[i] == ',')
            commas = true;
        else
            ++digits;
    }
    if (take([](QChar c) { return c == '.'; }))
        for (; i < t.size() && t[i].isDigit(); ++i)
            ++digits;
    if (i < t.size() && digits > 0 && !money && !commas && QStringLiteral("eEdD").contains(t[i])) {
        ++i;
        take(isSign);
        int exp = 0;
        for (; i < t.size() && t[i].isDigit(); ++i)
            ++exp;
        if (exp == 0)
            return false;
    }
    return i == t.size();
}

void isnumericFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    if (t != SQLITE_TEXT) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3_result_int(ctx, convertsToSomeNumber(argText(argv[0])) ? 1 : 0);
}

// Exact sum of decimals, in 128-bit units of the column's scale:
// tsql_sumdec(x, scale[, 'money']). A stored decimal of that scale is read
// without text (its double is within a rounding error of its units).
// SQLite aligns an aggregate's context to 8 bytes: 128-bit units are kept
// as bytes and copied out.
struct Units128 {
    unsigned char bytes[16];
    Int128 get() const
    {
        Int128 v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    void set(Int128 v) { std::memcpy(bytes, &v, sizeof v); }
};

struct SumDec {
    Units128 units;
    std::int64_t count;
    int scale;
    int resultScale; // AVG: the places of its result
    bool any;
    bool money; // a sum of money (a third argument): within money's range
};

bool addToSum(sqlite3_context* ctx, int argc, sqlite3_value** argv, SumDec** out)
{
    auto* s = static_cast<SumDec*>(sqlite3_aggregate_context(ctx, sizeof(SumDec)));
    *out = s;
    if (!s || isNull(argv[0]))
        return false;
    const int scale = sqlite3_value_int(argv[1]);
    s->scale = scale;
    s->any = true;
    s->money = argc > 2;
    Int128 units = 0;
    bool overflow = false;
    const auto grid =
        sqlite3_value_type(argv[0]) == SQLITE_FLOAT ? sqlitedec::gridUnits(sqlite3_value_double(argv[0]), scale) : std::nullopt;
    if (grid) {
        units = *grid;
    } else {
        const auto d = decimalArg(ctx, argv[0], scale);
        if (!d)
            return false;
        const auto r = d->rescaledChecked(std::max(scale, d->scale()));
        overflow = !r;
        if (r)
            units = r->rescaled(scale).wideUnits();
    }
    // a total beyond 38 digits: an error, not a wrapped sum
    Int128 total = 0;
    if (overflow || __builtin_add_overflow(s->units.get(), units, &total) || total >= Decimal::pow10(38) ||
        total <= -Decimal::pow10(38)) {
        overflowError(ctx, s->money ? "money" : "numeric");
        return false;
    }
    s->units.set(total);
    ++s->count;
    return true;
}

void sumDecStep(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    SumDec* s = nullptr;
    addToSum(ctx, argc, argv, &s);
}

void sumDecFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<SumDec*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any) {
        sqlite3_result_null(ctx);
        return;
    }
    const Decimal total = Decimal::fromUnits(s->units.get(), s->scale);
    if (s->money && beyondMoney(total)) {
        overflowError(ctx, "money");
        return;
    }
    sqlitedec::result(ctx, total);
}

// AVG of decimals: tsql_avgdec(x, scale, result scale[, 'money']), the
// exact sum over the count cut at the result's scale (SUM / COUNT).
void avgDecStep(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    SumDec* s = nullptr;
    sqlite3_value* args[3] = {argv[0], argv[1], argc > 3 ? argv[3] : nullptr};
    if (addToSum(ctx, argc > 3 ? 3 : 2, args, &s))
        s->resultScale = sqlite3_value_int(argv[2]);
}

void avgDecFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<SumDec*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any || s->count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto q = Decimal::divide(Decimal::fromUnits(s->units.get(), s->scale), Decimal(s->count, 0), s->resultScale);
    if (!q) {
        overflowError(ctx, s->money ? "money" : "numeric");
        return;
    }
    sqlitedec::result(ctx, *q);
}

// MIN and MAX of exact decimals in any of their forms: tsql_dmin(x), tsql_dmax(x).
struct DecExtreme {
    Units128 units;
    int scale;
    bool any;
};

void decExtremeStep(sqlite3_context* ctx, sqlite3_value* v, bool max)
{
    auto* e = static_cast<DecExtreme*>(sqlite3_aggregate_context(ctx, sizeof(DecExtreme)));
    if (!e || isNull(v))
        return;
    const auto d = decimalArg(ctx, v, 0);
    if (!d)
        return;
    const Decimal best = Decimal::fromUnits(e->units.get(), e->scale);
    if (!e->any || (max ? *d > best : *d < best)) {
        e->units.set(d->wideUnits());
        e->scale = d->scale();
        e->any = true;
    }
}

void decMinStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    decExtremeStep(ctx, argv[0], false);
}
void decMaxStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    decExtremeStep(ctx, argv[0], true);
}

void decExtremeFinal(sqlite3_context* ctx)
{
    auto* e = static_cast<DecExtreme*>(sqlite3_aggregate_context(ctx, 0));
    if (!e || !e->any) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlitedec::result(ctx, Decimal::fromUnits(e->units.get(), e->scale));
}

// The value of a scalar subquery: more than one row is an error.
struct Single {
    sqlite3_value* value;
    bool any;
};

void singleStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, sizeof(Single)));
    if (!s)
        return;
    if (s->any) {
        resultError(ctx, QStringLiteral("Subquery returned more than 1 value. This is not permitted when the subquery follows "
                                        "=, !=, <, <= , >, >= or when the subquery is used as an expression."));
        return;
    }
    s->any = true;
    s->value = sqlite3_value_dup(argv[0]);
    if (!s->value)
        sqlite3_result_error_nomem(ctx);
}

void singleFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any) {
        sqlite3_result_null(ctx);
        return;
    }
    if (s->value)
        sqlite3_result_value(ctx, s->value);
    sqlite3_value_free(s->value);
    s->value = nullptr;
}

// ---- texts ----

void upperFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, argText(argv[0]).toUpper());
}

void lowerFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, argText(argv[0]).toLower());
}

void leftFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::int64_t n = sqlite3_value_int64(argv[1]);
    if (n < 0) {
        resultError(ctx, QStringLiteral("Invalid length parameter passed to the left function."));
        return;
    }
    resultText(ctx, argText(argv[0]).left(static_cast<qsizetype>(std::min<std::int64_t>(n, 1 << 30))));
}

void rightFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = argText(argv[0]);
    const int n = sqlite3_value_int(argv[1]);
    if (n < 0) {
        resultError(ctx, QStringLiteral("Invalid length parameter passed to the right function."));
        return;
    }
    resultText(ctx, s.right(n));
}

void substringFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = argText(argv[0]);
    std::int64_t start = sqlite3_value_int64(argv[1]);
    std::int64_t len = sqlite3_value_int64(argv[2]);
    if (len < 0) {
        resultError(ctx, QStringLiteral("Invalid length parameter passed to the substring function."));
        return;
    }
    std::int64_t end = start + len; // exclusive, 1-based
    if (start < 1)
        start = 1;
    if (end <= start) {
        resultText(ctx, QString());
        return;
    }
    resultText(ctx, s.mid(static_cast<int>(start - 1), static_cast<int>(end - start)));
}

// STUFF: NULL for a start before the first character or after the last,
// or a negative length; a length past the end deletes to the end; a NULL
// replacement inserts nothing.
void stuffFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = argText(argv[0]);
    const std::int64_t start = sqlite3_value_int64(argv[1]);
    const std::int64_t len = sqlite3_value_int64(argv[2]);
    if (start < 1 || start > s.size() || len < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString with = isNull(argv[3]) ? QString() : argText(argv[3]);
    const qsizetype from = static_cast<qsizetype>(start - 1);
    const qsizetype cut = static_cast<qsizetype>(std::min<std::int64_t>(len, s.size() - from));
    resultText(ctx, s.left(from) + with + s.mid(from + cut));
}

void charindexFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString find = argText(argv[0]);
    const QString s = argText(argv[1]);
    int start = argc > 2 && !isNull(argv[2]) ? sqlite3_value_int(argv[2]) : 1;
    if (start < 1)
        start = 1;
    if (find.isEmpty()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const int i = s.indexOf(find, start - 1, Qt::CaseInsensitive);
    sqlite3_result_int(ctx, i < 0 ? 0 : i + 1);
}

void replaceFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = argText(argv[0]);
    const QString a = argText(argv[1]);
    if (a.isEmpty()) {
        resultText(ctx, s);
        return;
    }
    s.replace(a, argText(argv[2]), Qt::CaseInsensitive);
    resultText(ctx, s);
}

void replicateFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int n = sqlite3_value_int(argv[1]);
    if (n < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, argText(argv[0]).repeated(std::min(n, 8000)));
}

void strFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int len = sqlite3_value_int(argv[1]);
    const int dec = sqlite3_value_int(argv[2]);
    QString s = QString::number(roundDecimal(sqlite3_value_double(argv[0]), dec), 'f', dec);
    if (s.size() > len)
        s = QString(len, '*');
    resultText(ctx, s.rightJustified(len, ' '));
}

void cutFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int n = sqlite3_value_int(argv[1]);
    const QString s = argText(argv[0]);
    resultText(ctx, text::gbkLeft(s, n));
}

// A text stored into a column of n bytes (n characters when unicode): the
// trailing blanks that do not fit go, anything else longer fails.
void fitFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int n = sqlite3_value_int(argv[1]);
    const bool unicode = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_bytes(argv[0]) <= n) {
        sqlite3_result_value(ctx, argv[0]); // UTF-8 bytes bound both measures
        return;
    }
    QString s = argText(argv[0]);
    auto length = [&](const QString& x) { return unicode ? static_cast<int>(x.size()) : text::gbkLength(x); };
    while (s.endsWith(' ') && length(s) > n)
        s.chop(1);
    if (length(s) > n) {
        resultError(ctx, QStringLiteral("String or binary data would be truncated."));
        return;
    }
    resultText(ctx, s);
}

// tsql_pad(s, n[, unicode]): a char(n) value (see padToLength).
void padFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const bool unicode = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    resultText(ctx, padToLength(argText(argv[0]), sqlite3_value_int(argv[1]), unicode));
}

// tsql_datalength(s[, unicode]): bytes in the code page, or two a UTF-16 unit.
void datalengthFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
        return;
    }
    const bool unicode = argc > 1 && sqlite3_value_int(argv[1]) != 0;
    const QString s = argText(argv[0]);
    sqlite3_result_int(ctx, unicode ? static_cast<int>(s.size()) * 2 : text::gbkLength(s));
}

// tsql_numfit(text, n, from, to): a number's text converted to a text of n
// characters; longer, "*" when `from` is empty, else the overflow error.
void numfitFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int n = sqlite3_value_int(argv[1]);
    if (sqlite3_value_bytes(argv[0]) <= n) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    } // digits: a byte each
    const QString from = argText(argv[2]);
    if (from.isEmpty()) {
        resultText(ctx, QStringLiteral("*"));
        return;
    }
    resultError(ctx, QStringLiteral("Arithmetic overflow error converting %1 to data type %2.").arg(from, argText(argv[3])));
}

void newidFn(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

// object_id(name): the id of a table or view, NULL when there is none.
void objectIdFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    QString name = argText(argv[0]).trimmed();
    QStringList parts = name.split('.');
    name = parts.last();
    if (name.startsWith('[') && name.endsWith(']'))
        name = name.mid(1, name.size() - 2);
    const bool temp = name.startsWith('#');
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const char* sql =
        temp ? "SELECT -id FROM temp.__tsql_objects WHERE name = ?" : "SELECT id FROM main.__tsql_objects WHERE name = ?";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray b = name.toUtf8();
    sqlite3_bind_text(st, 1, b.constData(), b.size(), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW)
        sqlite3_result_int64(ctx, sqlite3_column_int64(st, 0));
    else
        sqlite3_result_null(ctx);
    sqlite3_finalize(st);
}

} // namespace

std::optional<std::int64_t> parseStorageDateTime(const char* s, int len)
{
    if (len != 23 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':' || s[19] != '.')
        return std::nullopt;
    auto num = [&](int at, int n, int* out) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const char c = s[at + i];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h, mi, sec, ms;
    if (!num(0, 4, &y) || !num(5, 2, &mo) || !num(8, 2, &d) || !num(11, 2, &h) || !num(14, 2, &mi) || !num(17, 2, &sec) ||
        !num(20, 3, &ms))
        return std::nullopt;
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    return (QDate(y, mo, d).toJulianDay() - kJulian1900) * kDayMs + ((h * 60LL + mi) * 60 + sec) * 1000 + ms;
}

std::optional<std::int64_t> parseDateTime(const QString& text)
{
    const QString n = text::normaliseDateTimeText(text);
    if (n.isEmpty())
        return std::nullopt;
    const QByteArray b = n.toLatin1();
    return parseStorageDateTime(b.constData(), b.size());
}

QString formatDateTime(std::int64_t ms)
{
    const Parts p = split(text::roundedToDateTimeSteps(ms));
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms);
}

QString padToLength(const QString& s, int n, bool unicode)
{
    const int length = unicode ? static_cast<int>(s.size()) : text::gbkLength(s);
    return length < n ? s + QString(n - length, QLatin1Char(' ')) : s;
}

void registerAll(sqlite3* db)
{
    using Scalar = void (*)(sqlite3_context*, int, sqlite3_value**);
    static const QHash<QString, Scalar> scalars = {
        {"like", likeFn},
        {"tsql_dt", dtFn},
        {"tsql_dtin", dtInFn},
        {"tsql_dtstyle", dtStyleFn},
        {"tsql_dtadd", dtAddFn},
        {"tsql_dtdiff", dtDiffFn},
        {"tsql_dtnum", dtNumFn},
        {"tsql_getdate", getdateFn},
        {"tsql_isdate", isdateFn},
        {"tsql_dateadd", dateaddFn},
        {"tsql_datediff", datediffFn},
        {"tsql_datepart", datepartFn},
        {"tsql_datename", datenameFn},
        {"tsql_num", numFn},
        {"tsql_dec", decFn},
        {"tsql_exact", exactFn},
        {"tsql_dchain", decChainFn},
        {"tsql_ddiv", decDivFn},
        {"tsql_dmod", decModFn},
        {"tsql_dcmp", decCmpFn},
        {"tsql_declit", decLiteralFn},
        {"tsql_dfloat", decFloatFn},
        {"tsql_dint", decIntFn},
        {"tsql_dabs", decAbsFn},
        {"tsql_dkey", decKeyFn},
        {"tsql_round", roundFn},
        {"tsql_dectext", decTextFn},
        {"tsql_floattext", floatTextFn},
        {"tsql_moneytext", moneyTextFn},
        {"tsql_pad", padFn},
        {"tsql_idiv", idivFn},
        {"tsql_int", intFn},
        {"tsql_ichain", intChainFn},
        {"tsql_bigint", bigintFn},
        {"tsql_float", floatFn},
        {"tsql_money", moneyFn},
        {"tsql_div", divFn},
        {"tsql_mod", modFn},
        {"tsql_floor", floorFn},
        {"tsql_ceiling", ceilingFn},
        {"tsql_power", powerFn},
        {"tsql_sqrt", sqrtFn},
        {"tsql_isnumeric", isnumericFn},
        {"tsql_upper", upperFn},
        {"tsql_lower", lowerFn},
        {"tsql_left", leftFn},
        {"tsql_right", rightFn},
        {"tsql_substring", substringFn},
        {"tsql_stuff", stuffFn},
        {"tsql_charindex", charindexFn},
        {"tsql_replace", replaceFn},
        {"tsql_replicate", replicateFn},
        {"tsql_str", strFn},
        {"tsql_cut", cutFn},
        {"tsql_fit", fitFn},
        {"tsql_datalength", datalengthFn},
        {"tsql_numfit", numfitFn},
        {"tsql_newid", newidFn},
        {"tsql_object_id", objectIdFn},
    };
    struct Aggregate {
        void (*step)(sqlite3_context*, int, sqlite3_value**) = nullptr;
        void (*final)(sqlite3_context*) = nullptr;
    };
    static const QHash<QString, Aggregate> aggregates = {{"tsql_sumdec", {sumDecStep, sumDecFinal}},
                                                         {"tsql_avgdec", {avgDecStep, avgDecFinal}},
                                                         {"tsql_dmin", {decMinStep, decExtremeFinal}},
                                                         {"tsql_dmax", {decMaxStep, decExtremeFinal}},
                                                         {"tsql_single", {singleStep, singleFinal}}};
    weights();
    sqlite3_create_collation_v2(db, "TSQL_CI", SQLITE_UTF8, nullptr, ciCollate, nullptr);
    // The translator's table says which functions the printed statements
    // call, with how many arguments, and which are volatile.
    qsizetype registered = 0;
    for (const tsql::SqliteFunction& f : tsql::sqliteFunctions()) {
        if (f.builtin)
            continue;
        const QString name = QString::fromLatin1(f.name);
        // GETDATE() is a run-time constant of its statement, as on the server:
        // one value per run, so that SQLite can compare an index with it.
        const int flags = SQLITE_UTF8 | (f.volatility == tsql::Volatility::Volatile ? 0 : SQLITE_DETERMINISTIC);
        const Scalar scalar = f.aggregate ? nullptr : scalars.value(name);
        const Aggregate aggregate = f.aggregate ? aggregates.value(name) : Aggregate();
        if (!scalar && !aggregate.step)
            throw std::logic_error(std::string("no SQLite implementation of ") + f.name);
        if (f.maxArgs < 0)
            sqlite3_create_function_v2(db, f.name, -1, flags, nullptr, scalar, aggregate.step, aggregate.final, nullptr);
        for (int n = f.minArgs; n <= f.maxArgs; ++n)
            sqlite3_create_function_v2(db, f.name, n, flags, nullptr, scalar, aggregate.step, aggregate.final, nullptr);
        ++registered;
    }
    if (registered != scalars.size() + aggregates.size())
        throw std::logic_error("an SQLite function is implemented that the translator's table does not name");
}

} // namespace canteen::db::sqlitefn
