# Installs the build into a scratch prefix and checks that desktops will find the program, its
# entry and its icon, and software centres its metainfo. Run by ctest: cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../common/install_into_prefix.cmake")
install_build_into("${BUILD_DIR}" "${PREFIX}")
foreach(path bin/tarnvale share/man/man1/tarnvale.1 share/applications/tarnvale.desktop
             share/icons/hicolor/16x16/apps/tarnvale.png share/icons/hicolor/32x32/apps/tarnvale.png
             share/icons/hicolor/48x48/apps/tarnvale.png share/icons/hicolor/64x64/apps/tarnvale.png
             share/icons/hicolor/128x128/apps/tarnvale.png share/icons/hicolor/256x256/apps/tarnvale.png
             share/icons/hicolor/scalable/apps/tarnvale.svg
             share/metainfo/${APPSTREAM_ID}.metainfo.xml)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/tarnvale.desktop" exec REGEX "^Exec=")
file(STRINGS "${PREFIX}/share/applications/tarnvale.desktop" icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=tarnvale" OR NOT icon STREQUAL "Icon=tarnvale")
  message(FATAL_ERROR "the desktop entry does not start the installed program with its icon")
endif()
file(STRINGS "${PREFIX}/share/metainfo/${APPSTREAM_ID}.metainfo.xml" launchable REGEX "<launchable ")
if(NOT launchable MATCHES "<launchable type=\"desktop-id\">tarnvale.desktop</launchable>")
  message(FATAL_ERROR "the metainfo does not launch the installed desktop entry: ${launchable}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
