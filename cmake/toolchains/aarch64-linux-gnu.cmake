# Cross build for 64-bit ARM Linux (arm64, aarch64) with Debian's cross compiler:
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# (packages g++-aarch64-linux-gnu and binutils-aarch64-linux-gnu). The executable is static, as on
# amd64, so it runs on any arm64 Linux, and here under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(app_cross aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER ${app_cross}-g++)
# The cross strip and friends: the build machine's own cannot read an arm64 executable.
find_program(CMAKE_STRIP ${app_cross}-strip REQUIRED)
find_program(CMAKE_OBJCOPY ${app_cross}-objcopy)
find_program(CMAKE_AR ${app_cross}-ar)
find_program(CMAKE_RANLIB ${app_cross}-ranlib)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${app_cross})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
