#include "termconsole/console/console_hooks.h"

namespace canteen::termconsole {

ConsoleHooks& Hooks()
{
    static ConsoleHooks hooks;
    return hooks;
}

} // namespace canteen::termconsole
