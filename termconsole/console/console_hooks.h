#pragma once

#include <functional>

#include "platform/db/connection.h"

class QWidget;

// Operations of the administration window that other windows provide. A
// window that is not there leaves its hook empty: the window's button for
// it stays disabled.

namespace canteen::termconsole {

struct ConsoleHooks {
    // The terminal registry, run modally on the window's connection.
    std::function<void(QWidget& owner, db::Connection& con)> openRegistry;
    // Parameter synchronisation of all terminals (machine 0) or one.
    std::function<void(QWidget& owner, db::Connection& con, int machine)> syncParameters;
    // Initialisation of the node selected in the list: its device number
    // ("" for other nodes) and its text (for the check and the question).
    std::function<void(QWidget& owner, db::Connection& con, const QString& deviceNo, const QString& nodeText)> initialiseTerminal;
    // The history gathering dialog.
    std::function<void(QWidget& owner, db::Connection& con)> gatherHistory;
    // The canteen settings, run modally on the window's connection.
    std::function<void(QWidget& owner, db::Connection& con)> openSettings;
};

// The hooks of this module.
ConsoleHooks& Hooks();

} // namespace canteen::termconsole
