# Cross-building zpp-lsp for 64-bit ARM Linux with Debian's aarch64
# toolchain (scripts/package-vscode, for the extension's linux-arm64
# server). Programs built here run under qemu-user, with the toolchain's
# libraries as the emulated root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ZPP_QEMU_AARCH64 qemu-aarch64)
if(ZPP_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZPP_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
