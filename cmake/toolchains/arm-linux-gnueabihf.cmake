# Cross build for 32-bit ARM Linux with hardware floating point (armhf, armv7hl), with Debian's cross compiler
# (packages g++-arm-linux-gnueabihf and binutils-arm-linux-gnueabihf):
#   cmake -S . -B build-armhf -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
# 32-bit: the build adds 64-bit file offsets, inode numbers and times.
set(app_cross arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
