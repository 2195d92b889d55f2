#pragma once

// Symbols of the canteen_tsql shared library: exported while it is built,
// imported by everything that links it.
#if defined(_WIN32)
#  if defined(CANTEEN_BUILDING_TSQL)
#    define CANTEEN_TSQL_API __declspec(dllexport)
#  else
#    define CANTEEN_TSQL_API __declspec(dllimport)
#  endif
#else
#  define CANTEEN_TSQL_API __attribute__((visibility("default")))
#endif
