# Cross-compiling for Linux on 32-bit x86 (32-bit long, pointers and off_t by default) with
# Debian's g++-i686-linux-gnu. See linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CARS_CROSS_TRIPLET i686-linux-gnu)
set(CARS_CROSS_MULTIARCH i386-linux-gnu)
set(CARS_CROSS_QEMU qemu-i386)
# The program runs under qemu-i386 (CARS_RUNNER), but the test programs cannot: there, in
# Debian 12's qemu 7.2, the child of a dynamically linked program's fork() spins for ever, and
# every test that starts the program forks. An x86-64 kernel runs 32-bit x86 code itself, so the
# test programs run natively, through the cross C library's own loader.
set(CARS_CROSS_TEST_LAUNCHER /usr/${CARS_CROSS_TRIPLET}/lib/ld-linux.so.2
    --library-path /usr/${CARS_CROSS_TRIPLET}/lib)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
