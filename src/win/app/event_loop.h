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
  // it sleeps until the next message or the deadline the handler asked for.
  int run(const Handler& handler);

  // Called once, just before the loop first sleeps; benchmarks time start-up up to there.
  void call_before_first_wait(std::function<void()> call) { before_first_wait_ = std::move(call); }

  // Wake-ups of the loop so far, for measuring how quiet an idle loop is.
  unsigned long long wake_count() const { return wakes_; }

 private:
  UniqueWindow wake_window_;
  std::shared_ptr<EventQueue> queue_;
  unsigned long long wakes_ = 0;
  std::function<void()> before_first_wait_;
};

}  // namespace kestal::win
