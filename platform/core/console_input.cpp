#include "platform/core/console_input.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace canteen {

namespace {
// Set by the Ctrl+C handler, read by the program's loops.
std::atomic<int> interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A second Ctrl+C while the first is untaken ends the program.
void noteInterrupt()
{
    if (interrupts.fetch_add(1) >= 1)
        std::_Exit(130);
}
} // namespace

bool interruptPending()
{
    return interrupts.load() > 0;
}

bool takeInterrupt()
{
    return interrupts.exchange(0) > 0;
}

#if defined(_WIN32)

bool stdinIsTerminal()
{
    return ::_isatty(0) != 0;
}

bool stdoutIsTerminal()
{
    return ::_isatty(1) != 0;
}

namespace {
BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    noteInterrupt();
    return TRUE;
}
} // namespace

void catchInterrupts()
{
    ::SetConsoleCtrlHandler(&onConsoleControl, TRUE);
}

LineRead readStdinLine(QByteArray* line)
{
    line->clear();
    char buffer[4096];
    for (;;) {
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            if (takeInterrupt()) {
                std::clearerr(stdin);
                line->clear();
                return LineRead::Interrupted;
            }
            return line->isEmpty() ? LineRead::End : LineRead::Line;
        }
        line->append(buffer);
        if (line->endsWith('\n')) {
            line->chop(1);
            if (line->endsWith('\r'))
                line->chop(1);
            return LineRead::Line;
        }
    }
}

EchoOff::EchoOff()
{
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!stdinIsTerminal() || !::GetConsoleMode(in, &mode))
        return;
    saved_ = mode;
    changed_ = ::SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

EchoOff::~EchoOff()
{
    if (changed_)
        ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(saved_));
}

#else

bool stdinIsTerminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

bool stdoutIsTerminal()
{
    return ::isatty(STDOUT_FILENO) != 0;
}

namespace {
// The handler also writes a byte here, which wakes a reader waiting in
// poll() even when the Ctrl+C came just before it began to wait.
int wakeRead = -1, wakeWrite = -1;

void onInterrupt(int)
{
    const int saved = errno;
    noteInterrupt();
    if (wakeWrite >= 0) {
        const char byte = 1;
        (void)!::write(wakeWrite, &byte, 1);
    }
    errno = saved;
}

void drainWake()
{
    char buf[64];
    while (wakeRead >= 0 && ::read(wakeRead, buf, sizeof buf) > 0) {}
}
} // namespace

void catchInterrupts()
{
    int fds[2];
    if (wakeRead < 0 && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a read waiting for input returns at once
    ::sigaction(SIGINT, &action, nullptr);
}

LineRead readStdinLine(QByteArray* line)
{
    // Byte by byte from the descriptor, so that nothing after the line is
    // taken from the input (a later reader sees it) and a Ctrl+C ends the wait.
    line->clear();
    for (;;) {
        if (takeInterrupt()) {
            drainWake();
            line->clear();
            return LineRead::Interrupted;
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(fds, wakeRead >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            return line->isEmpty() ? LineRead::End : LineRead::Line;
        if (fds[1].revents & POLLIN)
            drainWake();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) {
            if (c == '\n') {
                if (line->endsWith('\r'))
                    line->chop(1);
                return LineRead::Line;
            }
            line->append(c);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (takeInterrupt()) {
                line->clear();
                return LineRead::Interrupted;
            }
            continue;
        }
        return line->isEmpty() ? LineRead::End : LineRead::Line;
    }
}

EchoOff::EchoOff()
{
    termios t{};
    if (!stdinIsTerminal() || ::tcgetattr(STDIN_FILENO, &t) != 0)
        return;
    saved_ = static_cast<unsigned long>(t.c_lflag);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    t.c_lflag |= ECHONL; // the Enter still ends the line on screen
    changed_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
}

EchoOff::~EchoOff()
{
    termios t{};
    if (!changed_ || ::tcgetattr(STDIN_FILENO, &t) != 0)
        return;
    t.c_lflag = static_cast<tcflag_t>(saved_);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
}

#endif

} // namespace canteen
