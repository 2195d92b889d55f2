#pragma once

#include "platform/core/export.h"

namespace canteen {

// True when standard input is a terminal (a person types), false for a pipe
// or a file.
CANTEEN_CORE_API bool stdinIsTerminal();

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
    unsigned long saved_ = 0;   // the console mode (Windows) or the local flags (elsewhere)
};

} // namespace canteen
