# Installs the build into a scratch prefix and checks that the bus, GNOME Shell and KRunner find
# the search provider there: the service file names the installed program, and the shell's and
# KRunner's files name the bus name and objects the program serves. Run by ctest:
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../common/install_into_prefix.cmake")
install_build_into("${BUILD_DIR}" "${PREFIX}")
set(service "${PREFIX}/share/dbus-1/services/org.tarnvale.SearchProvider.service")
set(ini "${PREFIX}/share/gnome-shell/search-providers/tarnvale-search-provider.ini")
set(runner "${PREFIX}/share/krunner/dbusplugins/tarnvale-krunner.desktop")
foreach(path "${PREFIX}/libexec/tarnvale-search-provider" "${PREFIX}/share/man/man8/tarnvale-search-provider.8"
             "${service}" "${ini}" "${runner}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

function(expect_lines file regex want)
  file(STRINGS "${file}" got REGEX "${regex}")
  if(NOT got STREQUAL "${want}")
    message(FATAL_ERROR "${file}: ${got}, not ${want}")
  endif()
endfunction()
expect_lines("${service}" "^(Name|Exec)="
             "Name=org.tarnvale.SearchProvider;Exec=${PREFIX}/libexec/tarnvale-search-provider")
expect_lines("${ini}" "^(DesktopId|BusName|ObjectPath|Version)="
             "DesktopId=tarnvale.desktop;BusName=org.tarnvale.SearchProvider;ObjectPath=/org/tarnvale/SearchProvider;Version=2")
expect_lines("${runner}" "^X-Plasma-DBusRunner-"
             "X-Plasma-DBusRunner-Service=org.tarnvale.SearchProvider;X-Plasma-DBusRunner-Path=/org/tarnvale/krunner")
if(NOT EXISTS "${PREFIX}/share/applications/tarnvale.desktop")
  message(FATAL_ERROR "the shell's DesktopId names no installed desktop entry")
endif()
file(REMOVE_RECURSE "${PREFIX}")
