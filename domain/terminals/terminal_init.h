#pragma once

#include <QString>
#include <functional>

#include "domain/terminals/terminal_run.h"
#include "platform/db/connection.h"

// Initialisation: the selected terminal is reset to its factory state and
// given the security password; all data in the terminal is lost.

namespace canteen::domain {

using canteen::db::Connection;

inline const QString kInitNotSelectedText = QStringLiteral("请先选择要初始化的设备！");
inline const QString kInitOnlyCanteenText = QStringLiteral("操作失败, 只有餐饮机才能初始化！");

// The question asked before the administrator code.
QString InitConfirmText(const QString& nodeText);
// Its text with %1 for the node (the language file's key).
inline const QString kInitConfirmTemplate = QStringLiteral("确认要初始化%1吗？");

enum class NoticeKind { Information, Error };
// The messages of the run, in order, for the caller to show.
using InitNotice = std::function<void(NoticeKind kind, const QString& text)>;

struct InitOutcome {
    bool passwordUnusable = false; // the stored security password cannot be sent; nothing was touched
    bool found = false;            // the device number names a terminal
    bool opened = false;
    QString version; // "GetDevVer" reply; empty when refused
    bool passwordSet = false;
    bool initialised = false; // "InitDevice" accepted
    bool done = false;        // reported as a success
};

// The initialisation of the terminal of `deviceNo` (`nodeText` is its list
// text): pause the gathering service, open the link, read the version, set
// the security password, "InitDevice" for the K family, the log row and
// the messages; "CloseComm" and the release of the pause also after an
// error. An unusable stored password (SecurityPasswordState) is told with
// kUnusablePasswordRunText before anything is paused or opened. While
// another run holds the terminal, `wait`'s notice hears the lines that say
// so and its pump runs between two tries (a window repaints).
InitOutcome InitialiseTerminal(Connection& con, const QString& deviceNo, const QString& nodeText, const QString& operatorName,
                               const InitNotice& notice, const TerminalWait& wait = {});

} // namespace canteen::domain
