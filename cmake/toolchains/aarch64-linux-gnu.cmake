# Cross build for 64-bit ARM Linux (arm64, aarch64), with Debian's cross compiler
# (packages g++-aarch64-linux-gnu and binutils-aarch64-linux-gnu):
#   cmake -S . -B build-arm64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(app_cross aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
