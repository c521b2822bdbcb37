# What every cross build of this project shares, included by the toolchain file of each target
# once it has set app_cross (the GNU triplet of Debian's cross compiler, as in aarch64-linux-gnu)
# and CMAKE_SYSTEM_PROCESSOR (the triplet's processor, from which the packages name the
# architecture). The executable is static, as on amd64, so it runs on any Linux of that
# architecture, and here under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_CXX_COMPILER ${app_cross}-g++)
# The cross strip and friends: the build machine's own cannot read a foreign executable.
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
