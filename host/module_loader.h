#pragma once

#include <QString>

#include "common/plugin_abi.h"
#include "platform/db/connection.h"

class QApplication;

namespace canteen::host {

struct ModuleInfo {
    QString code;    // "702", "732", "733"
    QString library; // "TermConsole", "TxnLedger", "TillLedger"
    QString caption; // caption handed to the plug-in
};

// The three modules the host offers; nullptr for an unknown code.
const ModuleInfo* findModule(const QString& code);
const QList<ModuleInfo>& modules();

// Path of a plug-in library: in the plug-in folder of an installation
// (bin/../lib/canteen/plugins) when it is there, else beside the host program.
QString pluginPath(const ModuleInfo& module);

// The plug-in's RunTestDLL, the library loaded by path once per process.
// Throws std::runtime_error when the library or its export is missing.
RunTestDLLFunction moduleEntry(const ModuleInfo& module);

// The module's caption in the site's language: the title of its main window
// and of its button.
QString moduleCaption(const ModuleInfo& module);

// Calls the plug-in's RunTestDLL (moduleEntry) with the caption, the
// application, the connection and the operator text.
void runModule(const ModuleInfo& module, QApplication& app, canteen::db::Connection& con, const QString& operatorText);

} // namespace canteen::host
