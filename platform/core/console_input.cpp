#include "platform/core/console_input.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace canteen {

#if defined(_WIN32)

bool stdinIsTerminal() { return ::_isatty(0) != 0; }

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

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

EchoOff::EchoOff()
{
    termios t {};
    if (!stdinIsTerminal() || ::tcgetattr(STDIN_FILENO, &t) != 0)
        return;
    saved_ = static_cast<unsigned long>(t.c_lflag);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    t.c_lflag |= ECHONL;   // the Enter still ends the line on screen
    changed_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
}

EchoOff::~EchoOff()
{
    termios t {};
    if (!changed_ || ::tcgetattr(STDIN_FILENO, &t) != 0)
        return;
    t.c_lflag = static_cast<tcflag_t>(saved_);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
}

#endif

} // namespace canteen
