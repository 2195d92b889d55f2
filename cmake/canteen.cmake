# Helpers shared by every folder.

include(GenerateExportHeader)
include(GNUInstallDirs)

# Where an installation puts the suite, relative to its prefix: programs in
# bin/, the suite's own shared libraries in lib/canteen/, the plug-ins in
# lib/canteen/plugins/, the driver libraries and address tools a new site
# gets in lib/canteen/CY/, the rest of the site template (language files,
# report templates) in share/canteen/site/. The build tree is laid out the
# same way (build/bin, build/lib/canteen/CY, build/share/canteen/site), with
# the plug-ins and libraries beside the programs in build/bin.
set(CANTEEN_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CANTEEN_INSTALL_LIBDIR lib/canteen)
set(CANTEEN_INSTALL_PLUGINDIR ${CANTEEN_INSTALL_LIBDIR}/plugins)
set(CANTEEN_INSTALL_DRIVERDIR ${CANTEEN_INSTALL_LIBDIR}/CY)
set(CANTEEN_INSTALL_SITEDIR ${CMAKE_INSTALL_DATADIR}/canteen/site)
set(CANTEEN_BUILD_DRIVERDIR ${CMAKE_BINARY_DIR}/${CANTEEN_INSTALL_DRIVERDIR})
set(CANTEEN_BUILD_SITEDIR ${CMAKE_BINARY_DIR}/${CANTEEN_INSTALL_SITEDIR})
# The prefix of the .deb (./canteen package).
set(CANTEEN_PACKAGE_PREFIX /usr)
# How a program finds them from its own folder.
file(RELATIVE_PATH CANTEEN_BIN_TO_LIB /${CANTEEN_INSTALL_BINDIR} /${CANTEEN_INSTALL_LIBDIR})
file(RELATIVE_PATH CANTEEN_BIN_TO_PLUGINS /${CANTEEN_INSTALL_BINDIR} /${CANTEEN_INSTALL_PLUGINDIR})
file(RELATIVE_PATH CANTEEN_BIN_TO_DRIVERS /${CANTEEN_INSTALL_BINDIR} /${CANTEEN_INSTALL_DRIVERDIR})
file(RELATIVE_PATH CANTEEN_BIN_TO_SITE /${CANTEEN_INSTALL_BINDIR} /${CANTEEN_INSTALL_SITEDIR})
file(RELATIVE_PATH CANTEEN_PLUGINS_TO_LIB /${CANTEEN_INSTALL_PLUGINDIR} /${CANTEEN_INSTALL_LIBDIR})

# Manual pages of the programs, made from their --help and --version.
find_program(CANTEEN_HELP2MAN help2man)

if(MSVC)
  add_compile_options(/W4 /utf-8)
else()
  # aggregates set in part ({name, type}) are the way our records are
  # written: the members left out have their defaults
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  option(CANTEEN_WERROR "warnings are errors (CI builds so)" OFF)
  if(CANTEEN_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

# CANTEEN_SANITIZE=address,undefined builds everything with those
# sanitizers (CI runs the suite so); a finding stops the program.
set(CANTEEN_SANITIZE "" CACHE STRING "sanitizers to build with, e.g. address,undefined")
if(CANTEEN_SANITIZE)
  add_compile_options(-fsanitize=${CANTEEN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${CANTEEN_SANITIZE})
endif()

# canteen_platform_library(NAME SOURCES... [LIBS ...])
# One shared library per platform folder; plug-ins and the host link the same
# copies. canteen_X exports what its headers mark CANTEEN_X_API, declared in
# the generated "platform/X/export.h": exported while canteen_X is built,
# imported by everything that links it. Built with hidden visibility, so
# that a symbol another library needs and its header does not mark fails
# the link here as it would on Windows.
function(canteen_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  string(REGEX REPLACE "^canteen_" "" short ${name})
  string(TOUPPER ${short} upper)
  generate_export_header(${name}
    EXPORT_MACRO_NAME CANTEEN_${upper}_API
    EXPORT_FILE_NAME ${CMAKE_BINARY_DIR}/generated/platform/${short}/export.h)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  install(TARGETS ${name} LIBRARY DESTINATION ${CANTEEN_INSTALL_LIBDIR} RUNTIME DESTINATION ${CANTEEN_INSTALL_BINDIR})
  # a library links only what it names: a call up into a library it does not
  # link fails its own link
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${name} PRIVATE "-Wl,--no-undefined")
  endif()
endfunction()

# canteen_test(NAME SOURCES... [LIBS ...] [LABELS ...])
# A GoogleTest executable registered with CTest; Qt runs offscreen.
function(canteen_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    CANTEEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CANTEEN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}")
endfunction()

# canteen_plugin(NAME SOURCES...)
# A plug-in: a shared library named NAME (no "lib" prefix) with the shared
# code built in and exactly one export, RunTestDLL.
function(canteen_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE canteen_common ${ARG_LIBS})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${name} PRIVATE
      "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/plugin.map" "-Wl,--exclude-libs,ALL")
  endif()
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/${CANTEEN_PLUGINS_TO_LIB}")
  install(TARGETS ${name} LIBRARY DESTINATION ${CANTEEN_INSTALL_PLUGINDIR} RUNTIME DESTINATION ${CANTEEN_INSTALL_PLUGINDIR})
endfunction()

# canteen_program(TARGET [SUMMARY "what it does"]): a program of the suite;
# it reports the project version (--version) through CANTEEN_VERSION. A
# program outside tests/ and bench/ is installed in bin/ with a manual page
# made from its --help (SUMMARY is the page's one-line description), and is
# listed in the global property CANTEEN_PROGRAMS.
function(canteen_program target)
  cmake_parse_arguments(ARG "" "SUMMARY" "" ${ARGN})
  target_compile_definitions(${target} PRIVATE CANTEEN_VERSION="${PROJECT_VERSION}")
  file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(where MATCHES "^(tests|bench)(/|$)")
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY CANTEEN_PROGRAMS ${target})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${CANTEEN_BIN_TO_LIB}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CANTEEN_INSTALL_BINDIR})
  if(CANTEEN_HELP2MAN AND NOT CMAKE_CROSSCOMPILING AND NOT CANTEEN_SANITIZE)
    if(NOT ARG_SUMMARY)
      set(ARG_SUMMARY "a program of the canteen suite")
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${CANTEEN_HELP2MAN} --no-info --section=1 --name=${ARG_SUMMARY} --output=${page} $<TARGET_FILE:${target}>
      COMMAND gzip -n -9 -f ${page}
      DEPENDS ${target}
      COMMENT "Manual page of ${target}"
      VERBATIM)
    add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
