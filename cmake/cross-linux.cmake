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

# With TESSRIN_SYSROOT (scripts/arm-sysroot.sh) the libraries, Qt among
# them, are a board's own, unpacked there; Qt's tools (moc, rcc, uic) are
# then the machine's.
# (Handed to the compiler checks, which read this file again.)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSRIN_SYSROOT)
if(TESSRIN_SYSROOT)
  set(TESSRIN_TARGET_ROOT ${TESSRIN_SYSROOT})
  set(CMAKE_SYSROOT ${TESSRIN_SYSROOT})
  # GCC's folder through /usr, not through the root's /lib link: clang names
  # the C++ headers from there (lib/gcc/.../../../../include), and through
  # the link that names a root/include that is not there, so ninja would
  # build everything again each time.
  set(CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN ${TESSRIN_SYSROOT}/usr)
  set(CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN ${TESSRIN_SYSROOT}/usr)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${TESSRIN_SYSROOT})
  set(QT_HOST_PATH /usr)
  execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH OUTPUT_VARIABLE build_multiarch
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${build_multiarch}/cmake)
  # The tools found so are imported where Qt is first found (ui/qt); the
  # window's resources are compiled elsewhere (app/).
  set(QT_PROMOTE_TO_GLOBAL_TARGETS ON)
else()
  set(TESSRIN_TARGET_ROOT /usr/${TESSRIN_CROSS_TRIPLET})
  set(CMAKE_FIND_ROOT_PATH ${TESSRIN_TARGET_ROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would report the machine's own libraries (libudev).
set(ENV{PKG_CONFIG_LIBDIR} ${TESSRIN_SYSROOT}/usr/lib/${TESSRIN_CROSS_TRIPLET}/pkgconfig:${TESSRIN_SYSROOT}/usr/share/pkgconfig)

find_program(TESSRIN_QEMU ${TESSRIN_QEMU_NAME} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSRIN_QEMU} -L ${TESSRIN_TARGET_ROOT})
if(TESSRIN_SYSROOT)
  # qemu-user looks up faccessat's path outside the root, where Qt then
  # finds no plugin folder; named, the folder is read through the root.
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E QT_PLUGIN_PATH=/usr/lib/${TESSRIN_CROSS_TRIPLET}/qt6/plugins)
endif()
