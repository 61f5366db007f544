# The terminfo library, linked as any library is: ncurses' libtinfo where ncurses was built with
# one, else its wide or plain library, which then holds the terminfo functions itself (as on
# macOS). pkg-config is asked first, then CMake's own FindCurses.
#
# Defines cars_terminfo: the program's terminfo code, built against that library, so that the
# library's own compile flags (pkg-config's -D_XOPEN_SOURCE=600, say) stay inside it.
set(CARS_TERMINFO "" CACHE STRING
    "Where the terminfo functions come from: a pkg-config module (tinfo, ncursesw, ncurses), \
curses for CMake's FindCurses; empty: the first of these found")

set(cars_terminfo_target "")
if(CARS_TERMINFO STREQUAL "")
  set(cars_terminfo_modules tinfo ncursesw ncurses curses)
else()
  set(cars_terminfo_modules ${CARS_TERMINFO})
endif()
find_package(PkgConfig QUIET)
foreach(module IN LISTS cars_terminfo_modules)
  if(module STREQUAL "curses")
    set(CURSES_NEED_NCURSES TRUE)
    find_package(Curses QUIET)
    if(CURSES_FOUND)
      add_library(cars_curses INTERFACE IMPORTED)
      target_include_directories(cars_curses INTERFACE ${CURSES_INCLUDE_DIRS})
      target_link_libraries(cars_curses INTERFACE ${CURSES_LIBRARIES})
      set(cars_terminfo_target cars_curses)
    endif()
  elseif(PKG_CONFIG_FOUND)
    pkg_check_modules(CARS_PC_${module} QUIET IMPORTED_TARGET ${module})
    if(CARS_PC_${module}_FOUND)
      set(cars_terminfo_target PkgConfig::CARS_PC_${module})
    endif()
  endif()
  if(cars_terminfo_target)
    message(STATUS "terminfo: ${module}")
    set(cars_terminfo_module ${module})
    break()
  endif()
endforeach()
if(NOT cars_terminfo_target)
  message(FATAL_ERROR "terminfo not found (tried ${cars_terminfo_modules}): install ncurses' "
                      "development files (libncurses-dev on Debian)")
endif()

add_library(cars_terminfo STATIC ${PROJECT_SOURCE_DIR}/src/terminal/posix/terminfo.cpp)
target_include_directories(cars_terminfo PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(cars_terminfo PRIVATE ${cars_terminfo_target})
cars_use_options(cars_terminfo)

# The functions the program calls must be there, not only a header that names them.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LIBRARIES ${cars_terminfo_target})
check_cxx_source_compiles([[
#include <curses.h>
#include <term.h>
int put(int c) { return c; }
int main() {
    int error = 0;
    if (setupterm(nullptr, 1, &error) != OK) return 1;
    return tputs(tparm(tigetstr("cuu"), 2), 1, put) + tigetflag("am") + tigetnum("cols");
}]] CARS_TERMINFO_LINKS_${cars_terminfo_module})
unset(CMAKE_REQUIRED_LIBRARIES)
if(NOT CARS_TERMINFO_LINKS_${cars_terminfo_module})
  message(FATAL_ERROR "the terminfo functions do not link from ${cars_terminfo_target}")
endif()
