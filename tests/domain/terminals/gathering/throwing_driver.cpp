// A driver library whose operations raise C++ exceptions, for the bridge's
// tests: "CloseComm" must release the library even then.
#include <stdexcept>

#include "platform/dynlib/driver_abi.h"

#if defined(_WIN32)
#define STORE_EXPORT extern "C" __declspec(dllexport)
#else
#define STORE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
struct OwnError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace

STORE_EXPORT int CANTEEN_DRIVER_CALL opencomm(const char*, char** out)
{
    if (out && *out)
        (*out)[0] = '\0';
    return 1;
}

STORE_EXPORT int CANTEEN_DRIVER_CALL getdevver(const char*, char**)
{
    throw std::runtime_error("terminal firmware error");
}

STORE_EXPORT int CANTEEN_DRIVER_CALL closecomm(const char*, char**)
{
    // A type of this library only: it must not outlive the library.
    throw OwnError("link lost while closing");
}

// A scripted terminal for the record store's tests: the count and the
// transfer reply come from the environment (STORE_FAKE_COUNT,
// STORE_FAKE_REPLY); the reply is cut to the buffer the contract fixes for
// the requested count. "store_fake_released" answers how often
// DelDevRecordAddr was called, with the last in-text.
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
int g_released = 0;
std::string g_lastRelease;

bool put(char** out, const std::string& text, std::size_t limit)
{
    if (!out || !*out || limit == 0)
        return false;
    const std::size_t n = text.size() < limit - 1 ? text.size() : limit - 1;
    std::memcpy(*out, text.data(), n);
    (*out)[n] = '\0';
    return true;
}
} // namespace

STORE_EXPORT int CANTEEN_DRIVER_CALL getdevrecordcount(const char*, char** out)
{
    const char* v = std::getenv("STORE_FAKE_COUNT");
    return v && put(out, v, canteen::driver::kReplyBufferSize);
}

STORE_EXPORT int CANTEEN_DRIVER_CALL gatherdevrecords(const char* in, char** out)
{
    const char* v = std::getenv("STORE_FAKE_REPLY");
    const char* comma = in ? std::strchr(in, ',') : nullptr;
    const long long requested = comma ? std::atoll(comma + 1) : 0;
    return v && put(out, v, canteen::driver::transferReplySize(requested));
}

STORE_EXPORT int CANTEEN_DRIVER_CALL deldevrecordaddr(const char* in, char** out)
{
    ++g_released;
    g_lastRelease = in ? in : "";
    return put(out, "", canteen::driver::kReplyBufferSize);
}

STORE_EXPORT int CANTEEN_DRIVER_CALL store_fake_released(const char*, char** out)
{
    return put(out, std::to_string(g_released) + ":" + g_lastRelease, canteen::driver::kReplyBufferSize);
}
