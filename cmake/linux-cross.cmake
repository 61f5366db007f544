# The part the Linux cross toolchain files share; each sets, then includes this:
#   CARS_CROSS_TRIPLET    Debian's cross compiler prefix (aarch64-linux-gnu, i686-linux-gnu, ...)
#   CARS_CROSS_MULTIARCH  Debian's library folder for the target (i386-linux-gnu for i686)
#   CARS_CROSS_QEMU       qemu-user for the target, which runs the tests with no binfmt set up
#   CMAKE_SYSTEM_PROCESSOR
# and may set CARS_CROSS_TEST_LAUNCHER, the command that runs the test programs instead.
# The C and C++ libraries come with the cross compiler (in /usr/TRIPLET); ncurses, which it
# lacks, comes from the target's Debian packages, put in CARS_TARGET_ROOT by
# tools/target-root.sh.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CARS_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CARS_CROSS_TRIPLET}-g++)

set(CARS_TARGET_ROOT "" CACHE PATH "The target's ncurses, as tools/target-root.sh puts it")
if(NOT CARS_TARGET_ROOT OR NOT EXISTS "${CARS_TARGET_ROOT}/.complete")
  message(FATAL_ERROR "CARS_TARGET_ROOT (now '${CARS_TARGET_ROOT}') must name a folder made by "
                      "tools/target-root.sh for ${CARS_CROSS_MULTIARCH}")
endif()
# try_compile projects (the terminfo link check, say) read this file again, with this set.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CARS_TARGET_ROOT)

set(CARS_CROSS_LIBC /usr/${CARS_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${CARS_CROSS_LIBC} ${CARS_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The target's headers before the machine's own /usr/include, which the cross compiler searches
# too.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${CARS_TARGET_ROOT}/usr/include/${CARS_CROSS_MULTIARCH} ${CARS_TARGET_ROOT}/usr/include)
# pkg-config reads the target's files only, and gives their paths inside the root.
set(ENV{PKG_CONFIG_LIBDIR} "${CARS_TARGET_ROOT}/usr/lib/${CARS_CROSS_MULTIARCH}/pkgconfig")
set(ENV{PKG_CONFIG_LIBDIR} "$ENV{PKG_CONFIG_LIBDIR}:${CARS_TARGET_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CARS_TARGET_ROOT}")
unset(ENV{PKG_CONFIG_PATH})

# Test programs (and the test discovery at build time) run under qemu-user, with the cross C
# library as the target's root, unless the toolchain file says otherwise in
# CARS_CROSS_TEST_LAUNCHER; the build tree's run path finds ncurses in CARS_TARGET_ROOT.
if(DEFINED CARS_CROSS_TEST_LAUNCHER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CARS_CROSS_TEST_LAUNCHER})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CARS_CROSS_QEMU} -L ${CARS_CROSS_LIBC})
endif()
