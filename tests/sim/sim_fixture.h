#pragma once

// Shared helpers of the simulator tests: a driver library loaded by path and
// called the way the program's bridge calls it, with a guard region behind
// every reply buffer.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLibrary>
#include <QString>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dynlib/driver_abi.h"
#include "sim/protocol.h"
#include "sim/termsim/termsim.h"

namespace simtest {

using canteen::driver::kDriverByteMask;

// A byte item as the program sends it, and the raw bytes of a byte reply
// ("" when the reply is no such text).
inline std::string masked(const std::string& raw)
{
    return canteen::driver::encodeMaskedBytes(raw);
}
inline std::string unmasked(const std::string& reply)
{
    std::string raw;
    canteen::driver::decodeMaskedBytes(reply, raw);
    return raw;
}

inline std::string bytesOf(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The six password bytes the program sends: each character combined with the
// terminals' six-byte mask.
inline std::string passwordBytes(const std::string& password)
{
    std::string out = password;
    for (std::size_t i = 0; i < out.size() && i < 6; ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ canteen::driver::kTerminalPasswordMask[i]);
    return out;
}

class Driver {
public:
    explicit Driver(const QString& model)
        : library_(canteen::sim::builtDriverFolder() + QLatin1Char('/') + model + QStringLiteral(".DLL"))
    {
        loaded_ = library_.load();
    }
    ~Driver()
    {
        if (loaded_)
            call("closecomm", nullptr);
    }
    bool loaded() const { return loaded_; }
    QString error() const { return library_.errorString(); }

    // Calls an operation with a buffer of `size` bytes; fails the test when
    // the driver wrote past it.
    bool call(const char* operation, const std::vector<std::string>* items, std::string* reply = nullptr,
              std::size_t size = canteen::driver::kReplyBufferSize)
    {
        auto entry = reinterpret_cast<CanteenDriverEntry>(library_.resolve(operation));
        if (!entry) {
            ADD_FAILURE() << "no export " << operation;
            return false;
        }
        constexpr std::size_t guard = 4096;
        std::vector<char> buffer(size + guard, '\xEE');
        char* start = buffer.data();
        std::string text = items ? canteen::driver::joinInText(*items) : std::string();
        const int result = entry(items ? text.c_str() : nullptr, &start);
        for (std::size_t i = size; i < buffer.size(); ++i)
            if (buffer[i] != '\xEE') {
                ADD_FAILURE() << operation << " wrote past its " << size << "-byte buffer";
                break;
            }
        if (reply) {
            const void* nul = std::memchr(buffer.data(), 0, size);
            reply->assign(buffer.data(), nul ? static_cast<const char*>(nul) - buffer.data() : size);
        }
        return (result & 0xFF) != 0;
    }
    bool call(const char* operation, std::vector<std::string> items, std::string* reply = nullptr,
              std::size_t size = canteen::driver::kReplyBufferSize)
    {
        return call(operation, &items, reply, size);
    }

    bool open(const QString& ip, int port) { return call("opencomm", {ip.toStdString(), std::to_string(port)}); }
    bool close() { return call("closecomm", nullptr); }

private:
    QLibrary library_;
    bool loaded_ = false;
};

// Host `n` of this test program's own loopback block (127.A.B.n): other test
// programs and demos on the machine never answer it.
inline QString host(int n)
{
    return canteen::sim::runLoopbackAddress(n);
}
inline std::string hostText(int n)
{
    return host(n).toStdString();
}

// Qt wants an application object for its sockets and threads.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The block first, so that serial lines (host 1 of it) are played and
        // dialled there.
        canteen::sim::runLoopbackBlock();
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_sim";
            static char* argv[] = {name, nullptr};
            app_ = new QCoreApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    QCoreApplication* app_ = nullptr;
};

} // namespace simtest
