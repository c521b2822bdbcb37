# Cross build for 64-bit little-endian POWER Linux (ppc64el, ppc64le), with Debian's cross compiler
# (packages g++-powerpc64le-linux-gnu and binutils-powerpc64le-linux-gnu):
#   cmake -S . -B build-ppc64el -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/powerpc64le-linux-gnu.cmake
set(app_cross powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
