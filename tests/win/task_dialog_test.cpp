// The task dialog as a person meets it: Enter picks the button the question marks as the default,
// which is the safe answer where one answer stops something.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/wait_until.h"
#include "tray/win_task_dialogs.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

constexpr int first_button = 101;
constexpr int second_button = 102;

// Presses Enter in the dialog of that title once it shows, as a person at the keyboard would:
// the key goes to the control that has the keyboard focus.
void press_enter_in(const std::wstring& title, std::atomic<bool>& pressed) {
  HWND dialog = nullptr;
  if (!test::wait_until([&] { return (dialog = ::FindWindowW(nullptr, title.c_str())) != nullptr; }, 30s)) return;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = ::GetWindowThreadProcessId(dialog, nullptr);
  if (!test::wait_until([&] { return ::GetGUIThreadInfo(thread, &info) && info.hwndFocus; }, 30s)) return;
  ::PostMessageW(info.hwndFocus, WM_KEYDOWN, VK_RETURN, 1);
  ::PostMessageW(info.hwndFocus, WM_KEYUP, VK_RETURN, 1 | (1u << 30) | (1u << 31));
  pressed = true;
}

TEST(TaskDialog, EnterPicksTheDefaultButton) {
  for (const int default_button : {second_button, first_button}) {
    SCOPED_TRACE("default button " + std::to_string(default_button));
    TaskDialogSettings settings;
    settings.window_title = "Kestal task dialog test " + std::to_string(::GetCurrentProcessId()) + " " +
                            std::to_string(default_button);
    settings.main_instruction = "Stop Kestal?";
    settings.buttons = {{first_button, "Keep it running"}, {second_button, "Stop it"}};
    settings.default_button = default_button;
    std::atomic<bool> pressed{false};
    std::thread person(press_enter_in, std::wstring(settings.window_title.begin(), settings.window_title.end()),
                       std::ref(pressed));
    WinTaskDialogs dialogs;
    const TaskDialogResult result = dialogs.show_task_dialog(settings);
    person.join();
    ASSERT_TRUE(pressed) << "the dialog never showed";
    EXPECT_EQ(result.hresult, static_cast<std::uint32_t>(S_OK));
    EXPECT_EQ(result.button, default_button);
  }
}

}  // namespace
}  // namespace kestal::win
