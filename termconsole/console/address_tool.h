#pragma once

#include <QString>

// The address tools of the terminal maker, in the site's CY folder: one for
// terminals on a network, one for terminals on a serial line. The window
// only starts them.

namespace canteen::termconsole {

// HostFolder() + "CY/SerialTool.exe" (serial) or "CY/NetAddrTool.exe",
// found without regard to case; where no ".exe" is there, a program of the
// same name without it (how the tool ships off Windows).
QString AddressToolPath(bool serial);

// Starts the program at `path` (shown, not waited for) in its own folder.
// False when there is no such file or it cannot be started.
bool StartAddressTool(const QString& path);

} // namespace canteen::termconsole
