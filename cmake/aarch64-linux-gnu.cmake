# Cross-compiling for Linux on 64-bit ARM, where plain char is unsigned, with Debian's
# g++-aarch64-linux-gnu; the tests run under qemu-aarch64. See linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CARS_CROSS_TRIPLET aarch64-linux-gnu)
set(CARS_CROSS_MULTIARCH aarch64-linux-gnu)
set(CARS_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
