/*
 * Checks how update progress becomes a taskbar state, and how often progress is posted at all. The
 * first test maps single events through taskbar_progress. The others drive UpdateProgressReports
 * with a hand-moved clock and an interval of 250 ms, and compare the events that reach its
 * callback. A change of stage is posted at once, while byte counts wait for the interval and need
 * a known size.
 */
#include "update/update_progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/fakes.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;
using Stage = event::UpdateProgress::Stage;
using State = TaskbarProgress::State;

// A bar needs a size above zero, so an unknown size and a size of 0 both show as indeterminate. A
// count beyond the size is cut back to it: 1500 of 1000 shows as 1000 of 1000. Large values pass
// through unscaled, as with half a gibibyte of one.
TEST(UpdateProgress, WhatTheTaskbarButtonShows) {
  const struct {
    const char* what;
    event::UpdateProgress progress;
    TaskbarProgress shown;
  } cases[] = {
      {"checking the signature or the digest", {Stage::Checking, 0, std::nullopt}, {State::Indeterminate, 0, 0}},
      {"the first bytes", {Stage::Downloading, 0, 1000}, {State::Normal, 0, 1000}},
      {"half way", {Stage::Downloading, 500, 1000}, {State::Normal, 500, 1000}},
      {"all of it", {Stage::Downloading, 1000, 1000}, {State::Normal, 1000, 1000}},
      {"more than announced", {Stage::Downloading, 1500, 1000}, {State::Normal, 1000, 1000}},
      {"a setup of a gibibyte", {Stage::Downloading, 1ull << 29, 1ull << 30}, {State::Normal, 1ull << 29, 1ull << 30}},
      {"no size announced", {Stage::Downloading, 500, std::nullopt}, {State::Indeterminate, 0, 0}},
      {"a size of nothing", {Stage::Downloading, 0, 0}, {State::Indeterminate, 0, 0}},
      {"the setup runs", {Stage::Ended, 0, std::nullopt}, {State::None, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(taskbar_progress(c.progress), c.shown) << c.what;
}

class Reports : public ::testing::Test {
 protected:
  test::ManualClock clock;
  std::vector<event::UpdateProgress> posted;
  // Takes the callback and the clock declared above it, so it stays last: the members it uses must
  // be built before it and destroyed after it.
  UpdateProgressReports reports{[this](event::UpdateProgress p) { posted.push_back(p); }, clock, 250ms};
};

TEST_F(Reports, StagesGoAtOnceAndCountsAtMostOnceAnInterval) {
  reports.checking();
  // Repeating the stage posts nothing, which is why the second event posted is already the start
  // of the download.
  reports.checking();  // the site's small files, one after another
  reports.download_started(4'000'000);
  // A fast download: a 64 KiB chunk every 10 ms.
  for (std::uint64_t total = 65'536; total <= 4'000'000; total += 65'536) {
    // Chunk 25 arrives at 250 ms with 1,638,400 bytes and chunk 50 at 500 ms with 3,276,800. The
    // next count would be due at 750 ms, but the last chunk comes at 610 ms.
    clock.advance(10ms);
    reports.received(total);
  }
  // The stage is posted although only 110 ms have passed since the last count. The final total of
  // 3,997,696 bytes is never posted.
  reports.checking();
  reports.ended();

  // An assertion that ends the test, because the indexes and the range between the second and the
  // last two events below need at least four.
  ASSERT_GE(posted.size(), 4u);
  EXPECT_EQ(posted.front(), (event::UpdateProgress{Stage::Checking, 0, std::nullopt}));
  EXPECT_EQ(posted[1], (event::UpdateProgress{Stage::Downloading, 0, 4'000'000}));
  EXPECT_EQ(posted[posted.size() - 2], (event::UpdateProgress{Stage::Checking, 0, std::nullopt}));
  EXPECT_EQ(posted.back(), (event::UpdateProgress{Stage::Ended, 0, std::nullopt}));
  // 61 chunks over 610 ms: two counts, at 250 and 500 ms.
  const std::vector<event::UpdateProgress> counts(posted.begin() + 2, posted.end() - 2);
  EXPECT_EQ(counts, (std::vector<event::UpdateProgress>{{Stage::Downloading, 25 * 65'536, 4'000'000},
                                                        {Stage::Downloading, 50 * 65'536, 4'000'000}}));
}

// Chunks 300 ms apart each clear the 250 ms interval. The second one brings no new bytes, so it is
// skipped although its time has come.
TEST_F(Reports, ASlowDownloadReportsEachChunkThatComesAfterAnInterval) {
  reports.download_started(1'000);
  clock.advance(300ms);
  reports.received(100);
  clock.advance(300ms);
  reports.received(100);  // nothing new arrived
  clock.advance(300ms);
  reports.received(200);
  EXPECT_EQ(posted, (std::vector<event::UpdateProgress>{{Stage::Downloading, 0, 1'000},
                                                        {Stage::Downloading, 100, 1'000},
                                                        {Stage::Downloading, 200, 1'000}}));
}

// A second between chunks is well past the interval, so it isn't the clock that holds these counts
// back. Without a size the taskbar shows the same indeterminate state for any count, so posting
// more would change nothing.
TEST_F(Reports, ADownloadOfUnknownSizeIsReportedOnce) {
  reports.download_started(std::nullopt);
  for (int k = 1; k <= 10; ++k) {
    clock.advance(1s);
    reports.received(static_cast<std::uint64_t>(k) * 65'536);
  }
  EXPECT_EQ(posted, (std::vector<event::UpdateProgress>{{Stage::Downloading, 0, std::nullopt}}));
}

// The first count comes before any stage and the other while checking. The clock is moved a full
// second in between, so the stage, not the interval, must be what stops the second one.
TEST_F(Reports, CountsOutsideADownloadAreIgnored) {
  reports.received(10);
  reports.checking();
  clock.advance(1s);
  reports.received(20);
  EXPECT_EQ(posted, (std::vector<event::UpdateProgress>{{Stage::Checking, 0, std::nullopt}}));
}

}  // namespace
}  // namespace kestal
