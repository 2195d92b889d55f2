#pragma once

#include <cstdint>

class QApplication;

namespace canteen::db {
class Connection;
}

// The one export of every plug-in:
//   void RunTestDLL(a1, a2, a3, caption, application, a6, connection, operatorText)
// a1, a2, a3 and a6 are not used; caption and operatorText are NUL-terminated
// texts in the system code page (UTF-8 here); the application object and the
// connection stay the host's.
#if defined(_WIN32)
#define CANTEEN_STDCALL __stdcall
#define CANTEEN_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define CANTEEN_STDCALL
#define CANTEEN_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using RunTestDLLFunction = void(CANTEEN_STDCALL*)(std::intptr_t, std::intptr_t, std::intptr_t, const char* caption,
                                                  QApplication* application, std::intptr_t, canteen::db::Connection* connection,
                                                  const char* operatorText);
