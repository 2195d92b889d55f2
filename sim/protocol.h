#pragma once

// Texts shared by the simulated driver and the terminal simulator: the
// driver in-text items, and the line protocol between driver and simulator.
// Plain C++ so that the driver library needs nothing but the C++ runtime.
//
// Line protocol (one request, one answer; lines end with "\n"; every item and
// payload is hex-encoded so any byte can travel):
//
//   driver:    HELLO [jh]                     on connect (jh for the card issuer)
//   simulator: OK <hex>                       greeting; a refused link is closed
//   driver:    <Operation> <hex item>...      items unmasked, jh first
//   simulator: OK <hex payload>               success: text or raw bytes
//              ERR <word>                     refused
//   transfers (GatherDevRecords, GatherDevHistoryData):
//              HDR <jh> <count> <address> <S|C>   bracket style: [..] or {..}
//              REC <hex record> <address>     count times (address 0 in history)
//              END
//   A dropped link is a connection closed before the answer is complete.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace canteen::driver {

inline std::string toHex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// False when the text is not an even run of hex digits.
inline bool fromHex(std::string_view hex, std::string& out)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (hex.size() % 2)
        return false;
    out.clear();
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// Splits an in-text into its items: "," separates, an item may be enclosed
// in double quotes with inner quotes doubled. A null text has no items.
inline std::vector<std::string> splitInText(const char* text)
{
    std::vector<std::string> items;
    if (!text)
        return items;
    std::string_view s(text);
    std::size_t i = 0;
    for (;;) {
        std::string item;
        if (i < s.size() && s[i] == '"') {
            ++i;
            while (i < s.size()) {
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        item.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.push_back(s[i++]);
            }
            // Anything between the closing quote and the next comma is kept.
            while (i < s.size() && s[i] != ',')
                item.push_back(s[i++]);
        } else {
            while (i < s.size() && s[i] != ',')
                item.push_back(s[i++]);
        }
        items.push_back(std::move(item));
        if (i >= s.size())
            break;
        ++i; // the comma
    }
    return items;
}

// Joins items into an in-text, quoting as the drivers expect.
inline std::string joinInText(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t n = 0; n < items.size(); ++n) {
        if (n)
            out.push_back(',');
        const std::string& item = items[n];
        bool quote = false;
        for (unsigned char c : item)
            if (c <= ' ' || c == '"' || c == ',')
                quote = true;
        if (!quote) {
            out += item;
            continue;
        }
        out.push_back('"');
        for (char c : item) {
            if (c == '"')
                out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out;
}

// Splits a protocol line at blanks.
inline std::vector<std::string> splitWords(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\r' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\r' && line[i] != '\t')
            ++i;
        if (i > start)
            words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// A whole decimal number, optionally negative, with nothing else around it
// except blanks. False on overflow or any other character.
inline bool parseInteger(std::string_view text, long long& value)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18)
        return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

// ---- loopback addresses of a run

// Names the loopback block "127.A.B" a run plays its terminals in. Tests
// claim a block of their own and set it for the programs they start;
// `./canteen demo` sets it for the demo site.
inline constexpr char kLoopbackBlockVariable[] = "CANTEEN_LOOPBACK_BLOCK";

// True for "127.A.B" with A and B from 0 to 255, written without leading zeros.
inline bool isLoopbackBlock(std::string_view text)
{
    if (text.substr(0, 4) != "127.")
        return false;
    text.remove_prefix(4);
    for (int part = 0; part < 2; ++part) {
        std::size_t n = 0;
        int v = 0;
        while (n < text.size() && n < 4 && text[n] >= '0' && text[n] <= '9')
            v = v * 10 + (text[n++] - '0');
        if (n == 0 || n > 3 || v > 255 || (n > 1 && text[0] == '0'))
            return false;
        text.remove_prefix(n);
        if (part == 0) {
            if (text.empty() || text.front() != '.')
                return false;
            text.remove_prefix(1);
        }
    }
    return text.empty();
}

// The run's block from the environment; "127.0.0" when none is set.
inline std::string runLoopbackBlock()
{
    const char* v = std::getenv(kLoopbackBlockVariable);
    return v && isLoopbackBlock(v) ? std::string(v) : std::string("127.0.0");
}

// Serial lines COMn are played on host 1 of the run's block, port 20000 + n.
inline std::string serialLineHost()
{
    return runLoopbackBlock() + ".1";
}
inline constexpr int kSerialLineBasePort = 20000;

} // namespace canteen::driver
