#include "app/event_loop.h"

#include <chrono>
#include <utility>

#include "ground/internal_error.h"

namespace kestal::win {
namespace {

constexpr UINT wake_message = WM_APP + 1;
constexpr const wchar_t* wake_class = L"Kestal.EventLoop";

LRESULT CALLBACK wake_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The wake message only ends the wait; the outer loop drains the queue.
  if (message == wake_message) return 0;
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND make_wake_window() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = wake_window_proc;
  cls.hInstance = ::GetModuleHandleW(nullptr);
  cls.lpszClassName = wake_class;
  ::RegisterClassExW(&cls);  // fails harmlessly when a second loop registers it again
  return ::CreateWindowExW(0, wake_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
}

DWORD milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounded up, so that the loop does not wake a moment early and spin.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace

EventLoop::EventLoop() : wake_window_(make_wake_window()) {
  check_invariant(static_cast<bool>(wake_window_), "the event loop's window could not be created");
  const HWND target = wake_window_.get();
  queue_ = std::make_shared<EventQueue>([target] { ::PostMessageW(target, wake_message, 0, 0); });
}

EventLoop::~EventLoop() { queue_->close(); }

int EventLoop::run(const Handler& handler) {
  ControlFlow flow = ControlFlow::wait();
  auto handle = [&](LoopInput input) {
    handler(std::move(input), flow);
    return flow.kind == ControlFlow::Kind::Exit;
  };
  for (;;) {
    while (auto input = queue_->take()) {
      if (handle(std::move(*input))) {
        queue_->close();
        return flow.exit_code;
      }
    }
    DWORD timeout = INFINITE;
    if (flow.kind == ControlFlow::Kind::WaitUntil) {
      timeout = milliseconds_until(flow.deadline);
      if (timeout == 0) {
        if (handle(DeadlinePassed{})) {
          queue_->close();
          return flow.exit_code;
        }
        continue;
      }
    }
    if (before_first_wait_) std::exchange(before_first_wait_, nullptr)();
    ::MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    ++wakes_;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

}  // namespace kestal::win
