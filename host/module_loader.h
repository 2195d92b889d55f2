#pragma once

#include <QString>

#include "platform/db/connection.h"

class QApplication;

namespace canteen::host {

struct ModuleInfo {
    QString code;      // "702", "732", "733"
    QString library;   // "TermConsole", "TxnLedger", "TillLedger"
    QString caption;   // caption handed to the plug-in
};

// The three modules the host offers; nullptr for an unknown code.
const ModuleInfo* findModule(const QString& code);
const QList<ModuleInfo>& modules();

// Path of a plug-in library beside the host program.
QString pluginPath(const ModuleInfo& module);

// Loads the plug-in by path (once per process) and calls its RunTestDLL with
// the caption, the application, the connection and the operator text.
// Throws std::runtime_error when the library or its export is missing.
void runModule(const ModuleInfo& module, QApplication& app, canteen::db::Connection& con, const QString& operatorText);

} // namespace canteen::host
