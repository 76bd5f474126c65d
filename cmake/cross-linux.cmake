# What the ARM tool chains share (toolchain-aarch64.cmake, toolchain-armhf.cmake
# set CMAKE_SYSTEM_PROCESSOR, TESSRIN_CROSS_TRIPLET and TESSRIN_QEMU_NAME first):
# clang for the target, with the C and C++ libraries and binutils of Debian's
# cross packages (the GCC cross compilers themselves conflict with
# gcc-multilib). The tests and the programs they start run under qemu-user
# with the cross C library as their root (-L), so the machine needs no
# registration of foreign binaries. GoogleTest is compiled from its sources.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${TESSRIN_CROSS_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${TESSRIN_CROSS_TRIPLET})

set(CMAKE_FIND_ROOT_PATH /usr/${TESSRIN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would report the machine's own libraries (libudev).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TESSRIN_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

find_program(TESSRIN_QEMU ${TESSRIN_QEMU_NAME} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSRIN_QEMU} -L /usr/${TESSRIN_CROSS_TRIPLET})
