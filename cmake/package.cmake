# The Debian package: its maintainer, copyright file and changelog, and CPack, set up so that one
# commit makes the same package, byte for byte, in any folder and at any time.

find_package(Git QUIET)
# The field of the last commit that format names (git log's --format), in out; empty where the
# sources are not a git checkout of their own (a source archive unpacked, say).
function(cars_last_commit out format)
  set(value "")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE top RESULT_VARIABLE failed
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
    endif()
    if(NOT failed AND top STREQUAL source)
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=${format}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE value
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Both come from the last commit: configure again whenever it changes, as HEAD's log records.
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path logs/HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE head_log
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(head_log)
    get_filename_component(head_log "${head_log}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    if(EXISTS "${head_log}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
    endif()
  endif()
endif()

# The Maintainer field names who makes the package. The project has no address of its own to put
# there (LICENSE names "the cars developers" and no address), and a made-up one would send the
# package's users nowhere: so it is the packager, as Debian's own tools take the packager from
# DEBFULLNAME and DEBEMAIL, else the committer of the commit packaged.
set(CARS_MAINTAINER "" CACHE STRING "Maintainer field of the Debian package, \
\"Name <address>\"; empty: DEBFULLNAME <DEBEMAIL>, else the committer of the last commit")
if(CARS_MAINTAINER)
  set(maintainer "${CARS_MAINTAINER}")
elseif("$ENV{DEBEMAIL}" MATCHES "<")
  set(maintainer "$ENV{DEBEMAIL}")  # DEBEMAIL may hold the name too, as dch reads it
elseif(NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  cars_last_commit(maintainer "%cn <%ce>")
endif()
if(NOT maintainer MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "The Debian package needs a maintainer, \"Name <address>\" (got "
    "\"${maintainer}\"): configure with -DCARS_MAINTAINER=\"Name <address>\", or set DEBFULLNAME "
    "and DEBEMAIL, or build from a git checkout whose last commit names its committer.")
endif()
message(STATUS "Debian package maintainer: ${maintainer}")

# The dates in the package: SOURCE_DATE_EPOCH where the build's environment sets it (as Debian's
# own package builds do), else the time of the last commit. cpack reads it from the environment,
# so the project's CPack file sets it there (packaging/cpack-project.cmake).
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(CPACK_CARS_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  cars_last_commit(CPACK_CARS_SOURCE_DATE_EPOCH %ct)
endif()
if(NOT CPACK_CARS_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(WARNING "No SOURCE_DATE_EPOCH and no git commit to take it from: the package's files "
                  "are dated when it is made, so two builds differ")
  unset(CPACK_CARS_SOURCE_DATE_EPOCH)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-project.cmake)
# The folders that installing makes for the package have the modes the umask leaves them: set
# to Debian's after the install, before cpack packs them.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cpack-folders.cmake)

# The licence in Debian's machine-readable copyright format, made from LICENSE so that the two
# cannot drift apart: its notice as the Copyright field, its text as the License paragraph.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" licence_notice "${licence}")
set(CARS_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" licence_start)
string(SUBSTRING "${licence}" ${licence_start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(CARS_LICENSE_TEXT " ${licence}")
configure_file(packaging/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)

# The changelog's newest entry must be this version, or the package would say otherwise; its
# entry is signed by the maintainer.
file(STRINGS packaging/changelog.in changelog_top LIMIT_COUNT 1)
string(FIND "${changelog_top}" "cars (${PROJECT_VERSION}) " changelog_at)
if(NOT changelog_at EQUAL 0)
  message(FATAL_ERROR "packaging/changelog.in has no entry for ${PROJECT_VERSION} at its top")
endif()
set(CARS_MAINTAINER_FIELD "${maintainer}")
configure_file(packaging/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
if(NOT WIN32)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  cars_install_compressed(${CMAKE_CURRENT_BINARY_DIR}/changelog ${CMAKE_INSTALL_DOCDIR})
endif()

# As Debian's own packages are stripped (dh_strip): without the compilers' names and versions
# (.comment), which are no part of the program. CPack strips the rest.
if(CMAKE_OBJCOPY)
  add_custom_command(TARGET cars POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:cars>)
endif()

set(CPACK_PACKAGE_NAME cars)
set(CPACK_PACKAGE_VENDOR "cars developers")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "register of cars kept in memory, driven from a menu")
# One line of the text per line of the field, each within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "cars keeps a register of up to 100 cars in memory, from a menu at
the terminal: add, edit, search and list cars, and reserve and release them.
One key picks a command; answers are typed as lines and edited as in the
usual line editors. When standard input is not a terminal, keys and lines
are read from it in order, so that a session can be scripted. Nothing is
saved: the register is empty at every start.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
