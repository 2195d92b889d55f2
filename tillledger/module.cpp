#include "common/entry.h"
#include "tillledger/main_window.h"

CANTEEN_DEFINE_RUN_TEST_DLL(canteen::common::MakePluginModule<Tfrm_TillLedger>(QStringLiteral("733"), true))
