#pragma once

// Symbols of the canteen_core shared library: exported while it is built,
// imported by everything that links it.
#if defined(_WIN32)
#  if defined(CANTEEN_BUILDING_CORE)
#    define CANTEEN_CORE_API __declspec(dllexport)
#  else
#    define CANTEEN_CORE_API __declspec(dllimport)
#  endif
#else
#  define CANTEEN_CORE_API __attribute__((visibility("default")))
#endif
