# Cross build for 64-bit ARM Linux (Debian arm64) with Debian's
# g++-aarch64-linux-gnu. The arm64 libraries come from Debian's multiarch
# (libx11-dev:arm64 and so on, see scripts/install-deps): headers in
# /usr/include, libraries and pkg-config files in /usr/lib/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ZRV4_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ZRV4_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZRV4_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZRV4_CROSS_TRIPLET})

# Only the arm64 libraries are searched (never those of the build machine);
# programs such as python3 and lv2info are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${ZRV4_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ZRV4_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Programs built here (the tests, and the tools run at build time) run under
# qemu's user-mode emulator, which finds the arm64 loader and libraries that
# multiarch installs in /lib and /usr/lib/aarch64-linux-gnu.
find_program(ZRV4_EMULATOR NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZRV4_EMULATOR})
