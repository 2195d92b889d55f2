#pragma once

// Symbols of the canteen_db shared library: exported while it is built,
// imported by everything that links it.
#if defined(_WIN32)
#  if defined(CANTEEN_BUILDING_DB)
#    define CANTEEN_DB_API __declspec(dllexport)
#  else
#    define CANTEEN_DB_API __declspec(dllimport)
#  endif
#else
#  define CANTEEN_DB_API __attribute__((visibility("default")))
#endif
