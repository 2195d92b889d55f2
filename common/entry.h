#pragma once

#include <QString>
#include <functional>

#include "common/plugin_abi.h"
#include "platform/db/connection.h"

class QApplication;
class QDialog;
class QWidget;

namespace canteen::common {

// What a plug-in tells the shared entry about itself.
struct PluginModule {
    QString moduleCode; // "702", "732", "733"
    bool reportPlugin = false;
    // Creates the main window owned by `owner` and binds it and its datasets
    // to the connection.
    std::function<QDialog*(QWidget* owner, db::Connection& connection)> createMainWindow;
    // Runs before the window is shown; false keeps it from showing.
    std::function<bool(QDialog& window, db::Connection& connection)> prepare;
};

// The module of a plug-in whose main window class is `Window` (constructed
// with its owner, bound with attachConnection()).
template <class Window>
PluginModule MakePluginModule(const QString& code, bool reportPlugin, std::function<bool(QDialog&, db::Connection&)> prepare = {})
{
    return PluginModule{code, reportPlugin,
                        [](QWidget* owner, db::Connection& connection) -> QDialog* {
                            auto* window = new Window(owner);
                            window->attachConnection(&connection);
                            return window;
                        },
                        std::move(prepare)};
}

// Defines the plug-in's one export, `RunTestDLL`, on a PluginModule expression.
#define CANTEEN_DEFINE_RUN_TEST_DLL(moduleExpression)                                                                            \
    CANTEEN_PLUGIN_EXPORT void CANTEEN_STDCALL RunTestDLL(std::intptr_t, std::intptr_t, std::intptr_t, const char* caption,      \
                                                          QApplication* application, std::intptr_t,                              \
                                                          canteen::db::Connection* connection, const char* operatorText)         \
    {                                                                                                                            \
        static const canteen::common::PluginModule module = (moduleExpression);                                                  \
        canteen::common::RunPluginEntry(module, caption, application, connection, operatorText);                                 \
    }

// `CheckModuleRight`: true when the operator of the operator record may
// open the module. The record must decode, name a person of `empinfo` and
// be the operator the host says is logged in (`operatorText`). The record
// only names the operator: their id, name and role kind are taken from the
// database (a record anyone may re-encode grants nothing).
bool CheckModuleRight(db::Connection& connection, const QString& moduleCode, bool showMessage, const QString& operatorText);

// `CompanyName`: the root department's name (shared message 1 without one).
QString CompanyName(db::Connection& connection);

// `ShowMessageNo`: shared message n in an information box titled with message 2.
void ShowMessageNo(int n);

// The body of `RunTestDLL`: settings on first use, the access check, the
// main window shown modally and freed. Exceptions do not leave it: errors
// are shown to the user.
void RunPluginEntry(const PluginModule& module, const char* caption, QApplication* application, db::Connection* connection,
                    const char* operatorText);

// The main window of the running call, nullptr outside a call.
QDialog* MainWindow();
// The application object the plug-in works with (the host's after a call began).
QApplication* PluginApplication();

} // namespace canteen::common
