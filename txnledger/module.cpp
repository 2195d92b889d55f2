/*
 * Defines the plugin entry point, with Tfrm_TxnLedger as the module's window.
 */
#include "common/entry.h"
#include "txnledger/main_window.h"

CANTEEN_DEFINE_RUN_TEST_DLL(canteen::common::MakePluginModule<Tfrm_TxnLedger>(QStringLiteral("732"), true))
