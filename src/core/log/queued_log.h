#pragma once
#include <chrono>
#include <string_view>

#include "ground/app_ports.h"
#include "ground/serial_work.h"

namespace kestal {

// App log lines handed to a thread of their own, in order: opening and appending to the file
// may wait on the disk, and the loop thread, which the keyboard hook waits for on every key,
// must not. Any thread may write.
class QueuedLog final : public AppLog {
 public:
  // `target` writes the lines; it must be usable from another thread and outlive this log.
  QueuedLog(AppLog& target, SerialWork::ThreadStart start,
            std::chrono::milliseconds linger = SerialWork::default_linger)
      : target_(target), work_(std::move(start), linger) {}
  // Waits for the lines still queued, up to the patience: the run is ending.
  ~QueuedLog() override { work_.wait_until_done(patience_at_end); }
  QueuedLog(const QueuedLog&) = delete;
  QueuedLog& operator=(const QueuedLog&) = delete;

  void write(std::string_view message) override;
  void finish_writes() override { work_.wait_until_done(patience_at_end); }
  // Whether every line given so far was written within the time.
  bool wait_until_written(std::chrono::milliseconds patience) const { return work_.wait_until_done(patience); }

  static constexpr std::chrono::seconds patience_at_end{5};

 private:
  AppLog& target_;
  SerialWork work_;
};

}  // namespace kestal
