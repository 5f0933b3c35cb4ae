#pragma once
#include <windows.h>

#include <functional>
#include <memory>

#include "ground/event_queue.h"
#include "loop/main_loop.h"
#include "sys/unique_handle.h"

namespace kestal::win {

// The main thread's loop. Posting pushes onto the queue and wakes the loop with a message to
// a window of ours, which modal loops (menus, message boxes, the task dialog) keep
// delivering, unlike thread messages. The handler runs only from the outer loop, never from
// a window procedure, so an event posted while a box is up waits until the box is closed.
//
// The window is a hidden top-level one, so that it hears the end of the session: sign-out,
// shut-down and an installer's Restart Manager closing the app all send it WM_ENDSESSION,
// after which the system may end the process at any moment. SessionEnd is therefore handled
// before that message returns. When a modal box or menu holds the loop at the time, the
// handler cannot run: SessionEnd waits in the queue like any other input, the call given for
// that case writes out what waits to be written before the message returns, and the boxes and
// menus are closed unanswered, since an installer's Restart Manager leaves the process to end
// by itself. WM_CLOSE, which taskkill and the Restart Manager post to every top-level window,
// is reported as ProgramCloseRequested and leaves the window as it is.
class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  EventProxy proxy() const { return EventProxy(queue_); }
  // For window procedures on the main thread that report window events.
  const std::shared_ptr<EventQueue>& queue() const { return queue_; }

  // Called once per input; it sets the control flow.
  using Handler = std::function<void(LoopInput, ControlFlow&)>;

  // Runs until the handler asks to exit and returns its exit code. Never wakes on a period:
  // it sleeps until the next message or the deadline the handler asked for, the first one
  // being `first`. An error kept by a callback on this thread is rethrown from here.
  int run(const Handler& handler, ControlFlow first = ControlFlow::wait());

  // Called when the session ends while a modal box or menu holds the loop, before the message
  // returns; it must keep within a few seconds, since Windows waits for the answer.
  void on_session_end_while_held(std::function<void()> call) { session_end_while_held_ = std::move(call); }

  // Whether the handler is running, or a modal box or menu holds the loop: inputs posted now
  // wait until it is over.
  bool held() const;

  // Called once, just before the loop first sleeps; benchmarks time start-up up to there.
  void call_before_first_wait(std::function<void()> call) { before_first_wait_ = std::move(call); }

  // Wake-ups of the loop so far, for measuring how quiet an idle loop is.
  unsigned long long wake_count() const { return wakes_; }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void end_session(bool closing_app);
  // Hands one input to the handler; true once the handler asked to exit.
  bool handle(LoopInput input);
  // Hands over everything queued; true once the handler asked to exit.
  bool drain();
  // Dispatches the messages waiting; true once the handler asked to exit.
  bool dispatch_messages();

  UniqueWindow window_;
  std::shared_ptr<EventQueue> queue_;
  const Handler* handler_ = nullptr;  // while run() runs
  ControlFlow flow_;
  bool in_handler_ = false;
  bool exited_ = false;
  unsigned long long wakes_ = 0;
  std::function<void()> before_first_wait_;
  std::function<void()> session_end_while_held_;
};

}  // namespace kestal::win
