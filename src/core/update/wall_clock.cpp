/*
 * Supplies the calendar time behind the WallClock interface and converts a time point to whole
 * Unix seconds.
 */
#include "update/wall_clock.h"

namespace kestal {
namespace {

class SystemWallClock final : public WallClock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

WallClock& system_wall_clock() {
  static SystemWallClock clock;
  return clock;
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
  // floor rounds down: 1.9 s gives 1, and -0.5 s gives -1, which the next line turns into 0 before
  // the cast to unsigned could wrap it to a huge number.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace kestal
