#pragma once

#include <cstddef>

namespace canteen::schema::detail {

// One SQL script of schema/sql, embedded at build time (UTF-8).
struct ScriptFile {
    const char* name;
    const char* data;
    std::size_t size;
};

extern const ScriptFile kScriptFiles[];
extern const int kScriptFileCount;

} // namespace canteen::schema::detail
