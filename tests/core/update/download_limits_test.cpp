#include "update/download_limits.h"

#include <gtest/gtest.h>

namespace kestal {
namespace {

using namespace std::chrono_literals;
using Clock = DownloadTimer::Clock;

const Clock::time_point start = Clock::time_point{} + 1000h;
constexpr std::uint64_t KiB = 1024;

struct Arrival {
  std::chrono::milliseconds at;
  std::uint64_t bytes;
};

TEST(DownloadLimits, EachDownloadEndsAtTheFirstLimitItReaches) {
  const std::string whole_text = "it took longer than 2 minutes";
  const std::string whole_setup = "it took longer than 2 hours";
  const std::string stalled = "less than 64 KiB came in 60 seconds";
  const struct {
    const char* what;
    DownloadLimits limits;
    std::vector<Arrival> arrivals;
    std::chrono::milliseconds ends;  // the deadline, and the first instant a limit is reached
    std::string why;
  } cases[] = {
      {"a text file that trickles", text_file_limits, {{1s, 1}, {59s, 1}, {118s, 1}}, 120s, whole_text},
      {"a text file that never starts", text_file_limits, {}, 120s, whole_text},
      {"a setup that sends a byte every 59 seconds", setup_download_limits, {{1s, 1}, {59s, 1}}, 60s, stalled},
      {"a setup that sends nothing", setup_download_limits, {}, 60s, stalled},
      {"a setup that stops after its first megabyte", setup_download_limits, {{1s, 1024 * KiB}}, 61s, stalled},
      // 40 KiB at 10 s and again at 50 s: the minute from 10 s to 70 s holds only the second.
      {"a setup that slows down", setup_download_limits, {{10s, 40 * KiB}, {50s, 40 * KiB}}, 70s, stalled},
      {"a setup at exactly 64 KiB a minute",
       setup_download_limits,
       {{0s, 64 * KiB}, {59s, 64 * KiB}, {118s, 64 * KiB}},
       178s,
       stalled},
      {"limits made short", DownloadLimits{6s, 64 * KiB, 3s}, {{1s, 100 * KiB}, {3s, 100 * KiB}, {5s, 100 * KiB}}, 6s,
       "it took longer than 6 seconds"},
      {"a stall of a short limit", DownloadLimits{6s, 64 * KiB, 3s}, {{1s, 1}}, 3s, "less than 64 KiB came in 3 seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadTimer timer(c.limits, start);
    for (const Arrival& a : c.arrivals) timer.received(a.bytes, start + a.at);
    EXPECT_EQ(timer.deadline(), start + c.ends);
    EXPECT_EQ(timer.limit_reached(start + c.ends - 1ms), std::nullopt);
    EXPECT_EQ(timer.limit_reached(start + c.ends), c.why);
  }
}

TEST(DownloadLimits, ASteadySetupRunsUntilTheWholeLimit) {
  DownloadTimer timer(setup_download_limits, start);
  for (auto at = 0s; at < 2h; at += 30s) {
    timer.received(64 * KiB, start + at);
    ASSERT_EQ(timer.limit_reached(start + at), std::nullopt) << at.count();
    ASSERT_GT(timer.deadline(), start + at) << at.count();
  }
  EXPECT_EQ(timer.deadline(), start + 2h);
  EXPECT_EQ(timer.limit_reached(start + 2h), "it took longer than 2 hours");
}

TEST(DownloadLimits, TheMessageNamesTheLimit) {
  EXPECT_EQ(download_stopped_message("it took longer than 2 minutes"),
            "The download stopped (it took longer than 2 minutes). Try again.");
}

}  // namespace
}  // namespace kestal
