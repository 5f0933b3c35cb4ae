#pragma once
#include <chrono>

#include "ground/app_constants.h"

namespace kestal::win {

// The --smoke-test run mode: checks the runtime, the icon, the local service and a page load
// in a hidden window, prints what it found and returns the exit code (0 to 5). It runs without
// the single-instance check, a tray icon, window places or the keyboard hook.
int run_smoke_test_mode(const AppConstants& constants, std::chrono::seconds limit = std::chrono::seconds{60});

}  // namespace kestal::win
