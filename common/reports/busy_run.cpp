#include "common/reports/busy_run.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTimer>

#include "platform/ui/wait_cursor.h"

namespace canteen::common {

namespace {
constexpr int kPumpEveryMs = 100;
}

void BusyRun::setCommands(QList<QWidget*> commands)
{
    commands_.clear();
    for (QWidget* w : commands)
        commands_ << QPointer<QWidget>(w);
}

void BusyRun::run(const std::function<void()>& step)
{
    ui::WaitCursor cursor;
    if (depth_++ == 0) {
        stop_ = false;
        sincePump_.invalidate();
        for (const auto& w : commands_)
            if (w)
                w->setEnabled(false);
    }
    const auto restore = qScopeGuard([this] {
        if (--depth_ > 0)
            return;
        for (const auto& w : commands_)
            if (w)
                w->setEnabled(true);
        if (stop_ && window_)
            QTimer::singleShot(0, window_.data(), [w = window_] {
                if (w)
                    w->close();
            });
    });
    step();
}

void BusyRun::pump()
{
    if (pumping_ || (sincePump_.isValid() && sincePump_.elapsed() < kPumpEveryMs))
        return;
    pumping_ = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    pumping_ = false;
    sincePump_.start();
}

bool BusyRun::deferClose()
{
    if (!busy())
        return false;
    stop_ = true;
    return true;
}

} // namespace canteen::common
