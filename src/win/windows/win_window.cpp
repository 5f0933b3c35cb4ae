#include "windows/win_window.h"

#include <exception>
#include <optional>
#include <utility>

#include "app/callback_errors.h"
#include "look/theme.h"
#include "sys/system_error_text.h"
#include "sys/wide_text.h"
#include "windows/dpi_functions.h"
#include "windows/frame_border.h"
#include "windows/full_screen_return.h"
#include "windows/monitor_list.h"
#include "windows/pixel_scale.h"
#include "windows/title_bar.h"

namespace kestal::win {
namespace {

constexpr wchar_t class_name[] = L"Kestal.Window";

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Zero once the class is registered, else the system's error code.
DWORD register_window_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // Each window paints its own ground (WM_ERASEBKGND); the system's would be white.
  window_class.hbrBackground = nullptr;
  window_class.lpszClassName = class_name;
  if (::RegisterClassExW(&window_class)) return 0;
  const DWORD error = ::GetLastError();
  // A class that is already registered under this name counts as success.
  return error == ERROR_CLASS_ALREADY_EXISTS ? 0 : error;
}

// The outer size of a window whose client area is this many logical pixels at this DPI.
SIZE outer_size(double inner_width, double inner_height, std::uint32_t dpi, DWORD style) {
  // The rectangle starts at the origin and grows outwards, so left and top can turn negative. If
  // it grows to (-8, -31, 808, 608), the outer size is 816 by 639. The style is a parameter
  // because a full-screen window has lost its frame.
  RECT rect{0, 0, physical_size(inner_width, dpi), physical_size(inner_height, dpi)};
  outer_rect_for_dpi(rect, style, window_ex_style, dpi == 0 ? 96 : dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

UniqueIcon resource_icon(int n) {
  return UniqueIcon(static_cast<HICON>(
      ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, n, n, LR_DEFAULTCOLOR)));
}

WindowIconSource icon_source = &resource_icon;

// The window's icons drawn for this DPI, so that they are sharp on a monitor of any scale.
void set_icons(HWND hwnd, WinWindow::State& state, std::uint32_t dpi) {
  UniqueIcon small = icon_source(icon_size_for_dpi(SM_CXSMICON, 16, dpi));
  UniqueIcon big = icon_source(icon_size_for_dpi(SM_CXICON, 32, dpi));
  // The old icons are destroyed only once the window holds the new ones.
  if (small) {
    ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    state.small_icon = std::move(small);
  }
  if (big) {
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    state.big_icon = std::move(big);
  }
}

// Borderless over the whole monitor.
void cover(HWND hwnd, HMONITOR monitor, UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !::GetMonitorInfoW(monitor, &info)) return;
  const RECT& area = info.rcMonitor;
  ::SetWindowPos(hwnd, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top, flags);
}

OuterRect outer_of(const RECT& rect) { return OuterRect{rect.left, rect.top, rect.right, rect.bottom}; }

// The event carries the window handle as its id, the same value id() returns.
void post(HWND hwnd, WinWindow::State& state, WindowEvent::Kind kind, bool focused = false) {
  state.queue->post(WindowEvent{reinterpret_cast<WindowId>(hwnd), kind, focused});
}

// The messages the window answers itself; nullopt hands the message to the system.
std::optional<LRESULT> handle(HWND hwnd, WinWindow::State& state, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOVE:
      if (state.report_places) post(hwnd, state, WindowEvent::Kind::Moved);
      return 0;
    case WM_SIZE:
      if (state.report_places) post(hwnd, state, WindowEvent::Kind::Resized);
      return 0;
    case WM_ERASEBKGND: {
      if (!state.ground) return std::nullopt;  // GDI is out of brushes: left unpainted, never worse
      RECT client{};
      ::GetClientRect(hwnd, &client);
      ::FillRect(reinterpret_cast<HDC>(wparam), &client, static_cast<HBRUSH>(state.ground.get()));
      return 1;
    }
    case WM_CLOSE:
      // Only the core ends a window, by dropping its record.
      post(hwnd, state, WindowEvent::Kind::CloseRequested);
      return 0;
    case WM_ACTIVATE:
      post(hwnd, state, WindowEvent::Kind::Focused, LOWORD(wparam) != WA_INACTIVE);
      return std::nullopt;
    case WM_GETMINMAXINFO: {
      // Full screen takes the monitor as it is, however small.
      if (state.full_screen) return std::nullopt;
      const auto style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE));
      const SIZE least = outer_size(state.min_inner_width, state.min_inner_height, window_dpi(hwnd), style);
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize.x = least.cx;
      info->ptMinTrackSize.y = least.cy;
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      if (state.full_screen) {
        // The suggested rectangle scales the window, which would overflow its monitor or leave a
        // strip of desktop; full screen stays the whole monitor the suggestion lies on.
        const POINT middle{suggested->left + (suggested->right - suggested->left) / 2,
                           suggested->top + (suggested->bottom - suggested->top) / 2};
        cover(hwnd, ::MonitorFromPoint(middle, MONITOR_DEFAULTTONEAREST));
      } else {
        // The suggested rectangle keeps the window's logical size on the new monitor.
        ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        note_frame_bounds(hwnd, LOWORD(wparam));
      }
      set_icons(hwnd, state, LOWORD(wparam));
      return 0;
    }
    case WM_DISPLAYCHANGE:
      // A monitor changed its resolution, went or came: full screen covers the window's monitor
      // again, or the nearest one when its own is gone.
      if (state.full_screen) cover(hwnd, ::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    // WM_NCCREATE brings the State pointer given to CreateWindowExW. A message that comes earlier,
    // as WM_GETMINMAXINFO does, finds no state and gets the default handling.
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* state = reinterpret_cast<WinWindow::State*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
      if (const auto answer = handle(hwnd, *state, message, wparam, lparam)) return *answer;
    }
    // This is the window's last message; clearing the pointer makes sure nothing can reach the
    // State through it afterwards.
    if (message == WM_NCDESTROY) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  } catch (...) {
    // Exceptions must not cross into the system's message dispatch, so the error is kept aside and
    // the message counts as answered with 0.
    keep_callback_error(std::current_exception());
    return 0;
  }
}

WindowError creation_failed(DWORD error) { return WindowError{"Couldn't create a window: " + system_error_text(error)}; }

}  // namespace

void set_window_icon_source(WindowIconSource source) { icon_source = source ? source : &resource_icon; }

WinWindow::WinWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

WinWindow::~WinWindow() = default;

std::variant<std::unique_ptr<WinWindow>, WindowError> WinWindow::create(const WindowAttributes& attributes,
                                                                        std::shared_ptr<EventQueue> queue) {
  static const DWORD registration = register_window_class();
  if (registration != 0) return creation_failed(registration);

  auto state = std::make_unique<State>();
  state->queue = std::move(queue);
  state->min_inner_width = attributes.min_inner_width;
  state->min_inner_height = attributes.min_inner_height;
  const Rgba ground = attributes.background;
  state->ground.reset(::CreateSolidBrush(RGB(ground.r, ground.g, ground.b)));
  std::unique_ptr<WinWindow> made(new WinWindow(std::move(state)));

  // Without a position the system places the window, which it does on the primary monitor.
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (attributes.outer_x && attributes.outer_y) {
    x = *attributes.outer_x;
    y = *attributes.outer_y;
    monitor = ::MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
  }
  const std::uint32_t expected_dpi = monitor_dpi(monitor);
  const SIZE outer = outer_size(attributes.inner_width, attributes.inner_height, expected_dpi, window_style);
  HWND hwnd = ::CreateWindowExW(window_ex_style, class_name, to_wide(attributes.title).c_str(), window_style, x, y,
                                outer.cx, outer.cy, nullptr, nullptr, ::GetModuleHandleW(nullptr), made->state_.get());
  if (!hwnd) return creation_failed(::GetLastError());
  made->window_.reset(hwnd);

  // The system may have put the window on a monitor of another scale than expected.
  const std::uint32_t dpi = window_dpi(hwnd);
  if (dpi != (expected_dpi == 0 ? 96 : expected_dpi)) {
    const SIZE corrected = outer_size(attributes.inner_width, attributes.inner_height, dpi, window_style);
    ::SetWindowPos(hwnd, nullptr, 0, 0, corrected.cx, corrected.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The caption matches the ground from the first frame; a later theme change leaves it, as it
  // leaves the ground.
  if (dark_title_bar_over(ground)) ask_for_dark_title_bar(hwnd);

  set_icons(hwnd, *made->state_, dpi);

  ::ShowWindow(hwnd, attributes.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  note_frame_bounds(hwnd, dpi);
  made->state_->report_places = true;
  return made;
}

WindowId WinWindow::id() const { return reinterpret_cast<WindowId>(window_.get()); }

void WinWindow::set_title(std::string_view title) { ::SetWindowTextW(window_.get(), to_wide(title).c_str()); }

void WinWindow::show_and_raise() {
  HWND hwnd = window_.get();
  // A minimized window still counts as visible, so this test must come before the visibility test.
  if (::IsIconic(hwnd)) {
    ::ShowWindow(hwnd, SW_RESTORE);
  } else if (!::IsWindowVisible(hwnd)) {
    ::ShowWindow(hwnd, SW_SHOW);
  }
  if (::GetForegroundWindow() != hwnd) ::SetForegroundWindow(hwnd);
}

// Positions and sizes are physical pixels: the outer corner on the screen, the inner size of the
// client area. If a rectangle cannot be read, its fields keep their defaults. While minimized, the
// rectangles do not describe the restored window.
WindowGeometry WinWindow::geometry() const {
  HWND hwnd = window_.get();
  WindowGeometry geometry;
  geometry.full_screen = state_->full_screen;
  geometry.minimized = ::IsIconic(hwnd) != FALSE;
  geometry.maximized = ::IsZoomed(hwnd) != FALSE;
  RECT outer{};
  if (::GetWindowRect(hwnd, &outer)) {
    geometry.outer_x = outer.left;
    geometry.outer_y = outer.top;
  }
  RECT inner{};
  if (::GetClientRect(hwnd, &inner)) {
    geometry.inner_width = static_cast<std::uint32_t>(inner.right - inner.left);
    geometry.inner_height = static_cast<std::uint32_t>(inner.bottom - inner.top);
  }
  geometry.scale_factor = scale_of_dpi(window_dpi(hwnd));
  return geometry;
}

bool WinWindow::has_focus() const { return ::GetForegroundWindow() == window_.get(); }

void WinWindow::set_full_screen(bool on) {
  if (on == state_->full_screen) return;
  HWND hwnd = window_.get();
  if (on) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!::GetWindowPlacement(hwnd, &placement)) return;
    // A minimized window comes back as it would from the taskbar, then goes full screen.
    if (::IsIconic(hwnd)) {
      placement.showCmd = (placement.flags & WPF_RESTORETOMAXIMIZED) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
      ::ShowWindow(hwnd, SW_RESTORE);
    }
    const HMONITOR monitor = ::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) return;
    state_->before_full_screen = placement;
    state_->style_before_full_screen = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    state_->full_screen = true;
    // A maximized window would keep the system's maximized frame rules; the placement brings it back.
    if (::IsZoomed(hwnd)) ::ShowWindow(hwnd, SW_RESTORE);
    ::GetWindowRect(hwnd, &state_->rect_before_full_screen);
    ::SetWindowLongPtrW(hwnd, GWL_STYLE, ::GetWindowLongPtrW(hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    cover(hwnd, monitor, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    // Where it goes back to is decided while the monitor it covers is known: its old place may
    // be on a monitor that went meanwhile.
    const OuterRect before = outer_of(state_->rect_before_full_screen);
    std::optional<OuterRect> back;
    if (const auto now = monitor_rect(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST))) {
      back = full_screen_return(before, *now, list_monitors());
    }
    state_->full_screen = false;
    const LONG_PTR frame = state_->style_before_full_screen & static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW);
    ::SetWindowLongPtrW(hwnd, GWL_STYLE, ::GetWindowLongPtrW(hwnd, GWL_STYLE) | frame);
    // The restored place first, then maximized over it, the way the window was first shown.
    WINDOWPLACEMENT placement = state_->before_full_screen;
    const bool maximized = placement.showCmd == SW_SHOWMAXIMIZED;
    placement.showCmd = SW_SHOWNORMAL;
    ::SetWindowPlacement(hwnd, &placement);
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    if (back && *back != before) {
      ::SetWindowPos(hwnd, nullptr, back->left, back->top, back->right - back->left, back->bottom - back->top,
                     SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
    }
    if (maximized) ::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  }
}

}  // namespace kestal::win
