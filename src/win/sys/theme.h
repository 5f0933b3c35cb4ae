#pragma once
#include "ground/app_ports.h"
#include "ground/colours.h"

namespace kestal::win {

// White when apps use the light theme, else the dark ground; read afresh on every call.
Rgba theme_ground_colour();

// The theme as the windows read it for each new web view.
class WinThemeColours final : public ThemeColours {
 public:
  Rgba web_view_ground() override { return theme_ground_colour(); }
};

}  // namespace kestal::win
