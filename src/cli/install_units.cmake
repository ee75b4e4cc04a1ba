# Installs the daily refresh's systemd user units under <prefix>/lib/systemd/user, the service
# naming the tool by its installed path, which is known only when installing (--prefix, CPack).
# Set by the install rule before this runs: TV_UNIT_SOURCE (this folder), TV_UNIT_SCRATCH (a
# build folder), TV_BINDIR (the tool's folder, relative to the prefix or absolute).
if(IS_ABSOLUTE "${TV_BINDIR}")
  set(find "${TV_BINDIR}/tarnvale-find")
else()
  set(find "${CMAKE_INSTALL_PREFIX}/${TV_BINDIR}/tarnvale-find")
endif()
# systemd's command-line syntax: % doubled; a path with blanks, quotes or backslashes quoted.
string(REPLACE "%" "%%" find "${find}")
if(find MATCHES "[ \t\"'\\\\]")
  string(REPLACE "\\" "\\\\" find "${find}")
  string(REPLACE "\"" "\\\"" find "${find}")
  set(find "\"${find}\"")
endif()
set(TV_FIND_EXEC "${find}")
# One scratch copy per destination, so that installs into several places may run at once.
string(SHA1 tag "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(scratch "${TV_UNIT_SCRATCH}/units-${tag}")
configure_file("${TV_UNIT_SOURCE}/tarnvale-refresh.service.in" "${scratch}/tarnvale-refresh.service" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE
     FILES "${scratch}/tarnvale-refresh.service" "${TV_UNIT_SOURCE}/tarnvale-refresh.timer"
           "${TV_UNIT_SOURCE}/tarnvale-refresh-start.timer")
