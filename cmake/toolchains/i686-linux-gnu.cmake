# Cross build for 32-bit x86 Linux (i386, i686), with Debian's cross compiler
# (packages g++-i686-linux-gnu and binutils-i686-linux-gnu):
#   cmake -S . -B build-i386 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
# 32-bit: the build adds 64-bit file offsets, inode numbers and times. An amd64 kernel runs the
# executable as it is, where it was built with 32-bit support (IA32 emulation).
set(app_cross i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
