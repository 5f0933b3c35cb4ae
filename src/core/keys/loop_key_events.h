#pragma once
#include <string>
#include <utility>

#include "ground/event_queue.h"
#include "keys/keyboard_ports.h"

namespace kestal {

// The keyboard's notices as application events for the main loop. A notice posted after the
// loop has ended is dropped.
class LoopKeyEvents final : public KeyEventSink {
 public:
  explicit LoopKeyEvents(EventProxy proxy) : proxy_(std::move(proxy)) {}

  void run_script(WindowId window, std::string script) override {
    proxy_.post(event::RunScript{window, std::move(script)});
  }
  void key_timers_changed() override { proxy_.post(event::KeyTimersChanged{}); }

 private:
  EventProxy proxy_;
};

}  // namespace kestal
