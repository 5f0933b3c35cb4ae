#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sys/message_box.h"
#include "sys/unique_handle.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

bool running_on_wine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Only a guard against a box that never comes: generous for a busy machine.
HWND wait_for_box(const wchar_t* caption) {
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < give_up) {
    // Found only once shown: the box takes its place on top while it initialises.
    HWND box = ::FindWindowW(L"#32770", caption);
    if (box && ::IsWindowVisible(box)) return box;
    std::this_thread::sleep_for(25ms);
  }
  return nullptr;
}

TEST(WarningBox, WithoutOwnerItComesForwardAndStaysOnTop) {
  std::atomic<int> result{-1};
  std::thread shower([&] { result = message_box(nullptr, "Kestal box test", "text", box_style::warning); });
  HWND box = wait_for_box(L"Kestal box test");
  ASSERT_NE(box, nullptr);
  bool topmost = false;
  for (int k = 0; k < 80 && !topmost; ++k) {
    topmost = ::GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST;
    if (!topmost) std::this_thread::sleep_for(25ms);
  }
  EXPECT_EQ(::GetWindow(box, GW_OWNER), nullptr);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  shower.join();
  EXPECT_EQ(result, box_button::ok);
  if (!topmost && running_on_wine()) GTEST_SKIP() << "Wine's message box ignores MB_TOPMOST";
  EXPECT_TRUE(topmost);
}

TEST(WarningBox, WithOwnerItIsOwnedAndNotTopmost) {
  UniqueWindow owner(::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr));
  ASSERT_TRUE(owner);
  const HWND owner_hwnd = owner.get();
  std::atomic<int> result{-1};
  std::thread shower([&] {
    result = message_box(owner_hwnd, "Kestal owned box", "Kestal {v} is available", box_style::yes_no);
  });
  // The box's modal loop needs the owner's thread to answer it, so pump while waiting.
  HWND box = nullptr;
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!box && std::chrono::steady_clock::now() < give_up) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    box = ::FindWindowW(L"#32770", L"Kestal owned box");
    if (!box) std::this_thread::sleep_for(25ms);
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(::GetWindow(box, GW_OWNER), owner_hwnd);
  EXPECT_FALSE(::GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
  ::PostMessageW(box, WM_COMMAND, IDNO, 0);
  while (result == -1) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    std::this_thread::sleep_for(10ms);
  }
  shower.join();
  EXPECT_EQ(result, box_button::no);
}

}  // namespace
}  // namespace kestal::win
