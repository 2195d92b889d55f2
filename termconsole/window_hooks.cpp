#include "termconsole/window_hooks.h"

#include "termconsole/console/console_hooks.h"
#include "termconsole/registry/registry_window.h"
#include "termconsole/settings/settings_window.h"

namespace canteen::termconsole {

void InstallWindowHooks()
{
    ConsoleHooks& hooks = Hooks();
    hooks.openRegistry = [](QWidget& owner, db::Connection& con) { OpenTerminalRegistry(&owner, con); };
    hooks.openSettings = [](QWidget& owner, db::Connection& con) { OpenCanteenSettings(&owner, con); };
}

} // namespace canteen::termconsole
