# The terminfo library, linked as any library is: ncurses' libtinfo where ncurses was built with
# one, else its wide or plain library, which then holds the terminfo functions itself (as on
# macOS). pkg-config is asked first, then CMake's own FindCurses.
#
# Defines cars_terminfo: the program's terminfo code, built against that library, so that the
# library's own compile flags (pkg-config's -D_XOPEN_SOURCE=600, say) stay inside it.
set(CARS_TERMINFO "" CACHE STRING
    "Where the terminfo functions come from: a pkg-config module (tinfo, ncursesw, ncurses), \
curses for CMake's FindCurses; empty: the first of these found")

if(CARS_TERMINFO STREQUAL "")
  set(cars_terminfo_modules tinfo ncursesw ncurses curses)
else()
  set(cars_terminfo_modules ${CARS_TERMINFO})
endif()
set(cars_terminfo_target "")
set(cars_terminfo_pc_modules ${cars_terminfo_modules})
list(REMOVE_ITEM cars_terminfo_pc_modules curses)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND AND cars_terminfo_pc_modules)
  # pkg_search_module keeps what it found and does not search again: a prefix of its own for each
  # list, so that another CARS_TERMINFO in the same build folder is searched for.
  string(MAKE_C_IDENTIFIER "CARS_PC_${cars_terminfo_pc_modules}" cars_terminfo_prefix)
  pkg_search_module(${cars_terminfo_prefix} QUIET IMPORTED_TARGET ${cars_terminfo_pc_modules})
  if(${cars_terminfo_prefix}_FOUND)
    set(cars_terminfo_target PkgConfig::${cars_terminfo_prefix})
    set(cars_terminfo_module ${${cars_terminfo_prefix}_MODULE_NAME})
  endif()
endif()
if(NOT cars_terminfo_target AND "curses" IN_LIST cars_terminfo_modules)
  set(CURSES_NEED_NCURSES TRUE)
  find_package(Curses QUIET)
  if(CURSES_FOUND)
    add_library(cars_curses INTERFACE IMPORTED)
    target_include_directories(cars_curses INTERFACE ${CURSES_INCLUDE_DIRS})
    target_link_libraries(cars_curses INTERFACE ${CURSES_LIBRARIES})
    set(cars_terminfo_target cars_curses)
    set(cars_terminfo_module curses)
  endif()
endif()
if(cars_terminfo_target)
  message(STATUS "terminfo: ${cars_terminfo_module}")
else()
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
