/*
 * Keeps one process-wide stop flag, raised by the signal or console handler or by the program
 * itself and polled by its loops.
 */
#include "platform/core/stop_request.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace canteen {

namespace {

// Written from a signal handler: a lock-free atomic is safe there.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD)
{
    g_stop.store(true);
    // TRUE marks the event as handled, which keeps Ctrl+C from ending the process at once.
    return TRUE;
}
#else
extern "C" void onStopSignal(int)
{
    g_stop.store(true);
}
#endif

} // namespace

void InstallStopRequest()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls that can be restarted go on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
#endif
}

bool StopRequested()
{
    return g_stop.load();
}
void RequestStop()
{
    g_stop.store(true);
}
void ClearStopRequest()
{
    g_stop.store(false);
}

} // namespace canteen
