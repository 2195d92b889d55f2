#pragma once

#include <QDateTime>

#include "platform/core/clock.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"

namespace canteen::testsupport {

// The seams of a window test, installed while it lives: the clock fixed at
// 2026-12-30 10:00, a scripted prompter and a scripted modal runner.
struct ScriptedSeams {
    FixedClock clock{QDateTime(QDate(2026, 12, 30), QTime(10, 0))};
    ScopedClock useClock{clock};
    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter usePrompter{prompter};
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner useRunner{runner};
};

} // namespace canteen::testsupport
