#include "tray/notify_icon.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

// Whether the notification area knows the icon: changing it only works while it exists.
bool icon_exists(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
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

class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    queue_ = std::make_shared<EventQueue>(nullptr);
    auto made = NotifyIcon::create(EventProxy(queue_), 5s);
    auto* icon = std::get_if<std::unique_ptr<NotifyIcon>>(&made);
    if (!icon) GTEST_SKIP() << "no notification area here: " << std::get<std::string>(made);
    tray_ = std::move(*icon);
  }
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

TEST_F(Tray, ComesBackWhenExplorerRestartsAndGoesWithItsOwner) {
  const HWND window = tray_->window();
  ASSERT_TRUE(icon_exists(window));
  // Explorer forgetting every icon, then announcing that it is back.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(icon_exists(window));
  ::SendMessageW(window, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(icon_exists(window));
  tray_.reset();
  EXPECT_FALSE(icon_exists(window)) << "dropping the tray removes the icon at once";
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

}  // namespace
}  // namespace kestal::win
