# ovt_sound_server_test(name kind rate program filter timeout [VAR=value ...])
#
# Registers the test `name`: `program --gtest_filter=filter` against a real
# sound server of `kind` (pulse, jack or pipewire) at `rate`, which
# tests/e2e/sound_server.sh starts just before the program and stops just
# after it, in a private runtime directory (also the test's XDG_RUNTIME_DIR
# and HOME, and OVT_E2E_DIR; OVT_E2E_SERVER names the kind). The extra arguments are further environment
# variables; an OVT_E2E_PERIOD=FRAMES among them also sets a JACK server's
# period or a PipeWire graph's quantum (without it, PipeWire keeps its own
# choice). A PipeWire rig is private to its runtime directory, which lies in
# the build folder, so it never meets another suite's. The tests are labelled e2e; a test that skipped counts as skipped;
# each runs alone (no other test of the ctest run beside it, and no other
# test's server), since they measure signals in real time and a program
# starved of processor time drops audio.
#
# The environment also carries the leak checker's suppressions for the
# allocations libpulse keeps until the process ends (processes started by a
# test inherit them).

function(ovt_sound_server_test name kind rate program filter timeout)
  set(_server ${CMAKE_SOURCE_DIR}/tests/e2e/sound_server.sh)
  set(_dir ${CMAKE_BINARY_DIR}/e2e-runtime/${name})
  # The JACK server's name is unique to this build folder: JACK servers of one
  # user share one namespace, so two suites side by side (a plain and a
  # sanitizer build, or two checkouts) must not join each other's servers, nor
  # one of an old name left running.
  string(MD5 _build_tag "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${_build_tag}" 0 8 _build_tag)
  set(_jack ovt-${name}-${_build_tag})
  if(kind STREQUAL "pipewire")
    set(_period default)
  else()
    set(_period 1024)
  endif()
  foreach(_var IN LISTS ARGN)
    if(_var MATCHES "^OVT_E2E_PERIOD=(.+)$")
      set(_period ${CMAKE_MATCH_1})
    endif()
  endforeach()
  add_test(NAME ${name}
           COMMAND ${_server} run ${kind} ${_dir} ${rate} ${_jack} ${_period} --
                   $<TARGET_FILE:${program}> --gtest_filter=${filter})
  set(_env
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/e2e/lsan.supp"
      ${ARGN}
      "XDG_RUNTIME_DIR=${_dir}"
      "HOME=${_dir}"
      "JACK_DEFAULT_SERVER=${_jack}"
      "OVT_E2E_DIR=${_dir}"
      "OVT_E2E_SERVER=${kind}"
      "OVT_E2E_RATE=${rate}")
  set_tests_properties(${name} PROPERTIES
    LABELS e2e
    TIMEOUT ${timeout}
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    RESOURCE_LOCK ovt_sound_server
    RUN_SERIAL TRUE
    ENVIRONMENT "${_env}")
endfunction()
