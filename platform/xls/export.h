#pragma once

// Symbols of the canteen_xls shared library: exported while it is built,
// imported by everything that links it.
#if defined(_WIN32)
#  if defined(CANTEEN_BUILDING_XLS)
#    define CANTEEN_XLS_API __declspec(dllexport)
#  else
#    define CANTEEN_XLS_API __declspec(dllimport)
#  endif
#else
#  define CANTEEN_XLS_API __attribute__((visibility("default")))
#endif
