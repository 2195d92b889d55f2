#include "common/entry.h"
#include "termconsole/main_window.h"

CANTEEN_DEFINE_RUN_TEST_DLL(canteen::common::MakePluginModule<Tfrm_TermConsole>(
    QStringLiteral("702"), false,
    [](QDialog& window, canteen::db::Connection&) { return static_cast<Tfrm_TermConsole&>(window).prepare(); }))
