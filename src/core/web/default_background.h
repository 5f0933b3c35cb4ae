#pragma once
#include <string>
#include <string_view>

#include "ground/colours.h"

namespace kestal {

// WebView2 takes the colour behind every page from this variable when it makes its environment,
// before any web view can be given one; without it a dark window's first paint is white.
inline constexpr std::string_view default_background_variable = "WEBVIEW2_DEFAULT_BACKGROUND_COLOR";

// The variable's value for a colour: alpha, red, green and blue as eight hexadecimal digits.
std::string default_background_value(Rgba colour);

}  // namespace kestal
