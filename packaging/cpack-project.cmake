# Read by cpack before it makes each package. The DEB generator dates the package's files and
# archives by SOURCE_DATE_EPOCH in its environment: the time of the commit packaged, as configure
# found it, unless the environment sets its own.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "" AND DEFINED CPACK_CARS_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_CARS_SOURCE_DATE_EPOCH}")
endif()
