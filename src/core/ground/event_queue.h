#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ground/application_event.h"

namespace kestal {

// The main loop's inbox. Any thread may post; only the main thread takes. The wake function
// is called when the queue goes from empty to not empty, so a burst of posts wakes the loop
// once and the loop drains everything before it waits again.
class EventQueue {
 public:
  explicit EventQueue(std::function<void()> wake);

  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // False, with the input dropped, once the loop has ended.
  bool post(LoopInput input);
  std::optional<LoopInput> take();
  // The loop has ended: later posts fail, and what is still queued is freed now.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  // Taken from `next_`; the room stays once made, so that a post (the keyboard hook posts
  // inside keystrokes) allocates nothing but what its event owns.
  std::vector<LoopInput> inputs_;
  std::size_t next_ = 0;
  bool closed_ = false;
  std::function<void()> wake_;
};

// A handle for posting application events to the main loop. Copies are the clones handed to
// threads; posting never blocks on the main thread and fails only after the loop has ended.
class EventProxy {
 public:
  EventProxy() = default;
  explicit EventProxy(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}

  bool post(ApplicationEvent event) const;
  bool post(WebViewBuildFailed failed) const;
  bool post(LocalAnswer answer) const;

 private:
  std::shared_ptr<EventQueue> queue_;
};

}  // namespace kestal
