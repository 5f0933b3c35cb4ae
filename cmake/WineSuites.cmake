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
  # The longest suites start first, so that on few cores none of them is left to run alone at
  # the end; once a run has measured them, ctest goes by its own figures instead.
  set(longest e2e_tests webview_runtime_tests win_adapter_tests update_e2e tray_e2e platform_calls_e2e
      service_e2e windows_e2e_main windows_e2e_failures windows_e2e_setup windows_e2e_busy
      win_key_hook_tests held_service_e2e windows_e2e_tray windows_e2e_input smoke_e2e session_end_e2e)
  list(FIND longest "${test_NAME}" rank)
  if(rank GREATER_EQUAL 0)
    list(LENGTH longest count)
    math(EXPR cost "${count} - ${rank}")
    set_tests_properties(${test_NAME} PROPERTIES COST ${cost})
  endif()
endfunction()
