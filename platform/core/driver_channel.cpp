#include "platform/core/driver_channel.h"

#include <QMutex>
#include <QMutexLocker>

namespace canteen {

namespace {
QMutex g_lock;
DriverMessageHandler g_handler;
} // namespace

DriverMessageHandler setDriverMessageHandler(DriverMessageHandler handler)
{
    QMutexLocker guard(&g_lock);
    DriverMessageHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

ScopedDriverMessageHandler::ScopedDriverMessageHandler(DriverMessageHandler handler)
    : previous_(setDriverMessageHandler(std::move(handler)))
{}

ScopedDriverMessageHandler::~ScopedDriverMessageHandler()
{
    setDriverMessageHandler(std::move(previous_));
}

} // namespace canteen

extern "C" CANTEEN_CORE_API void canteen_driver_message(int code, const char* text)
{
    canteen::DriverMessageHandler handler;
    {
        // A copy, called without the lock: the handler may reenter the driver,
        // which may send another message.
        QMutexLocker guard(&canteen::g_lock);
        handler = canteen::g_handler;
    }
    if (handler)
        handler(code, text ? QString::fromUtf8(text) : QString());
}
