#include "windows/frame_border.h"

#include <algorithm>
#include <vector>

#include "sys/module_function.h"
#include "windows/dpi_functions.h"

namespace kestal::win {
namespace {

using DwmIsCompositionEnabledFn = HRESULT(WINAPI*)(BOOL*);
using DwmGetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);
constexpr DWORD extended_frame_bounds = 9;  // DWMWA_EXTENDED_FRAME_BOUNDS

// Loaded once and kept for the whole run, as an import would be; only asked once a window is to
// be placed or shown, so a start with the tray alone never loads dwmapi.
HMODULE dwmapi() {
  static const HMODULE module = ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module;
}

bool dwm_composition() {
  static const auto enabled = module_function<DwmIsCompositionEnabledFn>(dwmapi(), "DwmIsCompositionEnabled");
  BOOL on = FALSE;
  return enabled && SUCCEEDED(enabled(&on)) && on;
}

HRESULT dwm_get_window_attribute(HWND window, DWORD attribute, void* value, DWORD size) {
  static const auto get = module_function<DwmGetWindowAttributeFn>(dwmapi(), "DwmGetWindowAttribute");
  return get ? get(window, attribute, value, size) : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

CompositionQuery composition = &dwm_composition;
WindowAttributeGetter attribute_getter = &dwm_get_window_attribute;

struct Measured {
  std::uint32_t dpi;
  FrameBorder border;
};
// Only the loop thread makes, shows and places windows; a few DPIs at most.
std::vector<Measured> measured;

}  // namespace

void set_composition_query(CompositionQuery query) { composition = query ? query : &dwm_composition; }

void set_window_attribute_getter(WindowAttributeGetter getter) {
  attribute_getter = getter ? getter : &dwm_get_window_attribute;
  measured.clear();
}

void note_frame_bounds(HWND window, std::uint32_t dpi) {
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  if (dpi == 0 || !(style & WS_THICKFRAME) || !::IsWindowVisible(window) || ::IsIconic(window) || ::IsZoomed(window))
    return;
  RECT outer{};
  RECT seen{};
  if (!::GetWindowRect(window, &outer)) return;
  if (FAILED(attribute_getter(window, extended_frame_bounds, &seen, sizeof seen))) return;
  const FrameBorder border{seen.left - outer.left, seen.top - outer.top, outer.right - seen.right,
                           outer.bottom - seen.bottom};
  // Bounds outside the window's own rectangle are no border of it.
  if (border.left < 0 || border.top < 0 || border.right < 0 || border.bottom < 0) return;
  const auto known = std::ranges::find(measured, dpi, &Measured::dpi);
  if (known != measured.end()) {
    known->border = border;
  } else {
    measured.push_back({dpi, border});
  }
}

FrameBorder invisible_frame_border(DWORD style, DWORD ex_style, std::uint32_t dpi) {
  if (!(style & WS_THICKFRAME)) return {};
  if (dpi == 0) dpi = 96;
  if (const auto known = std::ranges::find(measured, dpi, &Measured::dpi); known != measured.end()) return known->border;
  // Wine composes nothing and draws every frame whole; Windows 10 and 11 always compose, so
  // this asks them nothing that changes the answer.
  if (!composition()) return {};
  RECT frame{0, 0, 0, 0};
  if (!outer_rect_for_dpi(frame, style, ex_style, dpi)) return {};
  const std::int32_t line_x = std::max(system_metric_for_dpi(SM_CXBORDER, dpi), 0);
  const std::int32_t line_y = std::max(system_metric_for_dpi(SM_CYBORDER, dpi), 0);
  FrameBorder border;
  border.left = std::max<std::int32_t>(-frame.left - line_x, 0);
  border.right = std::max<std::int32_t>(frame.right - line_x, 0);
  border.bottom = std::max<std::int32_t>(frame.bottom - line_y, 0);
  return border;
}

}  // namespace kestal::win
