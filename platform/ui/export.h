#pragma once

// Symbols of the canteen_ui shared library: exported while it is built,
// imported by everything that links it.
#if defined(_WIN32)
#  if defined(CANTEEN_BUILDING_UI)
#    define CANTEEN_UI_API __declspec(dllexport)
#  else
#    define CANTEEN_UI_API __declspec(dllimport)
#  endif
#else
#  define CANTEEN_UI_API __attribute__((visibility("default")))
#endif
