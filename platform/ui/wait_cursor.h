#pragma once

#include <Qt>

#include "platform/ui/export.h"

namespace canteen::ui {

// Shows the wait cursor for the lifetime of the guard; the previous cursor
// returns on every exit path, exceptions included. Guards nest.
class CANTEEN_UI_API WaitCursor {
public:
    explicit WaitCursor(Qt::CursorShape shape = Qt::WaitCursor);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // Restores the cursor before the guard ends (once).
    void release();

private:
    bool active_ = false;
};

} // namespace canteen::ui
