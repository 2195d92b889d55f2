#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "platform/core/clock.h"
#include "platform/ui/modal_runner.h"

namespace canteen::testsupport {

// Renders a window to a PNG while it works: once its status line was
// painted with a text that `wanted` accepts, the window is grabbed at the
// next round of events (a grab inside the line's own paint would paint
// recursively). Each paint within the window moves `clock` on by a pump's
// interval, so that a window pacing its pumps by the program's clock pumps
// after every part of its work, as it would on a slow database.
class ProgressShot : public QObject {
public:
    ProgressShot(QWidget& window, QLabel& line, FixedClock& clock, int advanceMs)
        : window_(window), line_(line), clock_(clock), advanceMs_(advanceMs)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ProgressShot() override { QCoreApplication::instance()->removeEventFilter(this); }

    // The next shot: `path` when the line shows a text `wanted` accepts.
    void arm(const QString& path, std::function<bool(const QString&)> wanted)
    {
        path_ = path;
        wanted_ = std::move(wanted);
        pending_ = false;
    }
    // Files written so far.
    QStringList written;

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType() || static_cast<QWidget*>(object)->window() != &window_)
            return false;
        clock_.advance(advanceMs_);
        if (object != &line_)
            return false;
        if (qEnvironmentVariableIsSet("PROGRESS_SHOT_TRACE"))
            std::fprintf(stderr, "paint: %s\n", qPrintable(line_.text()));
        if (wanted_ && !pending_ && wanted_(line_.text())) {
            pending_ = true;
            const QString path = path_;
            wanted_ = {};
            QTimer::singleShot(0, this, [this, path] {
                if (ui::grabWindowToPng(window_, path))
                    written << path;
            });
        }
        return false;
    }

private:
    QWidget& window_;
    QLabel& line_;
    FixedClock& clock_;
    int advanceMs_;
    QString path_;
    std::function<bool(const QString&)> wanted_;
    bool pending_ = false;
};

} // namespace canteen::testsupport
