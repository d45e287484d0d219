# Settings of the Windows tree (cross-built with cmake/mingw-w64-x86_64.cmake).
if(NOT PEMBREL_WINDOWS_DEPS)
  message(FATAL_ERROR "PEMBREL_WINDOWS_DEPS must name the folder that scripts/windows-deps built")
endif()

# Windows 10 APIs, wide-character Win32 functions, no min/max macros in the way of <algorithm>,
# and 64-bit file sizes in the C runtime's stat and fstat (its default is 32 bits).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN _FILE_OFFSET_BITS=64)

# The dependency folder's own packages (nlohmann_json, CURL, libzip) and pkg-config files.
list(APPEND CMAKE_PREFIX_PATH /)
set(ENV{PKG_CONFIG_LIBDIR} "${PEMBREL_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(OPENSSL_USE_STATIC_LIBS ON)
set(OPENSSL_ROOT_DIR ${PEMBREL_WINDOWS_DEPS})

