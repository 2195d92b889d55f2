#include "platform/ui/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace canteen::ui {

WaitCursor::WaitCursor(Qt::CursorShape shape)
{
    // Without a GUI application (command-line tools, plain tests) there is no cursor.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        active_ = true;
    }
}

WaitCursor::~WaitCursor()
{
    release();
}

void WaitCursor::release()
{
    if (active_) {
        QGuiApplication::restoreOverrideCursor();
        active_ = false;
    }
}

} // namespace canteen::ui
