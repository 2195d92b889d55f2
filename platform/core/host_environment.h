#pragma once

#include <QString>

#include "platform/core/export.h"

namespace canteen {

// Where the running installation lives. The host folder holds Config.ini,
// Language/, CY/ and Rpt/; it is the host program's folder unless the host
// (opening a site) or a test sets another. Shared by the host and every
// plug-in, since they link the same platform library.
class CANTEEN_CORE_API HostEnvironment {
public:
    // With a trailing separator.
    static QString hostFolder();
    static void setHostFolder(const QString& folder);
    // The suite's temporary folder, with a trailing separator: "canteen"
    // below the user's runtime folder ($XDG_RUNTIME_DIR), else
    // "canteen/tmp" below the user's cache folder; a folder set here
    // instead (a test's). Whoever writes to it checks it with PrivateFolder.
    static QString tempFolder();
    static void setTempFolder(const QString& folder);
};

} // namespace canteen
