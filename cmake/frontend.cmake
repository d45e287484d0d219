# The front end's built files, carried inside the program.
#
# At build time the front end is built with Vite into the build tree (never into the shared
# source tree, so several build directories can build at once), and every file of that build is
# turned into a C++ table in the static library `pembrel_frontend_assets`:
#
#   #include "pembrel/frontend_assets.h"
#   const pembrel::Asset* index = pembrel::findFrontendAsset("/index.html");
#
# A machine without the Node packages (scripts/setup installs them) can still configure; building
# the library then stops with a message that says what to do.

set(PEMBREL_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(pembrel_frontend_out ${CMAKE_BINARY_DIR}/frontend)
set(pembrel_frontend_dist ${pembrel_frontend_out}/dist)
set(pembrel_frontend_stamp ${pembrel_frontend_out}/dist.stamp)
set(pembrel_frontend_generated ${CMAKE_BINARY_DIR}/generated/pembrel)

find_program(PEMBREL_NPM npm)

file(GLOB_RECURSE pembrel_frontend_inputs CONFIGURE_DEPENDS
     ${PEMBREL_FRONTEND_DIR}/src/*
     ${PEMBREL_FRONTEND_DIR}/public/*)
list(APPEND pembrel_frontend_inputs
     ${PEMBREL_FRONTEND_DIR}/index.html
     ${PEMBREL_FRONTEND_DIR}/package.json
     ${PEMBREL_FRONTEND_DIR}/package-lock.json
     ${PEMBREL_FRONTEND_DIR}/tsconfig.json
     ${PEMBREL_FRONTEND_DIR}/vite.config.ts)

add_custom_command(
  OUTPUT ${pembrel_frontend_stamp}
  COMMAND ${CMAKE_COMMAND} -DFRONTEND_DIR=${PEMBREL_FRONTEND_DIR} -DOUT_DIR=${pembrel_frontend_dist}
          -DNPM=${PEMBREL_NPM} -DSTAMP=${pembrel_frontend_stamp}
          -P ${CMAKE_SOURCE_DIR}/cmake/frontend_build.cmake
  DEPENDS ${pembrel_frontend_inputs} ${CMAKE_SOURCE_DIR}/cmake/frontend_build.cmake
  COMMENT "Building the front end"
  VERBATIM)

configure_file(${CMAKE_SOURCE_DIR}/cmake/frontend_assets.h.in ${pembrel_frontend_generated}/frontend_assets.h COPYONLY)

add_custom_command(
  OUTPUT ${pembrel_frontend_generated}/frontend_assets.cc
  COMMAND ${CMAKE_COMMAND} -DDIST_DIR=${pembrel_frontend_dist}
          -DOUTPUT=${pembrel_frontend_generated}/frontend_assets.cc
          -P ${CMAKE_SOURCE_DIR}/cmake/frontend_embed.cmake
  DEPENDS ${pembrel_frontend_stamp} ${CMAKE_SOURCE_DIR}/cmake/frontend_embed.cmake
  COMMENT "Embedding the front end's files"
  VERBATIM)

add_library(pembrel_frontend_assets STATIC ${pembrel_frontend_generated}/frontend_assets.cc
                                           ${pembrel_frontend_generated}/frontend_assets.h)
pembrel_target(pembrel_frontend_assets)
target_include_directories(pembrel_frontend_assets PUBLIC ${CMAKE_BINARY_DIR}/generated)
