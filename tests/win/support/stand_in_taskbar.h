#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/wait_until.h"

namespace kestal::test {

// A window of the taskbar's class, found before Explorer's own, on a thread of its own that
// counts the requests for icons and refuses every one, as Explorer does when it is not up yet;
// with an answer delay it first keeps the asker waiting, as a busy Explorer does.
class StandInTaskbar {
 public:
  explicit StandInTaskbar(std::chrono::milliseconds answer_delay = std::chrono::milliseconds(0)) {
    delay_ms = static_cast<DWORD>(answer_delay.count());
    requests = 0;
    thread_ = std::thread([this] {
      WNDCLASSEXW cls{};
      cls.cbSize = sizeof cls;
      cls.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == WM_COPYDATA) {
          ++requests;
          if (delay_ms != 0) ::Sleep(delay_ms);
          return FALSE;
        }
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
      };
      cls.hInstance = ::GetModuleHandleW(nullptr);
      cls.lpszClassName = L"Shell_TrayWnd";
      ::RegisterClassExW(&cls);
      window_ = ::CreateWindowExW(0, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, cls.hInstance,
                                  nullptr);
      thread_id_ = ::GetCurrentThreadId();
      ready_ = true;
      MSG msg;
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
    });
    wait_until([this] { return ready_.load(); }, std::chrono::seconds(10));
  }
  StandInTaskbar(const StandInTaskbar&) = delete;
  StandInTaskbar& operator=(const StandInTaskbar&) = delete;
  ~StandInTaskbar() { go(); }

  bool up() const { return window_ != nullptr && ::FindWindowW(L"Shell_TrayWnd", nullptr) == window_; }
  // The taskbar is gone; Explorer's own answers from now on.
  void go() {
    if (!thread_.joinable()) return;
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
    ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  static inline std::atomic<int> requests{0};

 private:
  static inline std::atomic<DWORD> delay_ms{0};
  std::thread thread_;
  std::atomic<bool> ready_{false};
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
};

}  // namespace kestal::test
