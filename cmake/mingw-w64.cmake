# Cross-builds the Windows program (64-bit, x86_64-w64-mingw32) on Linux with the
# mingw-w64 compiler (POSIX thread model); the tests run under Wine.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PLOSKVIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PLOSKVIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLOSKVIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PLOSKVIN_MINGW_PREFIX}-windres)

# Libraries Debian ships only for Linux, built for Windows from Debian's source packages by
# tools/windows-deps.sh (GeographicLib, nettle and libtiff) into the build folder's deps/;
# zlib, which libtiff needs, is Debian's own for mingw-w64 (libz-mingw-w64-dev).
set(PLOSKVIN_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Libraries built by tools/windows-deps.sh")
set(CMAKE_FIND_ROOT_PATH /usr/${PLOSKVIN_MINGW_PREFIX} ${PLOSKVIN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib's static library, not its import library: the .exe needs no zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Static C and C++ runtimes and threads: the .exe needs no DLL beyond those of Windows.
# No link time in the file's header: the same sources link to the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# Programs built here run through Wine (on Debian 12 it is not on PATH).
find_program(PLOSKVIN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT PLOSKVIN_WINE)
  find_program(PLOSKVIN_WINE NAMES wine64 wine)
endif()
if(PLOSKVIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PLOSKVIN_WINE})
endif()
