#include "windows/frame_border.h"

#include <algorithm>

#include "sys/module_function.h"
#include "windows/dpi_functions.h"

namespace kestal::win {
namespace {

using DwmIsCompositionEnabledFn = HRESULT(WINAPI*)(BOOL*);

bool dwm_composition() {
  // Loaded once and kept for the whole run, as an import would be; only asked once a window
  // is to be placed, so a start with the tray alone never loads dwmapi.
  static const auto enabled = module_function<DwmIsCompositionEnabledFn>(
      ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "DwmIsCompositionEnabled");
  BOOL on = FALSE;
  return enabled && SUCCEEDED(enabled(&on)) && on;
}

CompositionQuery composition = &dwm_composition;

}  // namespace

void set_composition_query(CompositionQuery query) { composition = query ? query : &dwm_composition; }

FrameBorder invisible_frame_border(DWORD style, DWORD ex_style, std::uint32_t dpi) {
  if (!(style & WS_THICKFRAME) || !composition()) return {};
  if (dpi == 0) dpi = 96;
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
