#include "host/module_loader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "common/localise.h"
#include "platform/core/site_log.h"
#include "platform/dynlib/library.h"

namespace canteen::host {

const QList<ModuleInfo>& modules()
{
    static const QList<ModuleInfo> list = {
        {QStringLiteral("702"), QStringLiteral("TermConsole"), QStringLiteral("设备管理")},
        {QStringLiteral("732"), QStringLiteral("TxnLedger"), QStringLiteral("消费明细")},
        {QStringLiteral("733"), QStringLiteral("TillLedger"), QStringLiteral("收支明细查询")},
    };
    return list;
}

const ModuleInfo* findModule(const QString& code)
{
    for (const auto& m : modules())
        if (m.code == code.trimmed())
            return &m;
    return nullptr;
}

QString pluginPath(const ModuleInfo& module)
{
#if defined(_WIN32)
    const QString suffix = QStringLiteral(".dll");
#elif defined(__APPLE__)
    const QString suffix = QStringLiteral(".dylib");
#else
    const QString suffix = QStringLiteral(".so");
#endif
    // An installation keeps the plug-ins in their own folder beside the
    // programs' (bin/../lib/canteen/plugins); the build tree beside the host.
    const QString programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString installed =
        QDir::cleanPath(programFolder + QStringLiteral(CANTEEN_BIN_TO_PLUGINS "/") + module.library + suffix);
    if (QFileInfo::exists(installed))
        return installed;
    return programFolder + module.library + suffix;
}

RunTestDLLFunction moduleEntry(const ModuleInfo& module)
{
    // A plug-in stays loaded for the life of the process, as the host loads each once.
    static QHash<QString, canteen::dynlib::Library*> loaded;
    const QString path = pluginPath(module);
    auto*& lib = loaded[path];
    if (!lib) {
        auto* fresh = new canteen::dynlib::Library();
        if (!fresh->load(path)) {
            const QString why = fresh->errorText();
            delete fresh;
            throw std::runtime_error(common::Tm(QStringLiteral("无法加载模块 %1: %2")).arg(path, why).toStdString());
        }
        lib = fresh;
    }
    auto entry = lib->resolveAs<RunTestDLLFunction>("RunTestDLL");
    if (!entry)
        throw std::runtime_error(common::Tm(QStringLiteral("模块 %1 没有 RunTestDLL")).arg(path).toStdString());
    return entry;
}

QString moduleCaption(const ModuleInfo& module)
{
    return common::Tm(module.caption);
}

void runModule(const ModuleInfo& module, QApplication& app, canteen::db::Connection& con, const QString& operatorText)
{
    const RunTestDLLFunction entry = moduleEntry(module);
    const QByteArray caption = moduleCaption(module).toUtf8();
    const QByteArray op = operatorText.toUtf8();
    qCInfo(canteen::lcHost).noquote()
        << QStringLiteral("module %1 %2 opened by %3").arg(module.code, module.caption, operatorText);
    entry(0, 0, 0, caption.constData(), &app, 0, &con, op.constData());
    qCInfo(canteen::lcHost).noquote() << QStringLiteral("module %1 %2 closed").arg(module.code, module.caption);
}

} // namespace canteen::host
