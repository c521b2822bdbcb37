# Cross build for 64-bit RISC-V Linux (riscv64), with Debian's cross compiler
# (packages g++-riscv64-linux-gnu and binutils-riscv64-linux-gnu):
#   cmake -S . -B build-riscv64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/riscv64-linux-gnu.cmake
set(app_cross riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
