#include "windows/win_desktop.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/icon_width.h"
#include "sys/tray_image.h"
#include "windows/dpi_functions.h"
#include "windows/frame_border.h"
#include "windows/pixel_scale.h"
#include "windows/title_bar.h"
#include "windows/win_window.h"

namespace kestal::win {
namespace {

class WinDesktopTest : public ::testing::Test {
 protected:
  std::unique_ptr<NativeWindow> make(const WindowAttributes& attributes) {
    auto made = desktop_.create_window(attributes);
    if (const auto* error = std::get_if<WindowError>(&made)) {
      ADD_FAILURE() << error->message;
      return nullptr;
    }
    auto window = std::move(std::get<std::unique_ptr<NativeWindow>>(made));
    pump();
    return window;
  }

  static WindowAttributes attributes_at(int x, int y, bool maximized = false) {
    WindowAttributes attributes;
    attributes.title = "Kestal — test";
    attributes.inner_width = 640;
    attributes.inner_height = 500;
    attributes.min_inner_width = 400;
    attributes.min_inner_height = 480;
    attributes.outer_x = x;
    attributes.outer_y = y;
    attributes.maximized = maximized;
    return attributes;
  }

  static void pump() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  // The window events queued so far, oldest first.
  std::vector<WindowEvent> taken() {
    std::vector<WindowEvent> events;
    while (auto input = queue_->take()) {
      if (const auto* event = std::get_if<WindowEvent>(&*input)) events.push_back(*event);
    }
    return events;
  }

  static bool has(const std::vector<WindowEvent>& events, WindowId window, WindowEvent::Kind kind) {
    return std::any_of(events.begin(), events.end(),
                       [&](const WindowEvent& e) { return e.window == window && e.kind == kind; });
  }

  static HWND hwnd_of(const NativeWindow& window) { return reinterpret_cast<HWND>(window.id()); }

  static std::array<LONG, 4> outer_rect(HWND hwnd) {
    RECT rect{};
    ::GetWindowRect(hwnd, &rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
  }

  std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>([] {});
  WinDesktop desktop_{queue_};
};

// Left, top, right, bottom: comparable and printable.
using Corners = std::array<LONG, 4>;

Corners corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

RECT monitor_of(HWND hwnd) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcMonitor;
}

// What Windows sends on a scale change, a dock or a move to a monitor of another scale; Wine
// never does.
void send_dpi_changed(HWND hwnd, UINT dpi, RECT suggested) {
  ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// A rectangle grown from its top-left corner by a scale, as WM_DPICHANGED suggests one.
RECT scaled(const RECT& r, double scale) {
  return RECT{r.left, r.top, r.left + static_cast<LONG>((r.right - r.left) * scale),
              r.top + static_cast<LONG>((r.bottom - r.top) * scale)};
}

using test::icon_width;

int window_icon_width(HWND hwnd, WPARAM which) {
  return icon_width(reinterpret_cast<HICON>(::SendMessageW(hwnd, WM_GETICON, which, 0)));
}

TEST_F(WinDesktopTest, NewWindowHasTheAskedSizePlaceTitleAndState) {
  for (const bool maximized : {false, true}) {
    SCOPED_TRACE(maximized ? "maximized" : "normal");
    const WindowAttributes attributes = attributes_at(120, 90, maximized);
    const auto window = make(attributes);
    ASSERT_TRUE(window);
    const HWND hwnd = hwnd_of(*window);
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    wchar_t title[64] = {};
    ::GetWindowTextW(hwnd, title, 64);
    EXPECT_EQ(std::wstring(title), L"Kestal \u2014 test");

    const WindowGeometry geometry = window->geometry();
    const std::uint32_t dpi = window_dpi(hwnd);
    EXPECT_DOUBLE_EQ(geometry.scale_factor, dpi / 96.0);
    EXPECT_EQ(geometry.maximized, maximized);
    EXPECT_FALSE(geometry.minimized);
    EXPECT_FALSE(geometry.full_screen);
    // The asked size and position are the restored place, also of a maximized window.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(::GetWindowPlacement(hwnd, &placement));
    EXPECT_EQ(placement.rcNormalPosition.left, 120);
    EXPECT_EQ(placement.rcNormalPosition.top, 90);
    if (!maximized) {
      EXPECT_EQ(geometry.outer_x, 120);
      EXPECT_EQ(geometry.outer_y, 90);
      EXPECT_EQ(geometry.inner_width, static_cast<std::uint32_t>(physical_size(640, dpi)));
      EXPECT_EQ(geometry.inner_height, static_cast<std::uint32_t>(physical_size(500, dpi)));
    }
  }
}

TEST_F(WinDesktopTest, WindowWithoutAPlaceIsPlacedByTheSystem) {
  WindowAttributes attributes = attributes_at(0, 0);
  attributes.outer_x.reset();
  attributes.outer_y.reset();
  const auto window = make(attributes);
  ASSERT_TRUE(window);
  const WindowGeometry geometry = window->geometry();
  const std::uint32_t dpi = window_dpi(hwnd_of(*window));
  EXPECT_EQ(geometry.inner_width, static_cast<std::uint32_t>(physical_size(640, dpi)));
  EXPECT_EQ(geometry.inner_height, static_cast<std::uint32_t>(physical_size(500, dpi)));
  EXPECT_FALSE(geometry.maximized);
}

TEST_F(WinDesktopTest, MinimumInnerSizeHoldsWhenMadeSmaller) {
  const auto window = make(attributes_at(100, 100));
  ASSERT_TRUE(window);
  const HWND hwnd = hwnd_of(*window);
  ::SetWindowPos(hwnd, nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const WindowGeometry geometry = window->geometry();
  const std::uint32_t dpi = window_dpi(hwnd);
  EXPECT_EQ(geometry.inner_width, static_cast<std::uint32_t>(physical_size(400, dpi)));
  EXPECT_EQ(geometry.inner_height, static_cast<std::uint32_t>(physical_size(480, dpi)));
}

TEST_F(WinDesktopTest, MovesResizesAndFocusReachTheQueueButCreationMovesNothing) {
  const auto window = make(attributes_at(100, 100));
  ASSERT_TRUE(window);
  const WindowId id = window->id();
  const auto at_creation = taken();
  EXPECT_FALSE(has(at_creation, id, WindowEvent::Kind::Moved));
  EXPECT_FALSE(has(at_creation, id, WindowEvent::Kind::Resized));

  ::SetWindowPos(hwnd_of(*window), nullptr, 150, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  auto events = taken();
  EXPECT_TRUE(has(events, id, WindowEvent::Kind::Moved));
  EXPECT_FALSE(has(events, id, WindowEvent::Kind::Resized));

  ::SetWindowPos(hwnd_of(*window), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  events = taken();
  EXPECT_TRUE(has(events, id, WindowEvent::Kind::Resized));

  // Another window of ours taking the foreground takes the focus from the first.
  const auto other = make(attributes_at(300, 200));
  ASSERT_TRUE(other);
  other->show_and_raise();
  pump();
  window->show_and_raise();
  pump();
  events = taken();
  const auto focused = [&](WindowId w, bool on) {
    return std::any_of(events.begin(), events.end(), [&](const WindowEvent& e) {
      return e.window == w && e.kind == WindowEvent::Kind::Focused && e.focused == on;
    });
  };
  EXPECT_TRUE(focused(other->id(), false));
  EXPECT_TRUE(focused(id, true));
  EXPECT_TRUE(window->has_focus());
  EXPECT_FALSE(other->has_focus());
}

TEST_F(WinDesktopTest, CloseIsOnlyRequested) {
  const auto window = make(attributes_at(100, 100));
  ASSERT_TRUE(window);
  taken();
  ::SendMessageW(hwnd_of(*window), WM_CLOSE, 0, 0);
  pump();
  EXPECT_TRUE(has(taken(), window->id(), WindowEvent::Kind::CloseRequested));
  EXPECT_TRUE(::IsWindow(hwnd_of(*window)));
  EXPECT_TRUE(::IsWindowVisible(hwnd_of(*window)));
}

TEST_F(WinDesktopTest, DroppingTheObjectDestroysTheWindow) {
  auto window = make(attributes_at(100, 100));
  ASSERT_TRUE(window);
  const HWND hwnd = hwnd_of(*window);
  window.reset();
  EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(WinDesktopTest, FullScreenCoversTheMonitorAndReturnsToTheExactPlace) {
  for (const bool maximized : {false, true}) {
    SCOPED_TRACE(maximized ? "maximized" : "normal");
    const auto window = make(attributes_at(140, 110));
    ASSERT_TRUE(window);
    const HWND hwnd = hwnd_of(*window);
    // Wine without a window manager lays out a maximized window only once it is visible.
    if (maximized) ::ShowWindow(hwnd, SW_MAXIMIZE);
    pump();
    ASSERT_EQ(::IsZoomed(hwnd) != FALSE, maximized);
    const auto before = outer_rect(hwnd);
    const LONG_PTR style_before = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor));

    window->set_full_screen(true);
    pump();
    EXPECT_EQ(outer_rect(hwnd), corners(monitor.rcMonitor));
    EXPECT_EQ(::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_TRUE(window->geometry().full_screen);
    RECT inner{};
    ::GetClientRect(hwnd, &inner);
    EXPECT_EQ(inner.right, monitor.rcMonitor.right - monitor.rcMonitor.left) << "no frame is left";

    window->set_full_screen(true);  // the state it is in already
    pump();
    EXPECT_EQ(outer_rect(hwnd), corners(monitor.rcMonitor));

    window->set_full_screen(false);
    pump();
    EXPECT_EQ(outer_rect(hwnd), before);
    EXPECT_EQ(::IsZoomed(hwnd) != FALSE, maximized);
    EXPECT_EQ(::GetWindowLongPtrW(hwnd, GWL_STYLE), style_before);
    EXPECT_FALSE(window->geometry().full_screen);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(::GetWindowPlacement(hwnd, &placement));
    EXPECT_EQ(placement.rcNormalPosition.left, 140);
    EXPECT_EQ(placement.rcNormalPosition.top, 110);

    window->set_full_screen(false);  // already off
    pump();
    EXPECT_EQ(outer_rect(hwnd), before);
  }
}

// A scale change (Settings, a dock, an RDP reconnect) or a move to a monitor of another scale
// suggests a rectangle at the new scale; a resolution change or an unplugged monitor leaves the
// window where it was. Full screen stays exactly its monitor through both.
TEST_F(WinDesktopTest, FullScreenStaysOnItsMonitorThroughScaleAndDisplayChanges) {
  const auto window = make(attributes_at(140, 110));
  ASSERT_TRUE(window);
  const HWND hwnd = hwnd_of(*window);
  const auto before = outer_rect(hwnd);
  const RECT monitor = monitor_of(hwnd);
  window->set_full_screen(true);
  pump();
  ASSERT_EQ(outer_rect(hwnd), corners(monitor));

  for (const double scale : {1.5, 0.75, 2.0}) {
    SCOPED_TRACE(scale);
    send_dpi_changed(hwnd, static_cast<UINT>(96 * scale), scaled(monitor, scale));
    pump();
    EXPECT_EQ(outer_rect(hwnd), corners(monitor));
    EXPECT_TRUE(window->geometry().full_screen);
  }

  // What a resolution change leaves behind: the window at its old size, no longer the monitor's.
  ::SetWindowPos(hwnd, nullptr, monitor.left + 40, monitor.top + 30, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE);
  pump();
  ASSERT_NE(outer_rect(hwnd), corners(monitor));
  ::SendMessageW(hwnd, WM_DISPLAYCHANGE, 24, MAKELPARAM(monitor.right - monitor.left, monitor.bottom - monitor.top));
  pump();
  EXPECT_EQ(outer_rect(hwnd), corners(monitor));

  send_dpi_changed(hwnd, 96, monitor);
  window->set_full_screen(false);
  pump();
  EXPECT_EQ(outer_rect(hwnd), before) << "back where it was, on a monitor that is still there";
}

TEST_F(WinDesktopTest, ANormalWindowTakesTheSuggestedRectangleOnAScaleChange) {
  const auto window = make(attributes_at(140, 110));
  ASSERT_TRUE(window);
  const HWND hwnd = hwnd_of(*window);
  RECT outer{};
  ::GetWindowRect(hwnd, &outer);
  for (const double scale : {1.5, 1.25}) {
    SCOPED_TRACE(scale);
    RECT suggested = scaled(outer, scale);
    ::OffsetRect(&suggested, 20, 10);
    send_dpi_changed(hwnd, static_cast<UINT>(96 * scale), suggested);
    pump();
    EXPECT_EQ(outer_rect(hwnd), corners(suggested));
  }
}

// A window whose place before full screen lies on no monitor now, as when its monitor was
// unplugged meanwhile, comes back on the monitor it covered, at its size.
TEST_F(WinDesktopTest, LeavingFullScreenComesBackOnAMonitorThatIsThere) {
  const auto window = make(attributes_at(140, 110));
  ASSERT_TRUE(window);
  const HWND hwnd = hwnd_of(*window);
  const RECT monitor = monitor_of(hwnd);
  ::SetWindowPos(hwnd, nullptr, monitor.right + 3000, monitor.bottom + 2000, 700, 520,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  pump();
  ASSERT_EQ(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL), nullptr) << "the window is on no monitor";
  window->set_full_screen(true);
  pump();
  ASSERT_EQ(outer_rect(hwnd), corners(monitor));
  window->set_full_screen(false);
  pump();
  const auto back = outer_rect(hwnd);
  EXPECT_EQ(back[2] - back[0], 700);
  EXPECT_EQ(back[3] - back[1], 520);
  EXPECT_EQ(back[0] - monitor.left, monitor.right - back[2]) << "centred across";
  EXPECT_EQ(back[1] - monitor.top, monitor.bottom - back[3]) << "centred down";
}

// Wine draws no invisible borders; Windows 10 and 11, whose window manager draws the frames,
// leave all of the resize border invisible but its one visible line, except above.
TEST_F(WinDesktopTest, MonitorsCarryTheInvisibleBorderOfOurWindows) {
  for (const bool composition : {false, true}) {
    SCOPED_TRACE(composition ? "frames drawn by the window manager" : "frames drawn as they are");
    set_composition_query(composition ? +[] { return true; } : +[] { return false; });
    const auto monitors = desktop_.monitors();
    set_composition_query(nullptr);
    ASSERT_FALSE(monitors.empty());
    const HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const std::uint32_t dpi = monitor_dpi(primary) == 0 ? 96 : monitor_dpi(primary);
    RECT frame{0, 0, 0, 0};
    ASSERT_TRUE(outer_rect_for_dpi(frame, window_style, window_ex_style, dpi));
    const FrameBorder expected =
        composition ? FrameBorder{-frame.left - 1, 0, frame.right - 1, frame.bottom - 1} : FrameBorder{};
    const auto on_primary = std::find_if(monitors.begin(), monitors.end(),
                                         [](const MonitorRect& m) { return m.x == 0 && m.y == 0; });
    ASSERT_NE(on_primary, monitors.end());
    EXPECT_EQ(on_primary->invisible_border, expected);
    if (composition) {
      EXPECT_GT(on_primary->invisible_border.left, 0);
    }
  }
}

// Windows' window manager, as far as the frame bounds go: the visible frame inside the window's
// rectangle by 7 pixels left, right and below.
HRESULT frame_bounds_of_windows(HWND window, DWORD attribute, void* value, DWORD size) {
  if (attribute != 9 || size != sizeof(RECT)) return E_INVALIDARG;  // DWMWA_EXTENDED_FRAME_BOUNDS
  RECT outer{};
  ::GetWindowRect(window, &outer);
  *static_cast<RECT*>(value) = RECT{outer.left + 7, outer.top, outer.right - 7, outer.bottom - 7};
  return S_OK;
}

// Once a window of ours has shown, the border measured on it is the one its monitors' scale has.
TEST_F(WinDesktopTest, TheInvisibleBorderMeasuredOnAShownWindowIsTheOneMonitorsCarry) {
  set_window_attribute_getter(&frame_bounds_of_windows);
  const auto window = make(attributes_at(140, 110));
  ASSERT_TRUE(window);
  const std::uint32_t dpi = window_dpi(hwnd_of(*window));
  const auto monitors = desktop_.monitors();
  const auto at_dpi = std::count_if(monitors.begin(), monitors.end(), [&](const MonitorRect& m) {
    const HMONITOR monitor = ::MonitorFromPoint(POINT{m.x, m.y}, MONITOR_DEFAULTTONEAREST);
    return (monitor_dpi(monitor) == 0 ? 96 : monitor_dpi(monitor)) == dpi;
  });
  ASSERT_GT(at_dpi, 0);
  const auto measured = std::count_if(monitors.begin(), monitors.end(), [](const MonitorRect& m) {
    return m.invisible_border == FrameBorder{7, 0, 7, 7};
  });
  EXPECT_EQ(measured, at_dpi);
  set_window_attribute_getter(nullptr);
  const auto unmeasured = desktop_.monitors();
  EXPECT_TRUE(std::all_of(unmeasured.begin(), unmeasured.end(),
                          [](const MonitorRect& m) { return m.invisible_border == FrameBorder{}; }))
      << "Wine draws no invisible borders";
}

// Icons are drawn for the window's scale, not the one at sign-in, and again when it changes.
TEST_F(WinDesktopTest, WindowIconsFollowTheWindowsScale) {
  set_window_icon_source(&program_image);  // this test program has no icon group: drawn ones
  const auto window = make(attributes_at(140, 110));
  ASSERT_TRUE(window);
  const HWND hwnd = hwnd_of(*window);
  const std::uint32_t dpi = window_dpi(hwnd);
  EXPECT_EQ(window_icon_width(hwnd, ICON_SMALL), icon_size_for_dpi(SM_CXSMICON, 16, dpi));
  EXPECT_EQ(window_icon_width(hwnd, ICON_BIG), icon_size_for_dpi(SM_CXICON, 32, dpi));
  RECT outer{};
  ::GetWindowRect(hwnd, &outer);
  for (const UINT changed : {192u, 144u, 96u}) {
    SCOPED_TRACE(changed);
    send_dpi_changed(hwnd, changed, scaled(outer, changed / 96.0));
    pump();
    EXPECT_EQ(window_icon_width(hwnd, ICON_SMALL), static_cast<int>(16 * changed / 96));
    EXPECT_EQ(window_icon_width(hwnd, ICON_BIG), static_cast<int>(32 * changed / 96));
  }
  set_window_icon_source(nullptr);
}

// The title bar attribute calls a window made them with, as a system that knows only some of
// the attributes answers them.
struct AttributeCall {
  HWND window;
  DWORD attribute;
  BOOL value;
  bool window_visible;
  bool operator==(const AttributeCall&) const = default;
};
std::vector<AttributeCall> attribute_calls;
std::vector<DWORD> attributes_known;

HRESULT record_attribute(HWND window, DWORD attribute, const void* value, DWORD size) {
  const BOOL asked = size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1;
  attribute_calls.push_back({window, attribute, asked, ::IsWindowVisible(window) != FALSE});
  return std::find(attributes_known.begin(), attributes_known.end(), attribute) != attributes_known.end()
             ? S_OK
             : E_INVALIDARG;
}

TEST_F(WinDesktopTest, ADarkGroundAsksForADarkTitleBarBeforeTheWindowShows) {
  constexpr Rgba dark{11, 18, 32, 255};
  constexpr Rgba light{255, 255, 255, 255};
  const struct {
    const char* name;
    Rgba ground;
    std::vector<DWORD> known;
    std::vector<DWORD> asked;
  } cases[] = {
      {"Windows 11 or 10 from 20H1", dark, {20, 19}, {20}},
      {"an earlier Windows 10", dark, {19}, {20, 19}},
      {"no dark title bars", dark, {}, {20, 19}},
      {"light ground", light, {20, 19}, {}},
  };
  set_window_attribute_setter(&record_attribute);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    attribute_calls.clear();
    attributes_known = c.known;
    WindowAttributes attributes = attributes_at(100, 100);
    attributes.background = c.ground;
    const auto window = make(attributes);
    ASSERT_TRUE(window) << "a refused title bar is no error";
    const HWND hwnd = hwnd_of(*window);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    std::vector<AttributeCall> expected;
    for (const DWORD attribute : c.asked) expected.push_back({hwnd, attribute, TRUE, false});
    EXPECT_EQ(attribute_calls, expected);
  }
  set_window_attribute_setter(nullptr);
}

TEST_F(WinDesktopTest, MonitorsHoldThePrimaryOne) {
  const auto monitors = desktop_.monitors();
  ASSERT_FALSE(monitors.empty());
  const MonitorRect primary_rect{0, 0, static_cast<std::uint32_t>(::GetSystemMetrics(SM_CXSCREEN)),
                                 static_cast<std::uint32_t>(::GetSystemMetrics(SM_CYSCREEN))};
  EXPECT_NE(std::find_if(monitors.begin(), monitors.end(),
                         [&](const MonitorRect& m) {
                           return m.x == primary_rect.x && m.y == primary_rect.y && m.width == primary_rect.width &&
                                  m.height == primary_rect.height;
                         }),
            monitors.end());

  const PrimaryMonitor primary = desktop_.primary_monitor();
  EXPECT_EQ(primary.width, primary_rect.width);
  EXPECT_EQ(primary.height, primary_rect.height);
  const std::uint32_t dpi = monitor_dpi(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  EXPECT_DOUBLE_EQ(primary.scale, dpi == 0 ? 1.0 : dpi / 96.0);
  EXPECT_GT(primary.scale, 0);
}

}  // namespace
}  // namespace kestal::win
