#pragma once
#include "ground/colours.h"

namespace kestal::win {

// Sets WebView2's variable for the colour behind every page in this process's environment;
// it counts only for environments made afterwards.
void set_default_background_variable(Rgba colour);

}  // namespace kestal::win
