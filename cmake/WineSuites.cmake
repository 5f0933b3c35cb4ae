# Every test of the Windows build runs through tools/wine-suite: a Wine prefix, a virtual display
# and a Wine server of its own, and the end of whatever it left once it ended. So suites never
# share a prefix's data folder, a display's one system tray or a keyboard, and ctest runs them
# side by side; a test added anywhere below gets the same without saying so.
# add_test is wrapped rather than given a launcher because CMake 3.25 has no TEST_LAUNCHER.
set(KESTAL_WINE_SUITE ${PROJECT_SOURCE_DIR}/tools/wine-suite)

function(add_test)
  if(NOT ARGV0 STREQUAL "NAME")
    message(FATAL_ERROR "the Windows build's tests are added as add_test(NAME ... COMMAND ...)")
  endif()
  cmake_parse_arguments(PARSE_ARGV 0 test "COMMAND_EXPAND_LISTS" "NAME;WORKING_DIRECTORY" "COMMAND;CONFIGURATIONS")
  list(POP_FRONT test_COMMAND program)
  # A program of the build runs under Wine, as add_test itself would run it through the emulator.
  if(TARGET ${program})
    get_target_property(type ${program} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(program ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:${program}>")
    endif()
  endif()
  # Bracket arguments keep empty ones and spaces as they were given.
  set(call "_add_test(NAME [==[${test_NAME}]==] COMMAND [==[${KESTAL_WINE_SUITE}]==] [==[${test_NAME}]==]")
  foreach(word IN LISTS program test_COMMAND)
    string(APPEND call " [==[${word}]==]")
  endforeach()
  if(test_CONFIGURATIONS)
    string(APPEND call " CONFIGURATIONS ${test_CONFIGURATIONS}")
  endif()
  if(DEFINED test_WORKING_DIRECTORY)
    string(APPEND call " WORKING_DIRECTORY [==[${test_WORKING_DIRECTORY}]==]")
  endif()
  if(test_COMMAND_EXPAND_LISTS)
    string(APPEND call " COMMAND_EXPAND_LISTS")
  endif()
  cmake_language(EVAL CODE "${call})")
endfunction()
