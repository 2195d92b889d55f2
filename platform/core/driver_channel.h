#pragma once

#include <QString>
#include <functional>

#include "platform/core/export.h"

// Messages from terminal driver libraries to the program while an operation
// runs. A driver is a plain library outside the program: it finds
// canteen_driver_message in the process at run time and calls it on the
// thread that called the driver (the GUI thread). The program installs one
// handler, normally the progress dialog, which shows progress texts and
// reopens a dropped link.

// Driver-facing entry. text is UTF-8 (may be null). Does nothing while no
// handler is installed.
extern "C" CANTEEN_CORE_API void canteen_driver_message(int code, const char* text);

namespace canteen {

// Codes a driver sends.
constexpr int kDriverProgressMessage = 888999;  // text to show
constexpr int kDriverReconnectMessage = 999999; // link dropped: open it again

using DriverMessageHandler = std::function<void(int code, const QString& text)>;

// Installs the handler (an empty one removes it) and returns the previous one.
// The handler may call back into the driver (a reconnect does).
CANTEEN_CORE_API DriverMessageHandler setDriverMessageHandler(DriverMessageHandler handler);

// Installs a handler for the lifetime of the guard, then restores the previous.
class CANTEEN_CORE_API ScopedDriverMessageHandler {
public:
    explicit ScopedDriverMessageHandler(DriverMessageHandler handler);
    ~ScopedDriverMessageHandler();
    ScopedDriverMessageHandler(const ScopedDriverMessageHandler&) = delete;
    ScopedDriverMessageHandler& operator=(const ScopedDriverMessageHandler&) = delete;

private:
    DriverMessageHandler previous_;
};

} // namespace canteen
