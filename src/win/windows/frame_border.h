#pragma once
#include <windows.h>

#include <cstdint>

#include "ground/desktop.h"

namespace kestal::win {

// The invisible part of the outer frame of a window with these styles at this DPI: as measured
// on a window of ours at that DPI (note_frame_bounds), else worked out. When the desktop window
// manager draws the frames (always on Windows 10 and 11), the resize borders left, right and
// below are invisible but for the one-pixel line a person sees, and GetWindowRect includes them;
// above, the caption starts at the visible edge. Where it does not (Wine), every border is
// visible and the result is zero.
FrameBorder invisible_frame_border(DWORD style, DWORD ex_style, std::uint32_t dpi);

// Measures the invisible border of a shown window with its frame at this DPI: the window
// manager's frame bounds (DWMWA_EXTENDED_FRAME_BOUNDS) inside GetWindowRect. Nothing is kept
// when the system gives no such bounds (Wine) or the window is maximized, minimized or
// without its frame.
void note_frame_bounds(HWND window, std::uint32_t dpi);

// Whether the desktop window manager draws the windows' frames: dwmapi's
// DwmIsCompositionEnabled, found when first needed; a test build may play a system that
// does (null puts dwmapi's back).
using CompositionQuery = bool (*)();
void set_composition_query(CompositionQuery query);

// DwmGetWindowAttribute's shape, for the frame bounds; a test build may play the window
// manager of Windows (null puts dwmapi's back, and forgets what was measured).
using WindowAttributeGetter = HRESULT (*)(HWND window, DWORD attribute, void* value, DWORD size);
void set_window_attribute_getter(WindowAttributeGetter getter);

}  // namespace kestal::win
