# cmake -DSOURCE_DIR=<build>/sim/CY -DDESTDIR=<site>/CY -P install_drivers.cmake
# Copies the simulated driver libraries into a site's CY folder.
if(NOT SOURCE_DIR OR NOT DESTDIR)
  message(FATAL_ERROR "give -DSOURCE_DIR=... -DDESTDIR=...")
endif()
file(GLOB drivers ${SOURCE_DIR}/*.DLL)
if(NOT drivers)
  message(FATAL_ERROR "no driver libraries in ${SOURCE_DIR}; build canteen_simdriver first")
endif()
file(MAKE_DIRECTORY ${DESTDIR})
file(COPY ${drivers} DESTINATION ${DESTDIR})
