# The Debian package's program built as Debian 13 builds its own packages: the flags of its
# dpkg-buildflags with every hardening feature on (bindnow too), each where this compiler and
# linker take it, so that a compiler that lacks one (-fcf-protection is x86's, and
# -mbranch-protection=standard arm64's) still builds. And nothing of the folders it is built in:
# two folders build the same bytes.
#
# Sets cars_package_flags' options; the program's targets take them through cars_use_options.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

# Each checked beside -Wformat, without which -Werror=format-security is only a warning.
set(CMAKE_REQUIRED_FLAGS -Wformat)
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection
             -mbranch-protection=standard -Wformat -Werror=format-security -Wdate-time)
  string(MAKE_C_IDENTIFIER "CARS_CXX_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    target_compile_options(cars_package_flags INTERFACE ${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)

# Checked buffer and string calls; they need optimization, which the package's Release build
# has. A level given in the flags already (by a distribution's own build, say) is left to them.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  target_compile_definitions(cars_package_flags INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

foreach(flag LINKER:-z,relro LINKER:-z,now)
  string(MAKE_C_IDENTIFIER "CARS_LINKER_HAS${flag}" has_flag)
  check_linker_flag(CXX ${flag} ${has_flag})
  if(${has_flag})
    target_link_options(cars_package_flags INTERFACE ${flag})
  endif()
endforeach()

# A position-independent executable, whether or not the compiler makes one by default.
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# The source folder written as ".", and a build folder outside it as "build", wherever a path
# would go into the program (debug information, __FILE__).
check_cxx_compiler_flag(-ffile-prefix-map=a=b CARS_CXX_HAS_FILE_PREFIX_MAP)
if(CARS_CXX_HAS_FILE_PREFIX_MAP)
  target_compile_options(cars_package_flags INTERFACE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  file(RELATIVE_PATH build_in_source ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(build_in_source MATCHES "^\\.\\./")
    target_compile_options(cars_package_flags INTERFACE
      -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  endif()
endif()
