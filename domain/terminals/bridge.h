#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/db/connection.h"

// The single door to the terminal driver libraries (CY/<model>.DLL below the
// host folder), and the small routines around terminal access.

namespace canteen::domain {

using canteen::db::Connection;

// An exception a driver raised inside an operation, carried out of the
// driver as our own type (so that it outlives the library when "CloseComm"
// frees it).
class DriverError : public std::runtime_error {
public:
    explicit DriverError(const std::string& what) : std::runtime_error(what) {}
};

// `CallDriver`: calls the operation `operation` of the driver library at
// `libraryPath` (after aliasing) with `inText` (may be null) and the
// caller's reply buffer pointer `outRef`. True when the driver reported
// success. The library stays loaded until "CloseComm"; while one is
// loaded every call goes to it, whatever path it names. Paths outside
// HostFolder() + "CY/" are refused as missing files. Only a regular file
// directly in CY that nobody but its owner (this user or root) may write,
// in a CY folder that is no symlink and that nobody else may write either,
// is loaded, from the descriptor that was checked; any other file is
// refused with a notice that says why.
bool CallDriver(const QString& libraryPath, const QString& operation, const char* inText, char** outRef);

// Convenience: the in-text as bytes (null when `inText` is null) and a reply
// buffer of `replySize` bytes; the reply text (up to its NUL) in `reply`.
bool CallDriver(const QString& libraryPath, const QString& operation, const QByteArray* inText, QByteArray* reply,
                std::size_t replySize = 256);

// Where the bridge's own messages go (a driver library that is missing):
// a message box in a plug-in, the error output of a job. Without one they
// go to the debug log. Returns the previous one.
using BridgeNotice = std::function<void(const QString& text)>;
BridgeNotice SetBridgeNotice(BridgeNotice notice);

// The thirteen aliasing steps, in order, each on the result of the one before.
QString AliasDriverPath(const QString& path);

// True for a model code (trimmed `xh`) that may name a driver library:
// letters, digits, "-" and "_" only.
bool IsValidModelCode(const QString& model);

// HostFolder() + "CY/" + model + ".DLL". A model code that is not valid
// gives a path that CallDriver refuses and names in its message.
QString DriverPathForModel(const QString& model);

// `DriverPathForTerminal`: the driver library of the terminal with machine
// number `jh`, or "Error" when there is not exactly one such terminal.
QString DriverPathForTerminal(Connection& con, int jh);

// `TempFolder`: the suite's temporary folder (HostEnvironment::tempFolder(),
// private to the user) with a trailing separator.
QString TempFolder();

// `HostToIPv4`: the first IPv4 address of a host name as dotted text, or "".
QString HostToIPv4(const QString& hostName);

// `RefreshTerminalAddresses`: re-resolves terminal host names (`dns`) into `IP`.
void RefreshTerminalAddresses(Connection& con);

// One item of a driver in-text. Drivers read ANSI text: a text item is
// passed in the site's code page (SiteSettings::terminalCodePage, GBK), so
// that a Chinese receipt text reaches the terminal as it reads it;
// maskedBytes() passes password and parameter bytes masked and written as
// hexadecimal digits, so that every byte value reaches the terminal.
class DriverItem {
public:
    DriverItem(const QString& text);
    DriverItem(const char* text);
    static DriverItem maskedBytes(const QByteArray& raw);
    const QByteArray& encoded() const { return encoded_; }

private:
    DriverItem() = default;
    QByteArray encoded_;
};

// Driver in-text: items joined by ","; an item with a byte at or below the
// blank, a double quote or a comma is enclosed in double quotes, inner ones
// doubled.
QByteArray DriverInText(const QList<DriverItem>& items);

// The raw bytes of a byte reply (GetDevTime, GetDevInfo, GetDevPwd,
// GetDevHistoryPoint): the driver's hexadecimal digits unmasked. nullopt
// for a reply that is not such a text.
std::optional<QByteArray> UnmaskDriverReply(const QByteArray& reply);

// Module start and end: writes the support library to TempFolder() +
// "CH9326.DLL" (when missing or different from the module's copy) and loads
// it; frees it at the end. The folder must be one only this user can write
// (see PrivateFolder): otherwise, or for a symlink in its place, nothing is
// loaded and SupportLibraryProblem() says why. Start runs once (later calls
// do nothing until end); CallDriver runs it when it has not run yet.
void StartBridgeModule();
void EndBridgeModule();
bool SupportLibraryLoaded();
QString SupportLibraryProblem();

// True while a driver library is loaded (between the first call and "CloseComm").
bool DriverLibraryLoaded();

// Sees every driver call before it is made (tests check, for example, that
// a terminal is told to release records only after they are stored).
// Returns the previous observer.
using DriverCallObserver = std::function<void(const QString& operation, const char* inText)>;
DriverCallObserver SetDriverCallObserver(DriverCallObserver observer);

} // namespace canteen::domain
