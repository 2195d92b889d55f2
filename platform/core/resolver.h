#pragma once

#include <QString>

#include "platform/core/export.h"

namespace canteen {

// The first IPv4 address of a host name, as dotted text ("127.0.0.11");
// empty when the name cannot be resolved or has no IPv4 address.
CANTEEN_CORE_API QString resolveIPv4(const QString& hostName);

} // namespace canteen
