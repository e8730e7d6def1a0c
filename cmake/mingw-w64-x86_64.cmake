# Cross-building zpp for 64-bit Windows with MinGW-w64 (scripts/build-windows).
#
# The posix thread-model compilers, since the win32 ones lack std::mutex,
# which GoogleTest needs. Everything links statically, so zpp.exe needs no
# DLL beyond Windows' own. Tests run under Wine, in a prefix of the build
# tree's own, never the user's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# wine64 itself, not the wrapper that warns about a missing 32-bit Wine.
find_program(ZPP_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(ZPP_WINE NAMES wine64 wine)
# Wine needs the shared user data page at 0x7ffe0000, 48 MB above its loader
# at 0x7d000000. Debian's wine64 comes without the preloader that would keep
# that range free, so with the address space randomized the loader's heap
# lands on the page about once in a few thousand starts, and Wine ends with
# status 1 before the program runs, saying nothing under WINEDEBUG=-all.
# setarch -R starts Wine, and every process it starts, with the fixed
# layout, where the heap begins right after the loader.
find_program(ZPP_SETARCH setarch)
if(ZPP_WINE)
  set(fixed_layout "")
  if(ZPP_SETARCH)
    set(fixed_layout ${ZPP_SETARCH} -R)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env
      "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix"
      "WINEDEBUG=-all"
      "WINEDLLOVERRIDES=mscoree,mshtml="
      ${fixed_layout} ${ZPP_WINE})
endif()
