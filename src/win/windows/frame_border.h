#pragma once
#include <windows.h>

#include <cstdint>

#include "ground/desktop.h"

namespace kestal::win {

// The invisible part of the outer frame of a window with these styles at this DPI. When the
// desktop window manager draws the frames (always on Windows 10 and 11), the resize borders
// left, right and below are invisible but for the one-pixel line a person sees, and GetWindowRect
// includes them; above, the caption starts at the visible edge. Where it does not (Wine), every
// border is visible and the result is zero.
FrameBorder invisible_frame_border(DWORD style, DWORD ex_style, std::uint32_t dpi);

// Whether the desktop window manager draws the windows' frames: dwmapi's
// DwmIsCompositionEnabled, found when first needed; a test build may play a system that
// does (null puts dwmapi's back).
using CompositionQuery = bool (*)();
void set_composition_query(CompositionQuery query);

}  // namespace kestal::win
