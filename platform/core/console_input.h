#pragma once

#include <QByteArray>

#include "platform/core/export.h"

namespace canteen {

// True when standard input is a terminal (a person types), false for a pipe
// or a file.
CANTEEN_CORE_API bool stdinIsTerminal();

// True when standard output is a terminal.
CANTEEN_CORE_API bool stdoutIsTerminal();

// Ctrl+C at the console asks the program to stop what it is doing instead
// of ending it at once. After catchInterrupts(), a Ctrl+C (SIGINT, or the
// console's Ctrl+C event) only marks a request that takeInterrupt() reads
// and clears; a second one while the first is still untaken ends the
// program at once with status 130, so a program stuck elsewhere can still
// be ended. interruptPending() reads without clearing (safe to call often).
CANTEEN_CORE_API void catchInterrupts();
CANTEEN_CORE_API bool interruptPending();
CANTEEN_CORE_API bool takeInterrupt();

// Reads one line of standard input, without its line end.
enum class LineRead { Line, End, Interrupted };
// Interrupted when a Ctrl+C came while waiting (what was typed of the line
// is dropped); End at the end of the input (a last line without its line
// end is still given as a Line first).
CANTEEN_CORE_API LineRead readStdinLine(QByteArray* line);

// While it lives, what is typed on a terminal at standard input is not
// shown (passwords); does nothing when standard input is not a terminal.
class CANTEEN_CORE_API EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool changed_ = false;
    unsigned long saved_ = 0; // the console mode (Windows) or the local flags (elsewhere)
};

} // namespace canteen
