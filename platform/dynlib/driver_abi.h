#pragma once

// The calling convention of terminal driver libraries, and the constants the
// program shares with the terminals' firmware. Plain C++ (no Qt), so that the
// drivers, the simulator and the program's driver bridge all include it.
//
// Entry points. Every driver operation is an export whose name is the
// operation's name in lower case ("OpenComm" -> "opencomm"):
//
//     CANTEEN_DRIVER_CALL int opencomm(const char* inText, char** outRef);
//
//   inText  NUL-terminated text: the items of the operation joined by ","; an
//           item holding a byte at or below the blank (compared as unsigned),
//           a double quote or a comma is enclosed in double quotes, inner
//           quotes doubled. Null for "CloseComm".
//   outRef  the address of the caller's variable that holds the address of
//           the caller's reply buffer. The driver writes a NUL-terminated
//           reply into *outRef, never more bytes (NUL included) than the
//           buffer size fixed for the operation: kReplyBufferSize, or
//           transferReplySize() of the requested count for the transfers.
//   result  a Boolean in the low byte: non-zero means success. Read it as
//           (result & 0xFF) != 0.
//
// On Windows the entries use __stdcall (the callee removes its arguments)
// and are exported undecorated (a .def file); elsewhere the C convention.
//
// Masked bytes: every byte item that crosses into a driver (password, time,
// discount, fixed-amount and limit bytes) and every byte reply it gives
// (GetDevTime, GetDevInfo, GetDevPwd, GetDevHistoryPoint) is combined by
// exclusive-or with kDriverByteMask. A masked byte item or reply travels as
// text, two upper-case hexadecimal digits per byte (encodeMaskedBytes), so
// every byte value gets through a NUL-terminated text: a raw 0x6B masks to
// the zero byte, which would otherwise end the text (a day limit of 275.00
// is 27500 = 0x6B6C). A byte item is never quoted, as hex digits need none.

#include <cstddef>
#include <string>
#include <string_view>

#if defined(_WIN32)
#define CANTEEN_DRIVER_CALL __stdcall
#else
#define CANTEEN_DRIVER_CALL
#endif

extern "C" {
typedef int(CANTEEN_DRIVER_CALL* CanteenDriverEntry)(const char* inText, char** outRef);
}

namespace canteen::driver {

// The byte every masked item and reply is combined with. Its high bit is
// clear, so it never equals a masked password byte (those have the high bit
// set, see kTerminalPasswordMask), and it lies above every clock field (0-99).
constexpr unsigned char kDriverByteMask = 0x6B;

// Masked bytes as driver text: each byte combined with kDriverByteMask and
// written as two upper-case hexadecimal digits.
inline std::string encodeMaskedBytes(std::string_view raw)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size() * 2);
    for (unsigned char c : raw) {
        const unsigned char m = c ^ kDriverByteMask;
        out.push_back(digits[m >> 4]);
        out.push_back(digits[m & 15]);
    }
    return out;
}

// The raw bytes of a driver text written by encodeMaskedBytes (digits in
// either case). False, with `raw` cleared, for anything but an even run of
// hexadecimal digits.
inline bool decodeMaskedBytes(std::string_view text, std::string& raw)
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
    raw.clear();
    if (text.size() % 2)
        return false;
    raw.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) {
            raw.clear();
            return false;
        }
        raw.push_back(static_cast<char>((hi * 16 + lo) ^ kDriverByteMask));
    }
    return true;
}

// The six-byte mask the terminals apply to the security password: character i
// of the password is combined by exclusive-or with byte i. Every byte has its
// high bit set, so a printable password never yields a zero byte.
constexpr unsigned char kTerminalPasswordMask[6] = {0xC3, 0x9E, 0xB4, 0xD7, 0x8A, 0xE5};

// Reply buffer sizes: 256 bytes for every operation except the two
// transfers, which get 52 bytes per record plus 520.
constexpr std::size_t kReplyBufferSize = 256;
constexpr std::size_t transferReplySize(long long records)
{
    return records > 0 ? static_cast<std::size_t>(records) * 52u + 520u : 520u;
}

// A history gather asks for the points after `first` up to `last`; when last
// lies below first the terminal's ring has wrapped and up to 32000 records
// may come.
constexpr long long historyExpectedRecords(long long first, long long last)
{
    return last < first ? 32000 : last - first;
}

// Codes a driver passes to canteen_driver_message (platform/core/driver_channel.h).
constexpr int kProgressMessage = 888999;
constexpr int kReconnectMessage = 999999;

// A gathered record is exactly this long.
constexpr int kRecordLength = 51;

// Model codes that have a driver library CY/<model>.DLL.
constexpr const char* kDriverModels[] = {"RK730", "RK840", "WK730", "WK840", "DN840", "DK840", "K256", "K290", "WT08",
                                         "W715",  "K731",  "W725",  "K741",  "K743",  "K745",  "W6",   "K960"};

} // namespace canteen::driver
