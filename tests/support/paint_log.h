#pragma once

#include <QEvent>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "platform/core/clock.h"

namespace canteen::testsupport {

// Notes what watched widgets show each time they are painted while a
// condition holds (a window is busy), and moves the test clock on after
// each such paint, as time passes while a window works.
class PaintLog : public QObject {
public:
    PaintLog(FixedClock& clock, std::function<bool()> during, int advanceMs)
        : clock_(clock), during_(std::move(during)), advanceMs_(advanceMs)
    {}

    // Watches `widget`; `note` gives what is noted at its paint.
    void watch(QWidget* widget, std::function<QString()> note)
    {
        widget->installEventFilter(this);
        watched_.push_back({widget, std::move(note)});
    }

    QStringList notes;

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !during_())
            return false;
        for (const auto& w : watched_)
            if (w.widget == object) {
                const QString n = w.note();
                if (notes.isEmpty() || notes.last() != n)
                    notes << n;
                clock_.advance(advanceMs_);
            }
        return false;
    }

private:
    struct Watched {
        QObject* widget;
        std::function<QString()> note;
    };
    FixedClock& clock_;
    std::function<bool()> during_;
    int advanceMs_;
    std::vector<Watched> watched_;
};

// True when every text of `wanted` occurs in `notes` in this order; else
// the first one not found (after those before it) goes to `missing`.
inline bool InOrder(const QStringList& notes, const QStringList& wanted, QString* missing = nullptr)
{
    int from = 0;
    for (const QString& w : wanted) {
        const int at = notes.indexOf(w, from);
        if (at < 0) {
            if (missing)
                *missing = w;
            return false;
        }
        from = at + 1;
    }
    return true;
}

} // namespace canteen::testsupport
