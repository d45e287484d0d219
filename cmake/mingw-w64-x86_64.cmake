# Cross-compiles for 64-bit Windows with Debian's MinGW-w64. The posix thread model is the one
# whose libstdc++ has std::thread and std::mutex, which the core uses.
#
# PEMBREL_WINDOWS_DEPS names the folder with the cross-built OpenSSL, libcurl and libzip
# (scripts/windows-deps prints it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PEMBREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PEMBREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PEMBREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PEMBREL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${PEMBREL_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PEMBREL_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects read this file again: hand them the dependency folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PEMBREL_WINDOWS_DEPS)
if(NOT PEMBREL_WINDOWS_DEPS AND DEFINED ENV{PEMBREL_WINDOWS_DEPS})
  set(PEMBREL_WINDOWS_DEPS $ENV{PEMBREL_WINDOWS_DEPS})
endif()

# Headers and libraries come only from the MinGW sysroot and the dependency folder, never from
# the Linux system; build tools come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${PEMBREL_MINGW_TRIPLE} ${PEMBREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their C and C++ runtimes, so they run under Wine with no DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
