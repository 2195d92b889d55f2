#include "common/entry.h"
#include "termconsole/main_window.h"
#include "termconsole/window_hooks.h"

namespace {

canteen::common::PluginModule TermConsoleModule()
{
    canteen::termconsole::InstallWindowHooks();
    return canteen::common::MakePluginModule<Tfrm_TermConsole>(
        QStringLiteral("702"), false,
        [](QDialog& window, canteen::db::Connection&) { return static_cast<Tfrm_TermConsole&>(window).prepare(); });
}

} // namespace

CANTEEN_DEFINE_RUN_TEST_DLL(TermConsoleModule())
