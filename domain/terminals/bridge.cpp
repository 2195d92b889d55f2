#include "domain/terminals/bridge.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <exception>
#include <unistd.h>
#include <vector>

#include "domain/common/sqltext.h"
#include "domain/site/config.h"
#include "domain/terminals/support_library.h"
#include "platform/core/host_environment.h"
#include "platform/core/private_folder.h"
#include "platform/core/resolver.h"
#include "platform/db/dataset.h"
#include "platform/dynlib/driver_abi.h"
#include "platform/dynlib/library.h"
#include "platform/text/codepage.h"
#include "platform/text/filenames.h"

namespace canteen::domain {

namespace {

// The module's state lives until the process ends and is never destroyed:
// the plug-in's end (EndBridgeModule, from a static object of its own) may
// run after function-local statics are gone, and must still find it.

// The module's loaded driver library: empty, or exactly one library.
dynlib::Library& driverLibrary()
{
    static auto* library = new dynlib::Library;
    return *library;
}

struct SupportState {
    int starts = 0;
    dynlib::Library library;
    QString problem; // why the support library was not loaded
};

SupportState& support()
{
    static auto* state = new SupportState;
    return *state;
}

DriverCallObserver& observer()
{
    static DriverCallObserver o;
    return o;
}

struct AliasStep {
    const char* fragment;
    const char* replacement;
};

constexpr AliasStep kAliasSteps[] = {
    {"WK730.DLL", "RK730.DLL"}, {"WK840.DLL", "RK840.DLL"}, {"DN840.DLL", "WK840.DLL"}, {"DK840.DLL", "RK840.DLL"},
    {"WT08.DLL", "K256.DLL"},   {"K290.DLL", "K256.DLL"},   {"W715.DLL", "RK730.DLL"},  {"K731.DLL", "RK730.DLL"},
    {"W725.DLL", "RK840.DLL"},  {"K741.DLL", "RK840.DLL"},  {"K743.DLL", "RK840.DLL"},  {"K745.DLL", "RK840.DLL"},
    {"W6.DLL", "K960.DLL"},
};

QString cyFolder()
{
    return HostFolder() + QStringLiteral("CY/");
}

// The file a driver path names, when it names a library directly inside
// the host's CY folder: the existing file (name matched without regard to
// case), or "" when it is missing or the path lies elsewhere.
QString driverFile(const QString& path)
{
    const QString prefix = cyFolder();
    const QString normal = QDir::fromNativeSeparators(path);
    if (!normal.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    const QString name = normal.mid(prefix.size());
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]+\\.[Dd][Ll][Ll]$"));
    if (!plainName.match(name).hasMatch())
        return QString();
    const QString found = text::findPathNoCase(HostFolder(), QStringLiteral("CY/") + name);
    if (found.isEmpty() || !QFileInfo(found).isFile())
        return QString();
    return found;
}

BridgeNotice g_notice;

void notify(const QString& text)
{
    if (g_notice)
        g_notice(text);
    else
        qWarning().noquote() << text;
}

void showMissing(const QString& path)
{
    notify(QStringLiteral("错误：动态库文件[") + path + QStringLiteral("]不存在！"));
}

void showUntrusted(const QString& path, const QString& why)
{
    notify(QStringLiteral("错误：动态库文件[") + path + QStringLiteral("]不可信，拒绝加载！(") + why + QLatin1Char(')'));
}

} // namespace

BridgeNotice SetBridgeNotice(BridgeNotice notice)
{
    std::swap(g_notice, notice);
    return notice;
}

QString AliasDriverPath(const QString& path)
{
    QString result = path;
    for (const AliasStep& step : kAliasSteps) {
        const QString fragment = QString::fromLatin1(step.fragment);
        if (!result.contains(fragment, Qt::CaseSensitive))
            continue;
        const int at = result.indexOf(fragment, 0, Qt::CaseInsensitive);
        result.replace(at, fragment.size(), QString::fromLatin1(step.replacement));
    }
    return result;
}

bool IsValidModelCode(const QString& model)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return model.size() <= 64 && re.match(model).hasMatch();
}

QString DriverPathForModel(const QString& model)
{
    if (!IsValidModelCode(model))
        return QStringLiteral("Error(") + model + QStringLiteral(")");
    return cyFolder() + model + QStringLiteral(".DLL");
}

bool CallDriver(const QString& libraryPath, const QString& operation, const char* inText, char** outRef)
{
    StartBridgeModule();
    const QString path = AliasDriverPath(libraryPath);
    const QByteArray exportName = operation.toLower().toLatin1();
    const bool closing = exportName == "closecomm";
    dynlib::Library& library = driverLibrary();
    // A loaded library is always closed and freed, whatever its file has
    // become since it was loaded (removed, replaced, swapped for a link).
    const bool closeLoaded = closing && library.isLoaded();
    const QString file = closeLoaded ? QString() : driverFile(path);
    if (!closeLoaded && file.isEmpty()) {
        showMissing(path);
        return false;
    }
    // Only a regular file directly in CY that nobody else may write is
    // loaded, and that very file: a symlink to elsewhere, or a file someone
    // swaps in after the check, never runs.
    if (!library.isLoaded()) {
        const QFileInfo info(file);
        if (!library.loadTrusted(info.path(), info.fileName())) {
            if (library.untrusted())
                showUntrusted(path, library.errorText());
            return false;
        }
    }

    bool result = false;
    std::exception_ptr raised;
    try {
        if (observer())
            observer()(operation, inText);
        if (auto entry = library.resolveAs<CanteenDriverEntry>(exportName.constData()))
            result = (entry(inText, outRef) & 0xFF) != 0;
    } catch (const std::exception& e) {
        // Carried as our own type: the driver's exception object may belong
        // to the library that is freed below.
        raised = std::make_exception_ptr(DriverError(e.what()));
    } catch (...) {
        raised = std::make_exception_ptr(DriverError("driver operation " + exportName.toStdString() + " failed"));
    }
    if (closing)
        library.unload();
    if (raised)
        std::rethrow_exception(raised);
    return result;
}

bool CallDriver(const QString& libraryPath, const QString& operation, const QByteArray* inText, QByteArray* reply,
                std::size_t replySize)
{
    std::vector<char> buffer(replySize > 0 ? replySize : 1, '\0');
    char* bufferPointer = buffer.data();
    const bool ok = CallDriver(libraryPath, operation, inText ? inText->constData() : nullptr, &bufferPointer);
    if (reply) {
        buffer.back() = '\0';
        *reply = QByteArray(buffer.data(), static_cast<qsizetype>(std::strlen(buffer.data())));
    }
    return ok;
}

QString DriverPathForTerminal(Connection& con, int jh)
{
    QString result = QStringLiteral("Error");
    auto ds = con.query(QStringLiteral("select xh from cydevice where jh=") + QString::number(jh));
    if (ds->recordCount() == 1)
        result = DriverPathForModel(ds->valueAt(0, 0).toString().trimmed());
    return result;
}

QString TempFolder()
{
    QString folder = QDir::fromNativeSeparators(HostEnvironment::tempFolder().trimmed()).left(260).trimmed();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString HostToIPv4(const QString& hostName)
{
    return canteen::resolveIPv4(hostName);
}

void RefreshTerminalAddresses(Connection& con)
{
    try {
        auto ds = con.query(QStringLiteral("Select IP, dns from cyDevice"));
        for (int row = 0; row < ds->recordCount(); ++row) {
            const QString dns = ds->valueAt(row, 1).toString().trimmed();
            if (dns.size() <= 1)
                continue;
            const QString ip = HostToIPv4(dns);
            if (!ip.isEmpty() && ip != ds->valueAt(row, 0).toString())
                con.execute(QStringLiteral("Update cyDevice set IP =") + QuotedStr(ip) + QStringLiteral(" Where Dns =") +
                            QuotedStr(dns));
        }
    } catch (const db::DbError&) {
        // The first error ends the walk without a message.
    }
}

DriverItem::DriverItem(const QString& text) : encoded_(text::encode(text, siteSettings().terminalCodePage)) {}

DriverItem::DriverItem(const char* text) : DriverItem(QString::fromUtf8(text)) {}

DriverItem DriverItem::maskedBytes(const QByteArray& raw)
{
    DriverItem item;
    const std::string text = driver::encodeMaskedBytes(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
    item.encoded_ = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    return item;
}

QByteArray DriverInText(const QList<DriverItem>& items)
{
    QByteArray out;
    for (int n = 0; n < items.size(); ++n) {
        if (n)
            out += ',';
        const QByteArray& item = items[n].encoded();
        bool quote = false;
        for (char c : item)
            if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',')
                quote = true;
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::optional<QByteArray> UnmaskDriverReply(const QByteArray& reply)
{
    std::string raw;
    if (!driver::decodeMaskedBytes(std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())), raw))
        return std::nullopt;
    return QByteArray(raw.data(), static_cast<qsizetype>(raw.size()));
}

void StartBridgeModule()
{
    SupportState& s = support();
    if (s.starts++ > 0)
        return;
    s.problem.clear();
    // Written to and loaded from a folder only this user can write; what is
    // loaded is the very file whose bytes were just checked (through its
    // descriptor), so nothing planted or swapped in is ever run.
    PrivateFolder folder(TempFolder());
    const int fd = folder.isOpen() ? folder.openExact(QStringLiteral("CH9326.DLL"), SupportLibraryBytes()) : -1;
    if (fd < 0) {
        s.problem = folder.error();
        qWarning("support library not loaded: %s", qPrintable(s.problem));
        return;
    }
    if (!s.library.loadDescriptor(fd))
        s.problem = s.library.errorText();
    ::close(fd);
}

void EndBridgeModule()
{
    SupportState& s = support();
    if (s.starts == 0)
        return;
    s.starts = 0;
    s.library.unload();
}

bool SupportLibraryLoaded()
{
    return support().library.isLoaded();
}

QString SupportLibraryProblem()
{
    return support().problem;
}

bool DriverLibraryLoaded()
{
    return driverLibrary().isLoaded();
}

DriverCallObserver SetDriverCallObserver(DriverCallObserver o)
{
    DriverCallObserver previous = std::move(observer());
    observer() = std::move(o);
    return previous;
}

} // namespace canteen::domain
