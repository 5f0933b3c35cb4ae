#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "ground/app_ports.h"
#include "ground/application_event.h"
#include "ground/taskbar.h"
#include "update/update_watch.h"

namespace kestal {

// A taskbar button takes no more than four counts a second.
inline constexpr std::chrono::milliseconds update_progress_interval{250};

// Whether a download of this announced size can show how far it is; without a size it can only
// show that it runs.
bool download_has_extent(std::optional<std::uint64_t> length);

// The main window's taskbar button for the update: the download's share while the size is
// known, busy without a measure while checking or downloading without one, and nothing at the end.
TaskbarProgress taskbar_progress(const event::UpdateProgress& progress);

// The installer's progress as UpdateProgress events: each change of stage at once, the download's
// count at most once an interval, so that a fast download never floods the main loop's queue.
class UpdateProgressReports final : public UpdateWatch {
 public:
  using Post = std::function<void(event::UpdateProgress)>;
  UpdateProgressReports(Post post, const MonotonicClock& clock,
                        std::chrono::milliseconds interval = update_progress_interval);

  void checking() override;
  void download_started(std::optional<std::uint64_t> length) override;
  void received(std::uint64_t total) override;
  // The setup ended well while the app still ran (it usually closes the app before).
  void ended();

 private:
  void post(event::UpdateProgress progress);

  Post post_;
  const MonotonicClock& clock_;
  std::chrono::milliseconds interval_;
  std::optional<event::UpdateProgress> last_;
  std::chrono::steady_clock::time_point last_at_{};
};

}  // namespace kestal
