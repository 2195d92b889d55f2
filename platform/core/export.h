#pragma once

// Symbols of the platform's shared libraries.
#if defined(_WIN32)
#  if defined(CANTEEN_BUILDING_PLATFORM)
#    define CANTEEN_API __declspec(dllexport)
#  else
#    define CANTEEN_API __declspec(dllimport)
#  endif
#else
#  define CANTEEN_API __attribute__((visibility("default")))
#endif
