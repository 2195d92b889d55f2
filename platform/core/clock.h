#pragma once

#include <QDateTime>
#include <memory>

#include "platform/core/export.h"

namespace canteen {

// The one source of "now" for the program: GETDATE() on the embedded
// database, log times, expiry checks and waits all read it, so tests can
// fix the time and record sleeps instead of sleeping.
class CANTEEN_CORE_API Clock {
public:
    virtual ~Clock();
    virtual QDateTime now() const = 0; // local time, millisecond precision
    virtual void sleep(int milliseconds) = 0;

    // The clock in force; the system clock unless a test installed another.
    static Clock& current();
    // Installs a clock (nullptr restores the system clock). The caller keeps it alive.
    static void install(Clock* clock);
};

class CANTEEN_CORE_API SystemClock final : public Clock {
public:
    QDateTime now() const override;
    void sleep(int milliseconds) override;
};

// A clock for tests: a fixed time that moves only when told or slept.
class CANTEEN_CORE_API FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime start) : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    void sleep(int milliseconds) override;
    void set(QDateTime t) { now_ = std::move(t); }
    void advance(qint64 milliseconds) { now_ = now_.addMSecs(milliseconds); }
    qint64 sleptMilliseconds() const { return slept_; }
    int sleepCount() const { return sleeps_; }

private:
    QDateTime now_;
    qint64 slept_ = 0;
    int sleeps_ = 0;
};

// Installs a clock for the lifetime of the guard.
class CANTEEN_CORE_API ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

} // namespace canteen
