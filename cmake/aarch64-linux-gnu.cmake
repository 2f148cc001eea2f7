# Cross-compiling for 64-bit ARM Linux (arm64) with Debian's cross compiler
# (g++-aarch64-linux-gnu); the tests run under QEMU's user-mode emulation
# (qemu-user) with Debian's own arm64 run-time libraries installed beside
# this machine's (multiarch: dpkg --add-architecture arm64, then libc6:arm64
# libstdc++6:arm64 libgcc-s1:arm64), as on an arm64 Debian: the C library
# with its converters of code pages, which the tests use.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm64_target aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${arm64_target}-gcc)
set(CMAKE_CXX_COMPILER ${arm64_target}-g++)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${arm64_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs, and the test discovery of the build, run under QEMU, which
# finds the target's dynamic loader and libraries where multiarch puts them.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
