# Cross build for IBM Z Linux (s390x), which is big-endian, with Debian's cross compiler
# (packages g++-s390x-linux-gnu and binutils-s390x-linux-gnu):
#   cmake -S . -B build-s390x -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
set(app_cross s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
