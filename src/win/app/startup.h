#pragma once
#include <functional>

#include "ground/app_constants.h"

namespace kestal::win {

// The normal run: single instance, the event loop and everything that feeds it. Returns the
// process exit code (the event loop's, or 0 for the early exits). `before_first_wait` is for
// benchmark builds only: it runs once, just before the event loop first sleeps.
int run_normal(bool background, const AppConstants& constants, std::function<void()> before_first_wait = {});

}  // namespace kestal::win
