# Installs the build into a scratch prefix and checks that the tool and its manual page are where
# a shell and man look. Run by ctest: cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/tarnvale-find share/man/man1/tarnvale-find.1)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
if(EXISTS "${PREFIX}/bin/tarnvale-find-testhooks")
  message(FATAL_ERROR "the test variant must not be installed")
endif()
file(REMOVE_RECURSE "${PREFIX}")
