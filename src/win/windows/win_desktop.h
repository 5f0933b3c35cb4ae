#pragma once
#include <memory>
#include <vector>

#include "ground/desktop.h"
#include "ground/event_queue.h"

namespace kestal::win {

// The desktop of the user's session: its windows report into the main loop's queue.
class WinDesktop final : public Desktop {
 public:
  explicit WinDesktop(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}

  MadeWindow create_window(const WindowAttributes& attributes) override;
  std::vector<MonitorRect> monitors() override;
  PrimaryMonitor primary_monitor() override;

 private:
  std::shared_ptr<EventQueue> queue_;
};

}  // namespace kestal::win
