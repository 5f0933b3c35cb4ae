#pragma once
#include "ground/app_constants.h"

namespace kestal::win {

// The normal run: single instance, the event loop and everything that feeds it. Returns the
// process exit code (the event loop's, or 0 for the early exits).
int run_normal(bool background, const AppConstants& constants);

}  // namespace kestal::win
