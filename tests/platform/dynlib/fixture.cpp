// Exports for the loader's test; hidden by default, so only these show.
#include <cstring>

#if defined(_WIN32)
#define FIXTURE_EXPORT extern "C" __declspec(dllexport)
#else
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
int g_calls = 0;
}

FIXTURE_EXPORT int addnumbers(int a, int b)
{
    ++g_calls;
    return a + b;
}

// Copies "echo:" + text into the reply buffer; false when it does not fit.
FIXTURE_EXPORT bool echotext(const char* text, char* reply, int size)
{
    ++g_calls;
    const char prefix[] = "echo:";
    const std::size_t need = sizeof prefix - 1 + std::strlen(text) + 1;
    if (size < 0 || need > static_cast<std::size_t>(size))
        return false;
    std::strcpy(reply, prefix);
    std::strcat(reply, text);
    return true;
}

FIXTURE_EXPORT int callcount()
{
    return g_calls;
}

int notexported()
{
    return 7;
}
