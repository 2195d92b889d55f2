#include "termconsole/console/console_hooks.h"

#include "termconsole/terminal_actions.h"

namespace canteen::termconsole {

namespace {

// The operations this module builds beside the window.
ConsoleHooks builtInHooks()
{
    ConsoleHooks h;
    h.syncParameters = [](QWidget& owner, db::Connection& con, int machine) { StartParameterSync(con, &owner, machine); };
    h.initialiseTerminal = [](QWidget& owner, db::Connection& con, const QString& deviceNo, const QString& nodeText) {
        StartInitialisation(con, deviceNo, nodeText, &owner);
    };
    h.gatherHistory = [](QWidget& owner, db::Connection& con) { StartHistoryGather(con, &owner); };
    return h;
}

} // namespace

ConsoleHooks& Hooks()
{
    static ConsoleHooks hooks = builtInHooks();
    return hooks;
}

} // namespace canteen::termconsole
