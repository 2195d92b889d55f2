#pragma once
// Qt messages that say nothing to a user of a command-line run or a reader
// of a site's log: the runtime folder of a headless session and the
// offscreen platform's notes.

#include <QLatin1String>
#include <QString>

namespace canteen {

inline bool IsPlatformNoise(const QString& message)
{
    return message.contains(QLatin1String("XDG_RUNTIME_DIR")) || message.contains(QLatin1String("propagateSizeHints"));
}

} // namespace canteen
