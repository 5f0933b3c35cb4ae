#include "update/download_limits.h"

#include <algorithm>

namespace kestal {
namespace {

using std::chrono::milliseconds;

std::string counted(long long n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// A limit as a person reads it: "2 hours", "2 minutes", "60 seconds", "1500 milliseconds".
std::string duration_text(milliseconds d) {
  const long long ms = d.count();
  if (ms % 3'600'000 == 0 && ms >= 3'600'000) return counted(ms / 3'600'000, "hour");
  if (ms % 60'000 == 0 && ms >= 60'000 && ms / 60'000 != 1) return counted(ms / 60'000, "minute");
  if (ms % 1'000 == 0) return counted(ms / 1'000, "second");
  return counted(ms, "millisecond");
}

std::string size_text(std::uint64_t bytes) {
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

std::string download_stopped_message(std::string_view e) { return "The download stopped (" + std::string(e) + "). Try again."; }

DownloadTimer::DownloadTimer(const DownloadLimits& limits, Clock::time_point start) : limits_(limits), start_(start) {}

void DownloadTimer::received(std::uint64_t bytes, Clock::time_point now) {
  if (bytes == 0) return;
  total_ += bytes;
  if (!stalls()) return;
  arrivals_.emplace_back(now, total_);
  // The window looks back from now at the latest; one arrival before its start is all it needs
  // of the past.
  while (arrivals_.size() > 1 && arrivals_[1].first <= now - limits_.stall_window) arrivals_.pop_front();
}

std::uint64_t DownloadTimer::received_by(Clock::time_point moment) const {
  std::uint64_t by = 0;
  for (const auto& [at, total] : arrivals_) {
    if (at > moment) break;
    by = total;
  }
  return by;
}

DownloadTimer::Clock::time_point DownloadTimer::deadline() const {
  Clock::time_point deadline = start_ + limits_.whole;
  if (!stalls()) return deadline;
  // With nothing more, the window ending at t holds total - received_by(t - window) bytes: too
  // few once t - window passes the first arrival after which less than the minimum followed.
  Clock::time_point stall = start_ + limits_.stall_window;
  if (total_ < limits_.stall_bytes) return std::min(deadline, stall);
  for (const auto& [at, total] : arrivals_) {
    if (total_ - total < limits_.stall_bytes) {
      stall = std::max(stall, at + limits_.stall_window);
      break;
    }
  }
  return std::min(deadline, stall);
}

std::optional<std::string> DownloadTimer::limit_reached(Clock::time_point now) const {
  if (now - start_ >= limits_.whole) return "it took longer than " + duration_text(limits_.whole);
  if (stalls() && now - start_ >= limits_.stall_window &&
      total_ - received_by(now - limits_.stall_window) < limits_.stall_bytes) {
    return "less than " + size_text(limits_.stall_bytes) + " came in " + duration_text(limits_.stall_window);
  }
  return std::nullopt;
}

}  // namespace kestal
