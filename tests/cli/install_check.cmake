# Installs the build into a scratch prefix and checks that the tool and its manual page are where
# a shell and man look, and that the daily refresh's systemd user units are there, run the
# installed tool at the lowest priorities, and pass systemd's own check when systemd-analyze is
# present. Run by ctest: cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(units "${PREFIX}/lib/systemd/user")
foreach(path bin/tarnvale-find share/man/man1/tarnvale-find.1
             lib/systemd/user/tarnvale-refresh.service lib/systemd/user/tarnvale-refresh.timer
             lib/systemd/user/tarnvale-refresh-start.timer)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
if(EXISTS "${PREFIX}/bin/tarnvale-find-testhooks")
  message(FATAL_ERROR "the test variant must not be installed")
endif()

# Each unit's settings (comments and section headers left out), in order.
function(expect_settings unit)
  file(STRINGS "${units}/${unit}" lines REGEX "^[A-Za-z]")
  if(NOT lines STREQUAL ARGN)
    string(REPLACE ";" "\n  " got "${lines}")
    message(FATAL_ERROR "${unit} holds:\n  ${got}")
  endif()
endfunction()
expect_settings(tarnvale-refresh.service
  "Description=Rebuild the Tarnvale folder index" "Documentation=man:tarnvale-find(1)"
  "ConditionACPower=true"
  "Type=oneshot" "ExecStart=${PREFIX}/bin/tarnvale-find --reload" "KillSignal=SIGINT"
  "SuccessExitStatus=SIGINT" "Nice=19" "IOSchedulingClass=idle")
expect_settings(tarnvale-refresh.timer
  "Description=Rebuild the Tarnvale folder index daily" "Documentation=man:tarnvale-find(1)"
  "OnCalendar=daily" "RandomizedDelaySec=12h" "AccuracySec=20min"
  "WantedBy=timers.target" "Also=tarnvale-refresh-start.timer")
# A missed day is caught up soon after the session starts: systemd delays a catch-up of the daily
# timer (Persistent=) by its random delay too, up to twelve hours, so the catch-up is a timer of
# its own, without one.
expect_settings(tarnvale-refresh-start.timer
  "Description=Rebuild the Tarnvale folder index soon after the session starts"
  "Documentation=man:tarnvale-find(1)"
  "OnStartupSec=5min" "AccuracySec=1min" "Unit=tarnvale-refresh.service"
  "WantedBy=timers.target")
# Off until the user enables it: nothing is linked into a .wants folder.
file(GLOB_RECURSE wants "${PREFIX}/*.wants/*")
if(wants)
  message(FATAL_ERROR "enabled at install: ${wants}")
endif()

# systemd's check, as the user's service manager loads them: settings it would ignore, the
# command's program, the manual page named as documentation (through MANPATH, as installed).
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(SYSTEMD_ANALYZE)
  set(runtime "${PREFIX}-runtime")
  file(REMOVE_RECURSE "${runtime}")
  file(MAKE_DIRECTORY "${runtime}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "MANPATH=${PREFIX}/share/man" "XDG_RUNTIME_DIR=${runtime}"
                          "${SYSTEMD_ANALYZE}" --user verify
                          "${units}/tarnvale-refresh.service" "${units}/tarnvale-refresh.timer"
                          "${units}/tarnvale-refresh-start.timer"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(REMOVE_RECURSE "${runtime}")
  if(NOT result EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "systemd-analyze verify (${result}):\n${out}")
  endif()
else()
  message(STATUS "systemd-analyze not found: the units' settings were checked, not systemd's reading of them")
endif()
file(REMOVE_RECURSE "${PREFIX}")
