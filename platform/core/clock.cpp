#include "platform/core/clock.h"

#include <QThread>

namespace canteen {

namespace {
SystemClock g_system;
Clock* g_current = nullptr;
} // namespace

Clock::~Clock() = default;

Clock& Clock::current()
{
    return g_current ? *g_current : g_system;
}

void Clock::install(Clock* clock)
{
    g_current = clock;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::sleep(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void FixedClock::sleep(int milliseconds)
{
    ++sleeps_;
    slept_ += milliseconds;
    now_ = now_.addMSecs(milliseconds);
}

ScopedClock::ScopedClock(Clock& clock) : previous_(g_current)
{
    g_current = &clock;
}

ScopedClock::~ScopedClock()
{
    g_current = previous_;
}

} // namespace canteen
