# Cross build for Debian armhf (what it takes: cross-linux.cmake).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TESSRIN_CROSS_TRIPLET arm-linux-gnueabihf)
set(TESSRIN_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
