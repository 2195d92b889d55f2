// The simulated terminal driver: one library, installed under every model's
// library name (CY/<model>.DLL). Each operation passes its items to the
// terminal simulator over TCP on loopback and turns the answer into the
// reply the program expects. It never talks to an address outside
// 127.0.0.0/8.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dynlib/driver_abi.h"
#include "sim/protocol.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <psapi.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#define SIM_EXPORT extern "C" __declspec(dllexport)
using SocketHandle = SOCKET;
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
#else
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;
#endif

namespace {

using namespace canteen::driver;

constexpr int kIoTimeoutMs = 10000;
constexpr int kProgressEvery = 100;

// ---------------------------------------------------------------- messages

using MessageFunction = void (*)(int, const char*);

// The program's message entry, looked up anew for every message so that a
// module unloaded in between is never called.
MessageFunction findMessageFunction()
{
#if defined(_WIN32)
    HMODULE modules[1024];
    DWORD needed = 0;
    HANDLE process = GetCurrentProcess();
    if (!K32EnumProcessModules(process, modules, sizeof(modules), &needed))
        return nullptr;
    const DWORD count = needed / sizeof(HMODULE);
    for (DWORD i = 0; i < count && i < 1024; ++i) {
        FARPROC p = GetProcAddress(modules[i], "canteen_driver_message");
        if (p)
            return reinterpret_cast<MessageFunction>(p);
    }
    return nullptr;
#else
    return reinterpret_cast<MessageFunction>(dlsym(RTLD_DEFAULT, "canteen_driver_message"));
#endif
}

void notify(int code, const std::string& text)
{
    if (MessageFunction f = findMessageFunction())
        f(code, text.c_str());
}

// ---------------------------------------------------------------- the link

void closeSocket(SocketHandle s)
{
#if defined(_WIN32)
    closesocket(s);
#else
    ::close(s);
#endif
}

struct Link {
    SocketHandle socket = kNoSocket;
    std::string pending; // bytes read past the last line
    // A library unloaded without CloseComm does not leave its link open.
    ~Link()
    {
        if (socket != kNoSocket)
            closeSocket(socket);
    }
};

Link g_link; // one link per library instance

#if defined(_WIN32)
bool g_winsockStarted = false;
#endif

void closeLink()
{
    if (g_link.socket != kNoSocket)
        closeSocket(g_link.socket);
    g_link.socket = kNoSocket;
    g_link.pending.clear();
}

bool sendAll(const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
#if defined(_WIN32)
        int n = ::send(g_link.socket, data.data() + sent, static_cast<int>(data.size() - sent), 0);
#else
        ssize_t n = ::send(g_link.socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
#endif
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// One line without its end; false when the link closed or timed out.
bool readLine(std::string& line)
{
    for (;;) {
        std::size_t end = g_link.pending.find('\n');
        if (end != std::string::npos) {
            line.assign(g_link.pending, 0, end);
            g_link.pending.erase(0, end + 1);
            return true;
        }
        char chunk[16384];
#if defined(_WIN32)
        int n = ::recv(g_link.socket, chunk, sizeof(chunk), 0);
#else
        ssize_t n = ::recv(g_link.socket, chunk, sizeof(chunk), 0);
#endif
        if (n <= 0)
            return false;
        g_link.pending.append(chunk, static_cast<std::size_t>(n));
    }
}

// The link broke while an operation was running: close our end and ask the
// program to open it again.
void linkDropped()
{
    closeLink();
    notify(kReconnectMessage, "与终端的连接已中断，请求重新连接");
}

enum class Answer { Ok, Refused, Dropped, NoLink };

std::string requestLine(const char* operation, const std::vector<std::string>& items)
{
    std::string line = operation;
    for (const std::string& item : items) {
        line.push_back(' ');
        line += toHex(item);
    }
    line.push_back('\n');
    return line;
}

// Sends one request and reads the first line of its answer into `line`.
Answer request(const char* operation, const std::vector<std::string>& items, std::string& line)
{
    if (g_link.socket == kNoSocket)
        return Answer::NoLink;
    if (!sendAll(requestLine(operation, items)) || !readLine(line)) {
        linkDropped();
        return Answer::Dropped;
    }
    return Answer::Ok;
}

// Sends one request and reads a one-line answer.
Answer exchange(const char* operation, const std::vector<std::string>& items, std::string& payload)
{
    payload.clear();
    std::string line;
    if (const Answer a = request(operation, items, line); a != Answer::Ok)
        return a;
    std::vector<std::string> words = splitWords(line);
    if (words.size() >= 1 && words[0] == "OK") {
        if (words.size() >= 2 && !fromHex(words[1], payload))
            return Answer::Refused;
        return Answer::Ok;
    }
    return Answer::Refused;
}

// ---------------------------------------------------------------- replies

// Writes a NUL-terminated reply of at most `limit` bytes (NUL included).
bool writeReply(char** outRef, std::string_view text, std::size_t limit)
{
    if (!outRef || !*outRef || limit == 0)
        return false;
    std::size_t n = text.size() < limit - 1 ? text.size() : limit - 1;
    std::memcpy(*outRef, text.data(), n);
    (*outRef)[n] = '\0';
    return true;
}

// A byte reply: the bytes masked, as hexadecimal digits.
bool writeMaskedReply(char** outRef, const std::string& raw)
{
    return writeReply(outRef, encodeMaskedBytes(raw), kReplyBufferSize);
}

bool parseMachine(const std::vector<std::string>& items, std::size_t index)
{
    long long v = 0;
    return index < items.size() && parseInteger(items[index], v) && v >= 0 && v <= 65535;
}

// A byte item of exactly `size` bytes (masked, as hexadecimal digits),
// unmasked into `raw`.
bool byteItem(const std::vector<std::string>& items, std::size_t index, std::size_t size, std::string& raw)
{
    return index < items.size() && decodeMaskedBytes(items[index], raw) && raw.size() == size;
}

// A record as it may enter the reply: at most 51 bytes, and no byte that
// would cut the reply short or split it.
std::string safeRecord(std::string record)
{
    if (record.size() > static_cast<std::size_t>(kRecordLength))
        record.resize(kRecordLength);
    for (char& c : record)
        if (c == '|' || static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return record;
}

// Reads a transfer: HDR, the records, END. `cap` is the most records the
// reply may hold; records beyond it are read and dropped.
struct Transfer {
    long long machine = 0;
    long long address = 0;
    char open = '[';
    char close = ']';
    std::vector<std::string> records;
};

Answer receiveTransfer(const char* operation, const std::vector<std::string>& items, long long cap, Transfer& t)
{
    std::string line;
    if (const Answer a = request(operation, items, line); a != Answer::Ok)
        return a;
    std::vector<std::string> words = splitWords(line);
    long long count = 0;
    if (words.size() < 5 || words[0] != "HDR" || !parseInteger(words[1], t.machine) || !parseInteger(words[2], count) ||
        !parseInteger(words[3], t.address) || count < 0)
        return Answer::Refused;
    if (words[4] == "C") {
        t.open = '{';
        t.close = '}';
    }
    // When records beyond the cap are dropped, the release address is that
    // of the last record kept, so the terminal never lets go of records the
    // program did not receive.
    long long keptUpTo = t.address;
    for (long long n = 1; n <= count; ++n) {
        if (!readLine(line)) {
            linkDropped();
            return Answer::Dropped;
        }
        words = splitWords(line);
        std::string record;
        long long address = 0;
        if (words.size() < 3 || words[0] != "REC" || !fromHex(words[1], record) || !parseInteger(words[2], address))
            return Answer::Refused;
        if (n == 1)
            keptUpTo = address - 1;
        if (static_cast<long long>(t.records.size()) < cap) {
            t.records.push_back(safeRecord(std::move(record)));
            keptUpTo = address;
        }
        if (n % kProgressEvery == 0 || n == count) {
            char text[96];
            std::snprintf(text, sizeof(text), "正在采集第 %lld 条记录", n);
            notify(kProgressMessage, text);
        }
    }
    if (!readLine(line)) {
        linkDropped();
        return Answer::Dropped;
    }
    if (line.rfind("END", 0) != 0)
        return Answer::Refused;
    if (static_cast<long long>(t.records.size()) < count)
        t.address = keptUpTo;
    return Answer::Ok;
}

// ---------------------------------------------------------------- operations

using Items = std::vector<std::string>;

bool openComm(const Items& items, char** out)
{
    // A refusal says why in the reply, for the program's result lines.
    auto refuse = [out](const std::string& why) {
        writeReply(out, why, kReplyBufferSize);
        return false;
    };
    if (items.size() < 2)
        return refuse("no address and port");
    std::string host = items[0];
    while (!host.empty() && host.front() == ' ')
        host.erase(host.begin());
    while (!host.empty() && host.back() == ' ')
        host.pop_back();
    long long port = 0;
    if (host.size() > 3 && (host[0] == 'C' || host[0] == 'c') && (host[1] == 'O' || host[1] == 'o') &&
        (host[2] == 'M' || host[2] == 'm')) {
        // A serial line: the simulator plays COMn on host 1 of the run's
        // loopback block, port 20000+n; the baud rate does not matter.
        long long n = 0;
        if (!parseInteger(std::string_view(host).substr(3), n) || n < 1 || n > 255)
            return refuse("no serial line " + host);
        host = serialLineHost();
        port = kSerialLineBasePort + n;
    } else if (!parseInteger(items[1], port) || port < 1 || port > 65535) {
        return refuse("invalid port " + items[1]);
    }

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return refuse("not a dotted address: " + host); // names are not resolved: only dotted loopback addresses
    const unsigned char* octets = reinterpret_cast<const unsigned char*>(&address.sin_addr);
    if (octets[0] != 127)
        return refuse("address " + host + " is not a loopback address");
    std::string machine;
    if (items.size() >= 3) {
        if (!parseMachine(items, 2))
            return refuse("invalid machine number");
        machine = items[2];
    }
    const std::string endpoint = host + ":" + std::to_string(port);

#if defined(_WIN32)
    if (!g_winsockStarted) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return refuse("sockets not available");
        g_winsockStarted = true;
    }
#endif
    closeLink();
    SocketHandle s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket)
        return refuse("no socket: " + std::string(std::strerror(errno)));
#if defined(_WIN32)
    DWORD timeout = kIoTimeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
#else
    timeval timeout{kIoTimeoutMs / 1000, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
#endif
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const std::string why = std::strerror(errno);
        closeSocket(s);
        return refuse("connect " + endpoint + ": " + why);
    }
    g_link.socket = s;
    std::string line;
    std::string hello = "HELLO";
    if (!machine.empty())
        hello += " " + toHex(machine);
    hello += "\n";
    if (!sendAll(hello) || !readLine(line) || line.rfind("OK", 0) != 0) {
        closeLink();
        return refuse("terminal at " + endpoint + " refused the link");
    }
    writeReply(out, "", kReplyBufferSize);
    return true;
}

bool closeComm(const Items&, char** out)
{
    closeLink();
    writeReply(out, "", kReplyBufferSize);
    return true;
}

// Operations whose answer is success or refusal. `bytes` lists the byte items
// (index, size) that are unmasked before they go to the terminal.
struct ByteSpec {
    std::size_t index;
    std::size_t size;
};

bool plainCall(const char* operation, const Items& items, std::size_t minItems, char** out,
               std::initializer_list<ByteSpec> bytes = {})
{
    if (items.size() < minItems || !parseMachine(items, 0))
        return false;
    Items sent(items.begin(), items.begin() + static_cast<long>(minItems));
    for (const ByteSpec& b : bytes)
        if (!byteItem(items, b.index, b.size, sent[b.index]))
            return false;
    std::string payload;
    if (exchange(operation, sent, payload) != Answer::Ok)
        return false;
    writeReply(out, "", kReplyBufferSize);
    return true;
}

// Operations that answer with a text.
bool textCall(const char* operation, const Items& items, std::size_t minItems, char** out)
{
    if (items.size() < minItems || !parseMachine(items, 0))
        return false;
    Items sent(items.begin(), items.begin() + static_cast<long>(minItems));
    std::string payload;
    if (exchange(operation, sent, payload) != Answer::Ok)
        return false;
    return writeReply(out, payload, kReplyBufferSize);
}

// Operations that answer with `size` masked bytes.
bool bytesCall(const char* operation, const Items& items, std::size_t minItems, std::size_t size, char** out)
{
    if (items.size() < minItems || !parseMachine(items, 0))
        return false;
    Items sent(items.begin(), items.begin() + static_cast<long>(minItems));
    std::string payload;
    if (exchange(operation, sent, payload) != Answer::Ok || payload.size() != size)
        return false;
    return writeMaskedReply(out, payload);
}

bool gatherDevRecords(const Items& items, char** out)
{
    long long requested = 0;
    if (items.size() < 2 || !parseMachine(items, 0) || !parseInteger(items[1], requested) || requested < 0)
        return false;
    Transfer t;
    if (receiveTransfer("GatherDevRecords", {items[0], items[1]}, requested, t) != Answer::Ok)
        return false;
    auto number = [&](long long v) { return t.open + std::to_string(v) + t.close; };
    std::string reply = number(t.machine) + number(static_cast<long long>(t.records.size())) + number(t.address);
    for (const std::string& r : t.records)
        reply += "|" + r;
    return writeReply(out, reply, transferReplySize(requested));
}

bool gatherDevHistoryData(const Items& items, char** out)
{
    long long first = 0, last = 0;
    if (items.size() < 3 || !parseMachine(items, 0) || !parseInteger(items[1], first) || !parseInteger(items[2], last) ||
        first < 0 || last < 0)
        return false;
    const long long expected = historyExpectedRecords(first, last);
    Transfer t;
    if (receiveTransfer("GatherDevHistoryData", {items[0], items[1], items[2]}, expected, t) != Answer::Ok)
        return false;
    std::string reply;
    for (std::size_t n = 0; n < t.records.size(); ++n) {
        if (n)
            reply.push_back('|');
        reply += t.records[n];
    }
    return writeReply(out, reply, transferReplySize(expected));
}

bool getDevHistoryPoint(const Items& items, char** out)
{
    if (items.size() < 2 || items[1].size() != 20)
        return false;
    for (char c : items[1])
        if (c < '0' || c > '9')
            return false;
    return bytesCall("GetDevHistoryPoint", items, 2, 4, out);
}

bool setDevTime(const Items& items, char** out)
{
    if (items.size() < 2 || items[1].size() < 19)
        return false;
    return plainCall("SetDevTime", items, 2, out);
}

template <typename F>
int guarded(F&& f, const char* inText, char** outRef)
{
    // Nothing may escape into the caller's frame but the Boolean.
    try {
        return f(splitInText(inText), outRef) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

#define SIM_OPERATION(name, body)                                                                                                \
    SIM_EXPORT int CANTEEN_DRIVER_CALL name(const char* inText, char** outRef)                                                   \
    {                                                                                                                            \
        return guarded([](const Items& items, char** out) -> bool { body }, inText, outRef);                                     \
    }

SIM_OPERATION(opencomm, return openComm(items, out);)
SIM_OPERATION(closecomm, return closeComm(items, out);)
SIM_OPERATION(getdevrecordcount, return textCall("GetDevRecordCount", items, 1, out);)
SIM_OPERATION(gatherdevrecords, return gatherDevRecords(items, out);)
SIM_OPERATION(deldevrecordaddr, return plainCall("DelDevRecordAddr", items, 2, out);)
SIM_OPERATION(getdevhistorypoint, return getDevHistoryPoint(items, out);)
SIM_OPERATION(gatherdevhistorydata, return gatherDevHistoryData(items, out);)
SIM_OPERATION(getdevtime, return bytesCall("GetDevTime", items, 1, 6, out);)
SIM_OPERATION(setdevtime, return setDevTime(items, out);)
SIM_OPERATION(getdevver, return textCall("GetDevVer", items, 1, out);)
SIM_OPERATION(getdevinfo, return bytesCall("GetDevInfo", items, 1, 6, out);)
SIM_OPERATION(getdevpwd, return bytesCall("GetDevPwd", items, 1, 6, out);)
SIM_OPERATION(movedevfirst, return plainCall("MoveDevFirst", items, 1, out);)
SIM_OPERATION(emptydevblack, return plainCall("EmptyDevBlack", items, 1, out);)
SIM_OPERATION(initdevice, return plainCall("InitDevice", items, 1, out);)
SIM_OPERATION(setdevsyspwd, return plainCall("SetDevSysPwd", items, 2, out, {{1, 6}});)
SIM_OPERATION(setdevxiaocan, return plainCall("SetDevXiaoCan", items, 2, out);)
SIM_OPERATION(setdevcardclass, return plainCall("SetDevCardClass", items, 2, out);)
SIM_OPERATION(setdevzkinfo, return plainCall("SetDevZkInfo", items, 2, out, {{1, 8}});)
SIM_OPERATION(setdevautode, return plainCall("SetDevAutoDE", items, 3, out, {{2, 8}});)
SIM_OPERATION(setdevxeinfo, return plainCall("SetDevXeInfo", items, 2, out, {{1, 20}});)
SIM_OPERATION(setdevprtinfo, return plainCall("SetDevPrtInfo", items, 3, out);)
SIM_OPERATION(adddevblackcard, return plainCall("AddDevBlackCard", items, 2, out);)
SIM_OPERATION(deldevblackcard, return plainCall("DelDevBlackCard", items, 2, out);)
SIM_OPERATION(getcardcyinfo, return textCall("GetCardCyInfo", items, 1, out);)
SIM_OPERATION(writetocardje, return plainCall("WriteToCardJe", items, 4, out, {{1, 6}});)
SIM_OPERATION(getcardqu, return textCall("GetCardQu", items, 2, out);)
