#pragma once
#include <chrono>
#include <memory>
#include <string_view>

#include "ground/app_ports.h"
#include "ground/serial_work.h"

namespace kestal {

// App log lines handed to a thread of their own, in order: opening and appending to the file
// may wait on the disk, and the loop thread, which the keyboard hook waits for on every key,
// must not. Any thread may write. The writing thread shares the target, so a line still on its
// way when the run's end stops waiting for it never reaches a target that is gone.
class QueuedLog final : public AppLog {
 public:
  // `target` writes the lines; it must be usable from another thread.
  QueuedLog(std::shared_ptr<AppLog> target, SerialWork::ThreadStart start,
            std::chrono::milliseconds linger = SerialWork::default_linger)
      : target_(std::move(target)), work_(std::move(start), linger) {}
  // Waits for the lines still queued until the run's end deadline, or a while when none was set.
  ~QueuedLog() override;
  QueuedLog(const QueuedLog&) = delete;
  QueuedLog& operator=(const QueuedLog&) = delete;

  void write(std::string_view message) override;
  void finish_writes(std::chrono::steady_clock::time_point deadline) override { work_.finish_by(deadline); }
  // Whether every line given so far was written within the time.
  bool wait_until_written(std::chrono::milliseconds patience) const { return work_.wait_until_done(patience); }

 private:
  std::shared_ptr<AppLog> target_;
  SerialWork work_;
};

}  // namespace kestal
