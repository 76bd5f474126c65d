# Cross build for Debian arm64 (what it takes: cross-linux.cmake).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TESSRIN_CROSS_TRIPLET aarch64-linux-gnu)
set(TESSRIN_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
