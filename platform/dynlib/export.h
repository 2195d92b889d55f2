#pragma once

// Symbols of the canteen_dynlib shared library: exported while it is built,
// imported by everything that links it.
#if defined(_WIN32)
#  if defined(CANTEEN_BUILDING_DYNLIB)
#    define CANTEEN_DYNLIB_API __declspec(dllexport)
#  else
#    define CANTEEN_DYNLIB_API __declspec(dllimport)
#  endif
#else
#  define CANTEEN_DYNLIB_API __attribute__((visibility("default")))
#endif
