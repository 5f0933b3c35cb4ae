#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "ground/application_event.h"
#include "ground/desk_records.h"

namespace kestal {

// What the poller asks on each pass; the real one goes to the Desk API.
class StatusSource {
 public:
  virtual ~StatusSource() = default;
  virtual bool check_health() = 0;
  virtual std::optional<std::string> local_key() = 0;
  virtual std::optional<UpdateStatus> get_update_status() = 0;
  virtual std::optional<Controller> get_control() = 0;
};

// Posts one event to the main loop; false once the loop has ended.
using EventPoster = std::function<bool(ApplicationEvent)>;

// Asks the update status every this many passes even when nothing suggests a change.
inline constexpr int status_pass_cycle = 12;
inline constexpr std::chrono::seconds status_pass_pause{5};

// The status poller's state and one pass of its work. It reports only changes.
class StatusPoller {
 public:
  StatusPoller(StatusSource& source, EventPoster post, std::atomic<bool>& refresh_requested);

  // One pass; false when posting failed, which ends the poller.
  bool pass();

 private:
  enum class Reading { none, running, not_running };

  StatusSource& source_;
  EventPoster post_;
  std::atomic<bool>& refresh_requested_;
  Reading last_reading_ = Reading::none;
  std::optional<std::string> last_key_;
  std::optional<UpdateStatus> last_status_;
  std::optional<Controller> last_controller_;
  int pass_counter_ = 0;
};

// Runs passes with a pause between them until posting fails. The sleep is a parameter so
// tests can run many passes at once.
void run_status_poller(StatusSource& source, EventPoster post, std::atomic<bool>& refresh_requested,
                       const std::function<void(std::chrono::milliseconds)>& sleep);

}  // namespace kestal
