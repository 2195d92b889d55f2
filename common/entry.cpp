#include "common/entry.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScopeGuard>

#include "common/localise.h"
#include "common/tree.h"
#include "domain/common/errors.h"
#include "domain/common/sqltext.h"
#include "domain/ledger/record_store.h"
#include "domain/site/config.h"
#include "domain/site/messages.h"
#include "domain/site/operators.h"
#include "domain/terminals/bridge.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"

namespace canteen::common {

using namespace canteen::domain;

using canteen::db::DbError;
using canteen::ui::Prompter;

namespace {

QPointer<QDialog> g_mainWindow;

// Ends the bridge's module state (the support library) when the plug-in is
// unloaded.
struct ModuleEnd {
    ~ModuleEnd() { EndBridgeModule(); }
} g_moduleEnd;
QApplication* g_application = nullptr;
bool g_loaded = false;

// Message 13's stand-in texts when the operator record does not let the
// call go on; kept here, not in the language file, because they guard the
// entry itself.
const QString kNoOperatorRecord = QStringLiteral("未找到有效的操作员登录信息，请重新登录后再试！");
const QString kOperatorMismatch = QStringLiteral("操作员登录信息与当前登录的操作员不一致，请重新登录后再试！");
const QString kUnknownOperator = QStringLiteral("操作员不存在，请重新登录后再试！");

void refuse(bool showMessage, const QString& text)
{
    if (showMessage)
        Prompter::current().information(DisplayMessage(2), text);
}

} // namespace

QString CompanyName(db::Connection& connection)
{
    auto ds =
        connection.query(QStringLiteral("select DeptName from deptinfo where deptid=0 and deptnum=") + QuotedStr(QString()));
    if (ds->isEmpty())
        return Message(1);
    return ds->valueAt(0, 0).toString().trimmed();
}

void ShowMessageNo(int n)
{
    Prompter::current().information(DisplayMessage(2), DisplayMessage(n));
}

bool CheckModuleRight(db::Connection& connection, const QString& moduleCode, bool showMessage, const QString& operatorText)
{
    bool configError = false;
    const auto record = LoadOperatorRecord([&](const QString& text, const QString& title) {
        configError = true;
        Prompter::current().information(title, text);
    });
    if (configError)
        return false;
    if (!record.valid()) {
        refuse(showMessage, kNoOperatorRecord);
        return false;
    }
    OperatorValues& op = Module().operatorValues;
    // The record is a file anyone may edit: it counts only for the operator
    // the host logged in, and only for a person the host knows.
    if (op.OperatorNumber.trimmed().compare(operatorText.trimmed(), Qt::CaseInsensitive) != 0) {
        refuse(showMessage, kOperatorMismatch);
        return false;
    }
    const auto person = domain::FindKnownOperator(connection, op.OperatorNumber);
    if (!person) {
        refuse(showMessage, kUnknownOperator);
        return false;
    }
    op.OperatorId = person->id;
    op.OperatorName = person->name;
    op.RoleKind = person->roleKind;

    Module().companyName = CompanyName(connection);

    auto mj = connection.query(QStringLiteral("select ParaValue from wmmjparam where paraname = 'MjTYpe'"));
    if (mj->isEmpty())
        connection.execute(QStringLiteral("Insert into wmmjparam(paraname, ParaValue) Values('MjTYpe', '0')"));

    auto rights = connection.query(
        QStringLiteral(
            "select * from sys_js_gn where enable=1 and sys_gnbh=%1  and sys_jsbh in (select jsbh from empinfo where gonghao=%2)")
            .arg(QuotedStr(moduleCode), QuotedStr(op.OperatorNumber)));
    if (op.RoleKind == 2 || op.RoleKind == 3)
        return true;
    if (rights->isEmpty()) {
        if (showMessage)
            ShowMessageNo(13);
        return false;
    }
    return true;
}

QDialog* MainWindow()
{
    return g_mainWindow.data();
}

QApplication* PluginApplication()
{
    return g_application;
}

void RunPluginEntry(const PluginModule& module, const char* caption, QApplication* application, db::Connection* connection,
                    const char* operatorText)
{
    try {
        if (!g_loaded) {
            LoadSettings(module.reportPlugin);
            LoadTreeMessages(Module().settings.languageName);
            InstallQtTranslations(Module().settings.languageName);
            SetStoreVariant(module.reportPlugin ? StoreVariant::Report : StoreVariant::Administration);
            SetBridgeNotice(
                [](const QString& text) { Prompter::current().message(ui::MessageKind::Information, QString(), text); });
            StartBridgeModule();
            g_loaded = true;
        }
        if (!connection)
            return;
        const QString op = QString::fromUtf8(operatorText ? operatorText : "");
        if (!CheckModuleRight(*connection, module.moduleCode, true, op))
            return;
        g_application = application;
        QDialog* window = module.createMainWindow(nullptr, *connection);
        g_mainWindow = window;
        const auto cleanup = qScopeGuard([&] {
            delete window;
            g_mainWindow = nullptr;
        });
        // The window's texts in the module's language; its caption is the host's.
        ScopedLocalising localising;
        LocaliseWindow(*window);
        window->setWindowTitle(QString::fromUtf8(caption ? caption : ""));
        window->setWindowState(Qt::WindowNoState);
        if (module.prepare && !module.prepare(*window, *connection))
            return;
        localising.unlocalised().run(*window);
    } catch (const SilentAbort&) {
    } catch (const DbError& e) {
        Prompter::current().error(ErrorTitle(), e.message());
    } catch (const std::exception& e) {
        Prompter::current().error(ErrorTitle(), QString::fromUtf8(e.what()));
    } catch (...) {
        Prompter::current().error(ErrorTitle(), Tx("Texts", "UnknownError", "未知错误"));
    }
}

} // namespace canteen::common
