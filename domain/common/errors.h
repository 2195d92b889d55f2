#pragma once

#include <exception>

namespace canteen::domain {

// Ends the current operation without a message, as the windows' silent
// abort does: handlers catch it at their outermost level and do nothing.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "operation abandoned"; }
};

} // namespace canteen::domain
