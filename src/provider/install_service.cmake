# Installs the D-Bus service file under <prefix>/share/dbus-1/services, naming the service's
# program by its installed path, which is known only when installing (--prefix, CPack).
# Set by the install rule before this runs: TV_PROVIDER_SOURCE (this folder), TV_PROVIDER_SCRATCH
# (a build folder), TV_LIBEXECDIR (the program's folder, relative to the prefix or absolute).
if(IS_ABSOLUTE "${TV_LIBEXECDIR}")
  set(exec "${TV_LIBEXECDIR}/tarnvale-search-provider")
else()
  set(exec "${CMAKE_INSTALL_PREFIX}/${TV_LIBEXECDIR}/tarnvale-search-provider")
endif()
# The bus daemon splits Exec as a shell would: a path with blanks or quotes is single-quoted.
if(exec MATCHES "[ \t\"'\\\\$`]")
  string(REPLACE "'" "'\\''" exec "${exec}")
  set(exec "'${exec}'")
endif()
set(TV_PROVIDER_EXEC "${exec}")
# One scratch copy per destination, so that installs into several places may run at once.
string(SHA1 tag "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(scratch "${TV_PROVIDER_SCRATCH}/service-${tag}")
configure_file("${TV_PROVIDER_SOURCE}/org.tarnvale.SearchProvider.service.in"
               "${scratch}/org.tarnvale.SearchProvider.service" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/dbus-1/services" TYPE FILE
     FILES "${scratch}/org.tarnvale.SearchProvider.service")
