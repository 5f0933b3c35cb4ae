#include "tray/notify_icon.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "support/icon_width.h"
#include "support/tray_icon_probe.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;
using test::icon_exists;

NOTIFYICONDATAW data_of(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  return data;
}

// Wine's notification area shows a notice as a balloon tooltip window of its own.
HWND visible_balloon() {
  HWND found = nullptr;
  ::EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (::IsWindowVisible(window) && std::wstring_view(name) == L"tooltips_class32" &&
            (::GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON)) {
          *reinterpret_cast<HWND*>(out) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Handles the tray window's messages until the condition holds or the time is up.
template <class Condition>
bool pump_until(Condition condition, std::chrono::milliseconds patience) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::Sleep(50);
  }
  return true;
}

std::wstring item_text(HMENU menu, UINT position) {
  wchar_t text[256] = {};
  ::GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
  return text;
}

// The real notification area, with every call recorded and chosen answers turned into
// failures, as a busy or old Explorer gives them.
struct RecordingArea {
  std::vector<DWORD> calls;
  // NIM_ADD reaches Explorer, which adds the icon, but the answer says it failed.
  bool add_answers_late = false;
  bool version_refused = false;

  NotifyArea area() {
    return [this](DWORD message, NOTIFYICONDATAW* data) -> BOOL {
      calls.push_back(message);
      if (message == NIM_SETVERSION && version_refused) return FALSE;
      const BOOL done = ::Shell_NotifyIconW(message, data);
      if (message == NIM_ADD && add_answers_late) {
        ::SetLastError(ERROR_TIMEOUT);
        return FALSE;
      }
      return done;
    };
  }
  int count(DWORD message) const { return static_cast<int>(std::count(calls.begin(), calls.end(), message)); }
};

class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    queue_ = std::make_shared<EventQueue>(nullptr);
    auto made = NotifyIcon::create(queue_, recorder_.area());
    auto* icon = std::get_if<std::unique_ptr<NotifyIcon>>(&made);
    ASSERT_TRUE(icon) << std::get<std::string>(made);
    tray_ = std::move(*icon);
    if (auto error = tray_->add()) GTEST_SKIP() << "no notification area here: " << *error;
  }

  std::vector<LoopInput> taken() {
    std::vector<LoopInput> inputs;
    while (auto input = queue_->take()) inputs.push_back(std::move(*input));
    return inputs;
  }

  RecordingArea recorder_;
  std::shared_ptr<EventQueue> queue_;
  std::unique_ptr<NotifyIcon> tray_;
};

TEST_F(Tray, MenuIsBuiltInOrderWithTheFirstStates) {
  HMENU menu = tray_->menu();
  ASSERT_EQ(::GetMenuItemCount(menu), 9);
  EXPECT_EQ(item_text(menu, 0), L"Open Kestal");
  EXPECT_EQ(item_text(menu, 1), L"Link a phone\u2026");
  EXPECT_EQ(item_text(menu, 4), L"Kestal");
  EXPECT_EQ(item_text(menu, 8), L"Quit Kestal");
  EXPECT_TRUE(::GetMenuState(menu, 7, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_TRUE(::GetMenuState(menu, 3, MF_BYPOSITION) & MF_GRAYED) << "the update entry starts disabled";
  EXPECT_FALSE(::GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(Tray, ItemTextsAreShownLiterally) {
  tray_->set_item_text(TrayItem::disconnect, "Disconnect Tom & Jerry (Phone)");
  EXPECT_EQ(item_text(tray_->menu(), 5), L"Disconnect Tom && Jerry (Phone)") << "no accelerator from a name";
  tray_->set_item_enabled(TrayItem::disconnect, true);
  EXPECT_FALSE(::GetMenuState(tray_->menu(), 5, MF_BYPOSITION) & MF_GRAYED);
  tray_->set_item_enabled(TrayItem::start, false);
  EXPECT_TRUE(::GetMenuState(tray_->menu(), 6, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(Tray, ExplorerRestartsReachTheLoopAndTheIconComesBackWhetherOrNotItSurvived) {
  const HWND window = tray_->window();
  ASSERT_TRUE(icon_exists(window));
  ::SendMessageW(window, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  const auto inputs = taken();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<TaskbarCreated>(inputs[0]));

  // An icon that survived: a second NIM_ADD fails, and the icon counts as added.
  EXPECT_EQ(tray_->add(), std::nullopt);
  EXPECT_TRUE(icon_exists(window));
  // Explorer forgot every icon.
  NOTIFYICONDATAW data = data_of(window);
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(icon_exists(window));
  EXPECT_EQ(tray_->add(), std::nullopt);
  EXPECT_TRUE(icon_exists(window));
  tray_.reset();
  EXPECT_FALSE(icon_exists(window)) << "dropping the tray removes the icon at once";
}

// taskkill posts WM_CLOSE to every top-level window: the program is asked to end, and the
// icon's window stays until the loop ends the run, or nothing could reach the icon any more.
TEST_F(Tray, ACloseOfItsWindowAsksTheLoopToEndTheRunAndKeepsTheWindow) {
  const HWND window = tray_->window();
  ::SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(window));
  EXPECT_TRUE(icon_exists(window));
  const auto inputs = taken();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ProgramCloseRequested>(inputs[0]));
}

TEST_F(Tray, ANoticeShowsAndAClickOnItAsksForTheMainWindow) {
  tray_->show_notice("Kestal", "Tom & Jerry's PC is now controlling this PC");
  HWND balloon = nullptr;
  if (!pump_until([&] { return (balloon = visible_balloon()) != nullptr; }, 15s)) {
    GTEST_SKIP() << "this notification area shows no balloon windows";
  }
  RECT box{};
  ::GetWindowRect(balloon, &box);
  EXPECT_GT(box.right - box.left, 100) << "the balloon holds the text";

  // Wine's balloons do not report clicks; Windows reports one to the icon's window like this.
  ::SendMessageW(tray_->window(), NotifyIcon::callback_message, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
  std::vector<LoopInput> posted;
  while (auto input = queue_->take()) posted.push_back(std::move(*input));
  ASSERT_EQ(posted.size(), 1u);
  const auto* event = std::get_if<ApplicationEvent>(&posted[0]);
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(std::holds_alternative<event::ShowMainWindow>(*event));
}

// Explorer added the icon but answered NIM_ADD too late: the icon is the app's all the same,
// takes version 4, and goes when the tray is dropped.
TEST(TrayAdd, AnIconExplorerAddedAfterAFailedAnswerCountsAndIsRemoved) {
  RecordingArea recorder;
  recorder.add_answers_late = true;
  auto made = NotifyIcon::create(std::make_shared<EventQueue>(nullptr), recorder.area());
  auto tray = std::move(std::get<std::unique_ptr<NotifyIcon>>(made));
  const HWND window = tray->window();
  if (!::IsWindow(window)) GTEST_SKIP();
  const auto error = tray->add();
  if (error && !icon_exists(window)) GTEST_SKIP() << "no notification area here: " << *error;
  EXPECT_EQ(error, std::nullopt);
  EXPECT_TRUE(icon_exists(window));
  EXPECT_TRUE(tray->version_4());
  EXPECT_EQ(recorder.count(NIM_MODIFY), 1);
  tray.reset();
  EXPECT_FALSE(icon_exists(window)) << "the icon was left behind";
}

TEST(TrayAdd, NoNotificationAreaIsAnErrorAndNothingIsLeftBehind) {
  std::vector<DWORD> calls;
  auto made = NotifyIcon::create(std::make_shared<EventQueue>(nullptr), [&](DWORD message, NOTIFYICONDATAW*) {
    calls.push_back(message);
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  });
  auto tray = std::move(std::get<std::unique_ptr<NotifyIcon>>(made));
  EXPECT_EQ(tray->add(), std::optional<std::string>("adding the tray icon failed (error 2)"));
  tray.reset();
  EXPECT_EQ(calls, (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_DELETE}));
}

// Windows draws a notice's image larger than the icon: it is given the large image, and told so,
// or a scaled-up small one would look blurred.
TEST(TrayNotice, ShowsTheLargeImageOutsideQuietTime) {
  struct Notice {
    DWORD flags = 0;
    int image_width = 0;
    std::wstring title;
  };
  std::vector<Notice> notices;
  auto made = NotifyIcon::create(std::make_shared<EventQueue>(nullptr), [&](DWORD message, NOTIFYICONDATAW* data) {
    if (message == NIM_MODIFY && (data->uFlags & NIF_INFO)) {
      Notice notice{data->dwInfoFlags, 0, data->szInfoTitle};
      ICONINFO info{};
      if (data->hBalloonIcon && ::GetIconInfo(data->hBalloonIcon, &info)) {
        BITMAP bitmap{};
        if (::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap)) {
          notice.image_width = bitmap.bmWidth;
        }
        if (info.hbmColor) ::DeleteObject(info.hbmColor);
        if (info.hbmMask) ::DeleteObject(info.hbmMask);
      }
      notices.push_back(notice);
    }
    return TRUE;
  });
  auto tray = std::move(std::get<std::unique_ptr<NotifyIcon>>(made));
  ASSERT_EQ(tray->add(), std::nullopt);
  tray->show_notice("Kestal", "Ann's phone is now controlling this PC");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, L"Kestal");
  EXPECT_EQ(notices[0].flags, static_cast<DWORD>(NIIF_USER | NIIF_LARGE_ICON | NIIF_RESPECT_QUIET_TIME));
  const int large = ::GetSystemMetrics(SM_CXICON) < 1 ? 32 : ::GetSystemMetrics(SM_CXICON);
  EXPECT_EQ(notices[0].image_width, large);
}

using test::icon_width;

// GetSystemMetrics answers for the scale at sign-in; after a scale change without signing out
// the icon and the notice's image are drawn again for the new one, which WM_DPICHANGED names
// (Wine never sends it, the test does).
TEST(TrayIconScale, TheImagesFollowTheScaleOfTheTraysWindow) {
  std::vector<int> icon_widths;
  std::vector<int> notice_widths;
  auto made = NotifyIcon::create(std::make_shared<EventQueue>(nullptr), [&](DWORD message, NOTIFYICONDATAW* data) {
    if ((message == NIM_ADD || message == NIM_MODIFY) && (data->uFlags & NIF_ICON)) {
      icon_widths.push_back(icon_width(data->hIcon));
    }
    if (message == NIM_MODIFY && (data->uFlags & NIF_INFO)) notice_widths.push_back(icon_width(data->hBalloonIcon));
    return TRUE;
  });
  auto tray = std::move(std::get<std::unique_ptr<NotifyIcon>>(made));
  ASSERT_EQ(tray->add(), std::nullopt);
  const UINT dpi = ::GetDpiForWindow(tray->window());
  ASSERT_EQ(icon_widths.size(), 1u);
  EXPECT_EQ(icon_widths.back(), ::GetSystemMetricsForDpi(SM_CXSMICON, dpi));
  for (const UINT changed : {144u, 192u, 120u}) {
    SCOPED_TRACE(changed);
    RECT suggested{0, 0, 0, 0};
    ::SendMessageW(tray->window(), WM_DPICHANGED, MAKEWPARAM(changed, changed), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(icon_widths.back(), static_cast<int>(16 * changed / 96));
    tray->show_notice("Kestal", "Ann's phone is now controlling this PC");
    ASSERT_FALSE(notice_widths.empty());
    EXPECT_EQ(notice_widths.back(), static_cast<int>(32 * changed / 96));
  }
}

// Plays the user at the open menu: notes each menu that shows and where, then closes it
// without a choice, as Esc would.
struct MenuWatch {
  static inline int menus = 0;
  static inline RECT last{};
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    const HWND menu = ::FindWindowW(L"#32768", nullptr);
    if (!menu || !::IsWindowVisible(menu)) return;
    ++menus;
    ::GetWindowRect(menu, &last);
    ::EndMenu();
  }
};

class TrayMenuGestures : public Tray {
 protected:
  void SetUp() override {
    Tray::SetUp();
    if (IsSkipped()) return;
    MenuWatch::menus = 0;
    timer_ = ::SetTimer(nullptr, 0, 30, MenuWatch::tick);
  }
  void TearDown() override {
    if (timer_) ::KillTimer(nullptr, timer_);
  }
  // Sends what the notification area sends under version 4, then lets the messages run.
  void notify(std::initializer_list<UINT> messages, POINT anchor) {
    for (UINT message : messages) {
      ::PostMessageW(tray_->window(), WM_APP + 2, MAKEWPARAM(anchor.x, anchor.y), MAKELPARAM(message, 1));
    }
    pump(1500ms);
  }
  static void pump(std::chrono::milliseconds how_long) {
    const auto until = std::chrono::steady_clock::now() + how_long;
    while (std::chrono::steady_clock::now() < until) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  std::vector<TrayMouseEvent> posted_mouse() {
    std::vector<TrayMouseEvent> mouse;
    for (auto& input : taken()) {
      const auto& ev = std::get<ApplicationEvent>(input);
      if (const auto* tray = std::get_if<event::TrayIconEvent>(&ev)) mouse.push_back(tray->mouse);
    }
    return mouse;
  }
  UINT_PTR timer_ = 0;
};

TEST_F(TrayMenuGestures, TheKeyboardOpensTheMenuOnceAtTheAnchorAndGetsTheFocusBack) {
  ASSERT_TRUE(tray_->version_4());
  notify({NIN_KEYSELECT, NIN_KEYSELECT}, {200, 150});  // Enter, reported twice
  EXPECT_EQ(MenuWatch::menus, 1);
  EXPECT_EQ(MenuWatch::last.left, 200);
  EXPECT_EQ(MenuWatch::last.top, 150);
  EXPECT_EQ(recorder_.count(NIM_SETFOCUS), 1) << "the focus goes back to the notification area";

  notify({WM_CONTEXTMENU}, {220, 160});  // Shift+F10
  EXPECT_EQ(MenuWatch::menus, 2);
  EXPECT_EQ(recorder_.count(NIM_SETFOCUS), 2);
  EXPECT_TRUE(posted_mouse().empty()) << "keys are no mouse events";
}

TEST_F(TrayMenuGestures, AClickOpensTheMenuOnceAndEveryMouseMessageIsPosted) {
  notify({WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}, {240, 170});
  EXPECT_EQ(MenuWatch::menus, 1);
  EXPECT_EQ(recorder_.count(NIM_SETFOCUS), 0) << "the mouse keeps the focus where it is";
  const auto mouse = posted_mouse();
  ASSERT_EQ(mouse.size(), 3u);
  EXPECT_EQ(mouse[0].kind, TrayMouseEvent::Kind::Move);
  EXPECT_EQ(mouse[1].button, TrayMouseEvent::Button::Right);
  EXPECT_EQ(mouse[1].state, TrayMouseEvent::State::Down);
  EXPECT_EQ(mouse[2].kind, TrayMouseEvent::Kind::Click);
  EXPECT_EQ(mouse[2].button, TrayMouseEvent::Button::Right);
  EXPECT_EQ(mouse[2].state, TrayMouseEvent::State::Up);
  EXPECT_EQ(mouse[2].position.x, 240);

  notify({WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT}, {250, 180});
  EXPECT_EQ(MenuWatch::menus, 2);
  const auto left = posted_mouse();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1].button, TrayMouseEvent::Button::Left);
  EXPECT_EQ(left[1].state, TrayMouseEvent::State::Up);
}

// Where the notification area did not take version 4 it names the message in lParam and
// gives no anchor; the menu opens where the pointer was.
TEST(TrayOldStyle, WithoutVersion4TheMenuOpensWhereThePointerWas) {
  RecordingArea recorder;
  recorder.version_refused = true;
  auto queue = std::make_shared<EventQueue>(nullptr);
  auto made = NotifyIcon::create(queue, recorder.area());
  auto tray = std::move(std::get<std::unique_ptr<NotifyIcon>>(made));
  if (auto error = tray->add()) GTEST_SKIP() << "no notification area here: " << *error;
  EXPECT_FALSE(tray->version_4());
  MenuWatch::menus = 0;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, MenuWatch::tick);
  ::SetCursorPos(300, 210);
  ::PostMessageW(tray->window(), WM_APP + 2, 1, WM_RBUTTONUP);
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < until) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(MenuWatch::menus, 1);
  EXPECT_EQ(MenuWatch::last.left, 300);
  EXPECT_EQ(MenuWatch::last.top, 210);
  auto input = queue->take();
  ASSERT_TRUE(input);
  const auto& mouse = std::get<event::TrayIconEvent>(std::get<ApplicationEvent>(*input)).mouse;
  EXPECT_EQ(mouse.button, TrayMouseEvent::Button::Right);
  EXPECT_EQ(mouse.state, TrayMouseEvent::State::Up);
}

}  // namespace
}  // namespace kestal::win
