#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "platform/core/clock.h"

namespace canteen::bench {

// A clock that starts at a chosen time and then moves with real time, so
// that a window under a benchmark paces its pumps and repaints as it would
// on the desk (a fixed clock would let it repaint only once per step).
class MovingClock final : public Clock {
public:
    explicit MovingClock(QDateTime start) : start_(std::move(start)) { elapsed_.start(); }
    QDateTime now() const override { return start_.addMSecs(elapsed_.elapsed()); }
    void sleep(int milliseconds) override { SystemClock().sleep(milliseconds); }

private:
    QDateTime start_;
    QElapsedTimer elapsed_;
};

// The longest stretch without handled events while an operation runs: a
// timer that fires every few milliseconds whenever the event loop gets to
// it, and the longest gap between two firings (or from the start to the
// first, or from the last to the end).
class EventGaps : public QObject {
public:
    EventGaps()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { mark(); });
    }
    void start()
    {
        longest_ = 0;
        last_.start();
        timer_.start();
    }
    // Milliseconds of the longest stretch.
    qint64 stop()
    {
        mark();
        timer_.stop();
        return longest_;
    }

private:
    void mark()
    {
        longest_ = std::max(longest_, last_.elapsed());
        last_.restart();
    }
    QTimer timer_;
    QElapsedTimer last_;
    qint64 longest_ = 0;
};

} // namespace canteen::bench
