#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestal {

// A download that keeps going, however slowly, must still end: WinHTTP's receive time-out
// starts again with every read, so a site that sends a byte now and then would hold it forever.
struct DownloadLimits {
  // The whole GET, from the request to the last byte.
  std::chrono::milliseconds whole{0};
  // When set, fewer than `stall_bytes` in any `stall_window` ends it too.
  std::uint64_t stall_bytes = 0;
  std::chrono::milliseconds stall_window{0};
};

// Version files, sums and signature: two minutes for the whole GET.
inline constexpr DownloadLimits text_file_limits{std::chrono::minutes{2}, 0, std::chrono::milliseconds{0}};
// The setup: two hours in all, and never fewer than 64 KiB in a minute.
inline constexpr DownloadLimits setup_download_limits{std::chrono::hours{2}, 65'536, std::chrono::seconds{60}};

// "The download stopped ({e}). Try again."
std::string download_stopped_message(std::string_view e);

// Follows one GET against its limits: it hears of every byte that arrives and says when the
// GET must be ended, and why.
class DownloadTimer {
 public:
  using Clock = std::chrono::steady_clock;

  DownloadTimer(const DownloadLimits& limits, Clock::time_point start);

  void received(std::uint64_t bytes, Clock::time_point now);
  // When a limit is reached if nothing more arrives until then.
  Clock::time_point deadline() const;
  // The limit reached at `now`, said for the {e} of the download's message
  // ("it took longer than 2 minutes", "less than 64 KiB came in 60 seconds"); none while within.
  std::optional<std::string> limit_reached(Clock::time_point now) const;

 private:
  bool stalls() const { return limits_.stall_bytes > 0 && limits_.stall_window.count() > 0; }
  // Bytes that had come by `moment`.
  std::uint64_t received_by(Clock::time_point moment) const;

  DownloadLimits limits_;
  Clock::time_point start_;
  std::uint64_t total_ = 0;
  // (instant, total by then), oldest first; only what the stall window may still look back to.
  std::deque<std::pair<Clock::time_point, std::uint64_t>> arrivals_;
};

}  // namespace kestal
