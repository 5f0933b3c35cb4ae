#include "update/update_progress.h"

#include <algorithm>
#include <utility>

namespace kestal {

using Stage = event::UpdateProgress::Stage;
using State = TaskbarProgress::State;

bool download_has_extent(std::optional<std::uint64_t> length) { return length && *length > 0; }

TaskbarProgress taskbar_progress(const event::UpdateProgress& progress) {
  switch (progress.stage) {
    case Stage::Checking:
      return {State::Indeterminate, 0, 0};
    case Stage::Downloading:
      if (!download_has_extent(progress.length)) return {State::Indeterminate, 0, 0};
      return {State::Normal, std::min(progress.received, *progress.length), *progress.length};
    case Stage::Ended:
      break;
  }
  return {State::None, 0, 0};
}

UpdateProgressReports::UpdateProgressReports(Post post, const MonotonicClock& clock,
                                             std::chrono::milliseconds interval)
    : post_(std::move(post)), clock_(clock), interval_(interval) {}

void UpdateProgressReports::checking() {
  if (last_ && last_->stage == Stage::Checking) return;
  post({Stage::Checking, 0, std::nullopt});
}

void UpdateProgressReports::download_started(std::optional<std::uint64_t> length) {
  post({Stage::Downloading, 0, length});
}

void UpdateProgressReports::received(std::uint64_t total) {
  if (!last_ || last_->stage != Stage::Downloading) return;
  // Without a size the button only shows that the download runs; counting changes nothing there.
  if (!download_has_extent(last_->length) || total == last_->received) return;
  if (clock_.now() - last_at_ < interval_) return;
  post({Stage::Downloading, total, last_->length});
}

void UpdateProgressReports::ended() { post({Stage::Ended, 0, std::nullopt}); }

void UpdateProgressReports::post(event::UpdateProgress progress) {
  last_ = progress;
  last_at_ = clock_.now();
  post_(std::move(progress));
}

}  // namespace kestal
