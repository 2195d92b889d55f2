#pragma once

#include <QString>

#include "platform/text/export.h"

namespace canteen::text {

// The path of `relative` ("Language/English.ini", "CY/K1.DLL") below the
// folder `base`, each part of it matched without regard to case, as file
// names on Windows are. Returns the existing path with the names as they
// are on disk, or "" when some part has no match. `relative` may use '/'
// or '\' and must not leave `base` ("..", absolute paths give "").
CANTEEN_TEXT_API QString findPathNoCase(const QString& base, const QString& relative);

// Like findPathNoCase(), but the parts that do not exist yet are kept as
// given, for creating them; "" when `relative` is not allowed.
CANTEEN_TEXT_API QString pathNoCase(const QString& base, const QString& relative);

} // namespace canteen::text
