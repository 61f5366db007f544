# Cross-compiling for Linux on IBM Z, big-endian, with Debian's g++-s390x-linux-gnu; the tests
# run under qemu-s390x. See linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CARS_CROSS_TRIPLET s390x-linux-gnu)
set(CARS_CROSS_MULTIARCH s390x-linux-gnu)
set(CARS_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
