# Builds the Debian package of a build into a scratch folder and checks it without installing it.
# Run by ctest: cmake -DBUILD_DIR=... -DSCRATCH=... -DCPACK=... -DDPKG_DEB=... [-DLINTIAN=...]
#   [-DAPPSTREAMCLI=...] -DVERSION=... -DAPPSTREAM_ID=... -DSOURCE_DIR=... -DGENERATOR=...
#   -DBUILD_TYPE=... -DCXX_COMPILER=... [-DCXX_FLAGS=...] [-DEXE_LINKER_FLAGS=...]
#   -P package_check.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs "${SCRATCH}/*.deb")
list(LENGTH debs nDebs)
if(NOT result EQUAL 0 OR NOT nDebs EQUAL 1)
  message(FATAL_ERROR "cpack failed (${result}):\n${out}")
endif()
set(deb "${debs}")
get_filename_component(debName "${deb}" NAME)
if(NOT debName MATCHES "^tarnvale_${VERSION}_[a-z0-9]+\\.deb$")
  message(FATAL_ERROR "package file name: ${debName}")
endif()

function(dpkg_deb out)
  execute_process(COMMAND "${DPKG_DEB}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb ${ARGN}: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The same build packed again gives the same bytes: nothing in the package depends on when it
# was packed.
set(again "${SCRATCH}/again")
execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${again}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT EXISTS "${again}/${debName}")
  message(FATAL_ERROR "cpack, the second time, failed (${result}):\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${deb}" "${again}/${debName}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  execute_process(COMMAND cmp -l "${deb}" "${again}/${debName}" OUTPUT_VARIABLE differ ERROR_VARIABLE differ)
  string(SUBSTRING "${differ}" 0 2000 differ)
  message(FATAL_ERROR "packed twice, the packages differ (byte, first, second):\n${differ}")
endif()
file(REMOVE_RECURSE "${again}")

# The same sources built in another folder, outside the source folder and of another length, with
# this build's settings, give the same bytes: no path of a build folder is in the binaries.
string(RANDOM LENGTH 8 ALPHABET "abcdefghijklmnopqrstuvwxyz" suffix)
set(other "/tmp/tv-package-other-build-${suffix}")
file(REMOVE_RECURSE "${other}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${other}" -G "${GENERATOR}"
                        -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
                        -DTARNVALE_TESTS=OFF -DTARNVALE_BENCH=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${other}" -j 4
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
if(result EQUAL 0)
  execute_process(COMMAND "${CPACK}" -G DEB --config "${other}/CPackConfig.cmake" -B "${other}/package"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
if(NOT result EQUAL 0 OR NOT EXISTS "${other}/package/${debName}")
  file(REMOVE_RECURSE "${other}")
  message(FATAL_ERROR "the build in ${other} failed (${result}):\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${deb}" "${other}/package/${debName}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  set(unpacked "${SCRATCH}/unpacked")
  file(MAKE_DIRECTORY "${unpacked}")
  execute_process(COMMAND "${DPKG_DEB}" -x "${deb}" "${unpacked}/here")
  execute_process(COMMAND "${DPKG_DEB}" -x "${other}/package/${debName}" "${unpacked}/other")
  execute_process(COMMAND diff -rq "${unpacked}/here" "${unpacked}/other" OUTPUT_VARIABLE differ ERROR_VARIABLE differ)
  file(REMOVE_RECURSE "${other}")
  message(FATAL_ERROR "built in ${BUILD_DIR} and in ${other}, the packages differ:\n${differ}")
endif()
file(REMOVE_RECURSE "${other}")

# Fields: the version, and run dependencies found in the binaries (Qt, the C++ library)
# next to the one named (the desktop's opener); Qt's Wayland platform plugin is recommended.
dpkg_deb(package --field "${deb}" Package)
dpkg_deb(version --field "${deb}" Version)
string(STRIP "${package}" package)
string(STRIP "${version}" version)
if(NOT package STREQUAL "tarnvale" OR NOT version STREQUAL "${VERSION}")
  message(FATAL_ERROR "package ${package} version ${version}")
endif()
dpkg_deb(depends --field "${deb}" Depends)
foreach(dep xdg-utils libqt6widgets6 libqt6gui6 libqt6core6 libstdc\\+\\+6 libc6)
  if(NOT depends MATCHES "(^|, )${dep}( \\(>= [^)]+\\))?(,|$|\n)")
    message(FATAL_ERROR "Depends lacks ${dep}: ${depends}")
  endif()
endforeach()

if(depends MATCHES "qt6-wayland")
  message(FATAL_ERROR "Depends names qt6-wayland: ${depends}")
endif()
dpkg_deb(recommends --field "${deb}" Recommends)
string(STRIP "${recommends}" recommends)
if(NOT recommends STREQUAL "qt6-wayland, qt6-translations-l10n")
  message(FATAL_ERROR "Recommends: ${recommends}")
endif()

# No maintainer scripts: installing runs nothing, so the daily refresh stays off until enabled.
set(control "${SCRATCH}/control")
dpkg_deb(ignored --control "${deb}" "${control}")
file(GLOB members RELATIVE "${control}" "${control}/*")
list(SORT members)
if(NOT members STREQUAL "control;md5sums")
  message(FATAL_ERROR "control members: ${members}")
endif()

# Files: exactly these, owned by root, programs executable, the rest read-only for others.
dpkg_deb(contents --contents "${deb}")
string(REGEX REPLACE "\n$" "" contents "${contents}")
string(REPLACE "\n" ";" lines "${contents}")
set(files)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([-d])([-rwx]+) root/root +[0-9]+ [0-9-]+ [0-9:]+ \\./(.*)$")
    message(FATAL_ERROR "unexpected entry: ${line}")
  endif()
  set(kind "${CMAKE_MATCH_1}")
  set(mode "${CMAKE_MATCH_2}")
  set(path "${CMAKE_MATCH_3}")
  if(kind STREQUAL "d")
    set(expected "rwxr-xr-x")
  elseif(path MATCHES "^usr/(bin|libexec)/")
    set(expected "rwxr-xr-x")
  else()
    set(expected "rw-r--r--")
  endif()
  if(NOT mode STREQUAL expected)
    message(FATAL_ERROR "${path}: mode ${mode}")
  endif()
  if(kind STREQUAL "-")
    list(APPEND files "${path}")
  endif()
endforeach()
list(SORT files)
set(expected_files
  usr/bin/tarnvale
  usr/bin/tarnvale-find
  usr/lib/systemd/user/tarnvale-refresh-start.timer
  usr/lib/systemd/user/tarnvale-refresh.service
  usr/lib/systemd/user/tarnvale-refresh.timer
  usr/libexec/tarnvale-search-provider
  usr/share/applications/tarnvale.desktop
  usr/share/bash-completion/completions/tarnvale
  usr/share/bash-completion/completions/tarnvale-find
  usr/share/dbus-1/services/org.tarnvale.SearchProvider.service
  usr/share/doc/tarnvale/changelog.gz
  usr/share/doc/tarnvale/copyright
  usr/share/fish/vendor_completions.d/tarnvale-find.fish
  usr/share/fish/vendor_completions.d/tarnvale.fish
  usr/share/gnome-shell/search-providers/tarnvale-search-provider.ini
  usr/share/icons/hicolor/128x128/apps/tarnvale.png
  usr/share/icons/hicolor/16x16/apps/tarnvale.png
  usr/share/icons/hicolor/256x256/apps/tarnvale.png
  usr/share/icons/hicolor/32x32/apps/tarnvale.png
  usr/share/icons/hicolor/48x48/apps/tarnvale.png
  usr/share/icons/hicolor/64x64/apps/tarnvale.png
  usr/share/icons/hicolor/scalable/apps/tarnvale.svg
  usr/share/krunner/dbusplugins/tarnvale-krunner.desktop
  usr/share/man/man1/tarnvale-find.1.gz
  usr/share/man/man1/tarnvale.1.gz
  usr/share/man/man8/tarnvale-search-provider.8.gz
  usr/share/metainfo/${APPSTREAM_ID}.metainfo.xml
  usr/share/tarnvale/translations/tarnvale_de.qm
  usr/share/tarnvale/translations/tarnvale_fr.qm
  usr/share/zsh/vendor-completions/_tarnvale
  usr/share/zsh/vendor-completions/_tarnvale-find)
if(NOT files STREQUAL expected_files)
  string(REPLACE ";" "\n  " got "${files}")
  message(FATAL_ERROR "the package holds:\n  ${got}")
endif()

# Unpacked into a scratch folder: the tool answers from there, and the refresh names the
# packaged tool.
set(root "${SCRATCH}/root")
dpkg_deb(ignored -x "${deb}" "${root}")
execute_process(COMMAND "${root}/usr/bin/tarnvale-find" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out STREQUAL "tarnvale-find ${VERSION}\n")
  message(FATAL_ERROR "tarnvale-find --version from the package (${result}): ${out}${err}")
endif()
# The tool starts with nothing but the C library to load and bind: its C++ library is linked in
# and its lower-case table built in.
execute_process(COMMAND readelf -d "${root}/usr/bin/tarnvale-find" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${out}")
if(NOT result EQUAL 0 OR NOT needed MATCHES "libc\\.so" OR needed MATCHES "libstdc|libicu|libgcc")
  message(FATAL_ERROR "tarnvale-find needs (${result}): ${needed}${err}")
endif()
# The packaged programs read the packaged catalogues.
execute_process(COMMAND env LANGUAGE= LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8 "${root}/usr/bin/tarnvale" --help
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "^Aufruf: tarnvale ")
  message(FATAL_ERROR "tarnvale --help in German from the package (${result}): ${out}${err}")
endif()
file(STRINGS "${root}/usr/lib/systemd/user/tarnvale-refresh.service" exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=/usr/bin/tarnvale-find --reload")
  message(FATAL_ERROR "the packaged refresh runs: ${exec}")
endif()
# The bus starts the packaged search provider.
file(STRINGS "${root}/usr/share/dbus-1/services/org.tarnvale.SearchProvider.service" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=/usr/libexec/tarnvale-search-provider")
  message(FATAL_ERROR "the packaged search provider service runs: ${exec}")
endif()

# Runs a checker when it is present (its path given, else empty): it must end with status 0 and
# print no line that starts with one of its marks of trouble. Its report is shown either way.
function(run_checker what program marks)
  if(NOT program)
    message(STATUS "${what} not found: not run")
    return()
  endif()
  execute_process(COMMAND "${program}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message(STATUS "${what}:\n${out}")
  if(NOT result EQUAL 0 OR out MATCHES "(^|\n)(${marks}): ")
    message(FATAL_ERROR "${what} (${result}):\n${out}")
  endif()
endfunction()
# The metainfo together with the desktop entry and icon it launches, as a catalogue builder reads
# the unpacked tree: no remark at all.
run_checker("appstreamcli validate-tree" "${APPSTREAMCLI}" "E|W|I|P" validate-tree --no-net --pedantic "${root}")
# Debian's checker, pedantic: no error, warning or pedantic remark (its informational tags are
# shown: the hardening ones come from this build's flags, which scripts/package.sh sets).
run_checker(lintian "${LINTIAN}" "E|W|P" --no-cfg --pedantic --display-info --fail-on error,warning,pedantic "${deb}")
file(REMOVE_RECURSE "${SCRATCH}")
