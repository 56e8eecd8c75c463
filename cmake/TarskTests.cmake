# How the test suites are registered with ctest. A test that calls GTEST_SKIP (no GL
# context, no X server) is reported by ctest as skipped, not passed (GoogleTest's
# discovery does that for the tests it finds), so that tools/test.sh can refuse a run
# that skipped any.

# Every test of a GoogleTest executable as a ctest test, headless (no X or Wayland
# display) unless ENVIRONMENT gives the variables instead. The variables reach the
# tests through a small launcher script (`env VAR=value ... test`): the ENVIRONMENT
# test property cannot carry a list through test discovery, which splits it.
function(tarsk_discover_tests target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_ENVIRONMENT)
    set(ARG_ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=")
  endif()
  set(launcher "${CMAKE_CURRENT_BINARY_DIR}/${target}.env.sh")
  list(JOIN ARG_ENVIRONMENT "' '" variables)
  file(WRITE "${launcher}" "#!/bin/sh\nexec env '${variables}' \"$@\"\n")
  file(CHMOD "${launcher}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30)
endfunction()

# A GoogleTest executable run as one test on an X server of its own (Xvfb at the size
# and depth given, default 800x600x24), with the ARGS given. Such tests take turns:
# xvfb-run -a started twice at once can hand both the same display. The server never
# resets: by default it does when its last client leaves, and refuses the connections
# that arrive meanwhile (a program opening its display between two screenshots).
function(tarsk_xvfb_test name target)
  cmake_parse_arguments(ARG "" "SCREEN" "ARGS" ${ARGN})
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN "800x600x24")
  endif()
  add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 ${ARG_SCREEN} -noreset" $<TARGET_FILE:${target}> ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" RESOURCE_LOCK xvfb_run)
endfunction()
