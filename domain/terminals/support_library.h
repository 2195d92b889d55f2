#pragma once

#include <QByteArray>

namespace canteen::domain {

// The bytes of the support library the plug-ins write out as CH9326.DLL.
QByteArray SupportLibraryBytes();

} // namespace canteen::domain
