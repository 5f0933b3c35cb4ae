#include "app/event_loop.h"

#include <chrono>
#include <utility>

#include "app/callback_errors.h"
#include "ground/internal_error.h"
#include "sys/modal_loop.h"

namespace kestal::win {
namespace {

constexpr UINT wake_message = WM_APP + 1;
constexpr const wchar_t* loop_class = L"Kestal.EventLoop";

DWORD milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounded up, so that the loop does not wake a moment early and spin.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

// Marks the handler as running for as long as it runs, even when it throws.
class InHandler {
 public:
  explicit InHandler(bool& flag) : flag_(flag) { flag_ = true; }
  ~InHandler() { flag_ = false; }
  InHandler(const InHandler&) = delete;
  InHandler& operator=(const InHandler&) = delete;

 private:
  bool& flag_;
};

}  // namespace

EventLoop::EventLoop() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = window_proc;
  cls.hInstance = ::GetModuleHandleW(nullptr);
  cls.lpszClassName = loop_class;
  ::RegisterClassExW(&cls);  // fails harmlessly when a second loop registers it again
  window_.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, loop_class, L"Kestal", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  cls.hInstance, this));
  check_invariant(static_cast<bool>(window_), "the event loop's window could not be created");
  const HWND target = window_.get();
  queue_ = std::make_shared<EventQueue>([target] { ::PostMessageW(target, wake_message, 0, 0); });
}

EventLoop::~EventLoop() {
  queue_->close();
  ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

LRESULT CALLBACK EventLoop::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<EventLoop*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
      case wake_message:
        // The wake message only ends the wait; the outer loop drains the queue.
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;  // nothing to ask the user: the app may always end
      case WM_ENDSESSION:
        if (wparam && self) self->end_session((lparam & ENDSESSION_CLOSEAPP) != 0);
        return 0;
      case WM_CLOSE:
        // taskkill and the Restart Manager close the program by posting WM_CLOSE to every
        // top-level window; DefWindowProc would destroy this one and leave the process deaf.
        if (self) {
          self->queue_->post(ProgramCloseRequested{});
          // As at the session's end, a box or menu holding the loop closes unanswered.
          if (self->handler_ && self->held()) end_modal_loops();
        }
        return 0;
      default:
        break;
    }
  } catch (...) {
    keep_callback_error(std::current_exception());
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

bool EventLoop::held() const { return in_handler_ || inside_modal_loop(); }

void EventLoop::end_session(bool closing_app) {
  queue_->post(SessionEnd{closing_app});
  if (!handler_ || exited_) return;
  // The outer loop is neither in the handler nor in a menu, so handling it from here is not
  // re-entry. When a modal box or menu holds the loop, the input waits in the queue like any
  // other, and only what waits to be written is written now.
  if (!held()) {
    drain();
    return;
  }
  if (session_end_while_held_) session_end_while_held_();
  // At a sign-out Windows ends the process once this returns, but an installer's Restart
  // Manager does not: the app ends by itself, so what holds the loop closes without an answer
  // and the loop gets to SessionEnd. Harmless at a sign-out, which ends the process anyway.
  end_modal_loops();
}

bool EventLoop::handle(LoopInput input) {
  {
    InHandler running(in_handler_);
    (*handler_)(std::move(input), flow_);
  }
  exited_ = flow_.kind == ControlFlow::Kind::Exit;
  return exited_;
}

bool EventLoop::drain() {
  while (!exited_) {
    auto input = queue_->take();
    if (!input) break;
    handle(std::move(*input));
  }
  return exited_;
}

bool EventLoop::dispatch_messages() {
  for (;;) {
    MSG msg;
    const bool got = ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    if (got) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // Sent messages are delivered inside PeekMessageW, posted ones by DispatchMessageW.
    rethrow_callback_error();
    if (exited_) return true;
    if (!got) return false;
  }
}

int EventLoop::run(const Handler& handler, ControlFlow first) {
  struct Running {
    EventLoop& loop;
    ~Running() {
      loop.handler_ = nullptr;
      loop.queue_->close();
      reset_modal_loops();
    }
  } running{*this};
  handler_ = &handler;
  flow_ = first;
  exited_ = false;
  for (;;) {
    rethrow_callback_error();
    if (drain()) return flow_.exit_code;
    DWORD timeout = INFINITE;
    if (flow_.kind == ControlFlow::Kind::WaitUntil) {
      timeout = milliseconds_until(flow_.deadline);
      if (timeout == 0) {
        if (handle(DeadlinePassed{})) return flow_.exit_code;
        continue;
      }
    }
    if (before_first_wait_) std::exchange(before_first_wait_, nullptr)();
    ::MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    ++wakes_;
    if (dispatch_messages()) return flow_.exit_code;
  }
}

}  // namespace kestal::win
