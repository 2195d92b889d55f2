#pragma once

#include "platform/core/export.h"

namespace canteen {

// A long-running program's request to stop: raised by the system's stop
// signals (SIGTERM, SIGINT and SIGHUP; on Windows a console close or
// Ctrl+C) once InstallStopRequest has run, or by RequestStop. The program
// polls it between its units of work (and in short steps while it waits)
// and ends at the next one, so no work is cut off half done.
CANTEEN_CORE_API void InstallStopRequest();
CANTEEN_CORE_API bool StopRequested();
CANTEEN_CORE_API void RequestStop();
// Lowers the request again (tests that run a program's loop more than once).
CANTEEN_CORE_API void ClearStopRequest();

} // namespace canteen
