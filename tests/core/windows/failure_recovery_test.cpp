/*
 * Checks the rules for what to do when a WebView2 process fails, with fixed times instead of the
 * real clock. decide_failure maps a kind and a time to a decision and updates the list of past
 * failures that the caller owns; repeats_unresponsive does the same with the time of the last busy
 * report, telling one long hang from a new one. Both change their last argument, so each table
 * checks the returned value and the state left behind.
 */
#include "windows/failure_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestal {
namespace {

using namespace std::chrono_literals;
using D = FailureDecision;
using Instant = std::chrono::steady_clock::time_point;

const Instant t0 = Instant{} + 1000h;

// Up to three recoveries fit into a minute; a failure exactly 60 s old no longer counts. At 61 s
// with failures at 0, 1 and 2 s, the first two are dropped and the list becomes 2 s and 61 s. A
// GiveUp is not added to the list, and a kind that yields Nothing leaves even expired entries in
// place.
TEST(DecideFailure, RecoversThreeTimesAMinuteThenGivesUp) {
  const struct {
    const char* what;
    std::vector<std::chrono::milliseconds> earlier;  // past failures, as offsets from t0
    // Signed, so that the table can hold -1 as well.
    std::int32_t kind;
    std::chrono::milliseconds now;
    D decision;
    std::vector<std::chrono::milliseconds> after;
  } cases[] = {
      {"render process exited", {}, 1, 0ms, D::Reload, {0ms}},
      {"render process hung", {}, 2, 0ms, D::Reload, {0ms}},
      {"browser process exited", {}, 0, 0ms, D::Recreate, {0ms}},
      {"third within a minute", {0ms, 20s}, 1, 40s, D::Reload, {0ms, 20s, 40s}},
      {"fourth within 59 s", {0ms, 20s, 40s}, 1, 59s, D::GiveUp, {0ms, 20s, 40s}},
      {"fourth rebuild too", {0ms, 20s, 40s}, 0, 59s, D::GiveUp, {0ms, 20s, 40s}},
      {"oldest exactly 60 s old", {0ms, 20s, 40s}, 1, 60s, D::Reload, {20s, 40s, 60s}},
      {"oldest 59.999 s old", {0ms, 20s, 40s}, 1, 59999ms, D::GiveUp, {0ms, 20s, 40s}},
      {"61 s after the first of three", {0ms, 1s, 2s}, 1, 61s, D::Reload, {2s, 61s}},
      {"GPU process exit", {0ms}, 6, 1s, D::Nothing, {0ms}},
      {"GPU process exit keeps old failures", {0ms}, 6, 5min, D::Nothing, {0ms}},
      {"kind 3", {}, 3, 0ms, D::Nothing, {}},
      {"negative kind is huge unsigned", {}, -1, 0ms, D::Nothing, {}},
  };
  for (const auto& c : cases) {
    std::vector<Instant> failures;
    for (auto offset : c.earlier) failures.push_back(t0 + offset);
    std::vector<Instant> expected;
    for (auto offset : c.after) expected.push_back(t0 + offset);
    EXPECT_EQ(decide_failure(c.kind, t0 + c.now, failures), c.decision) << c.what;
    EXPECT_EQ(failures, expected) << c.what;
  }
}

// A report of kind 2 repeats the last one when less than 30 s have passed, and moves the stored
// time either way. The gap thus runs from the latest report, not from the start of the spell.
// Kinds 0 and 1 clear the time, while kind 6 leaves it.
TEST(RepeatsUnresponsive, OneBusySpellIsOneEpisode) {
  const struct {
    const char* what;
    std::optional<std::chrono::milliseconds> last_busy;  // as an offset from t0
    std::uint32_t kind;
    std::chrono::milliseconds now;
    bool repeat;
    std::optional<std::chrono::milliseconds> after;
  } cases[] = {
      {"first report", std::nullopt, 2, 0ms, false, 0ms},
      {"again three seconds later", 0ms, 2, 3s, true, 3s},
      {"again just inside the gap", 0ms, 2, 29999ms, true, 29999ms},
      {"a new spell after the gap", 0ms, 2, 30s, false, 30s},
      {"the renderer exited", 0ms, 1, 3s, false, std::nullopt},
      {"the browser exited", 0ms, 0, 3s, false, std::nullopt},
      {"a GPU process exit changes nothing", 0ms, 6, 3s, false, 0ms},
  };
  for (const auto& c : cases) {
    std::optional<Instant> last_busy;
    if (c.last_busy) last_busy = t0 + *c.last_busy;
    EXPECT_EQ(repeats_unresponsive(c.kind, t0 + c.now, last_busy), c.repeat) << c.what;
    EXPECT_EQ(last_busy, c.after ? std::optional<Instant>(t0 + *c.after) : std::nullopt) << c.what;
  }
}

// The GiveUp at 59 s is not recorded and the failure at 0 s has expired by 61 s, so only 20 s and
// 40 s count then and a reload is allowed again.
TEST(DecideFailure, FourRenderFailuresIn59SecondsThenOneAfter61) {
  std::vector<Instant> failures;
  std::vector<D> decisions;
  for (auto at : {0s, 20s, 40s, 59s, 61s}) decisions.push_back(decide_failure(1, t0 + at, failures));
  EXPECT_EQ(decisions, (std::vector<D>{D::Reload, D::Reload, D::Reload, D::GiveUp, D::Reload}));
}

// The count lives only in the list passed in, so a window that has used up its three recoveries
// does not affect another.
TEST(DecideFailure, WindowsAreCountedSeparately) {
  std::vector<Instant> first, second;
  for (auto at : {0s, 1s, 2s}) decide_failure(1, t0 + at, first);
  EXPECT_EQ(decide_failure(1, t0 + 3s, first), D::GiveUp);
  EXPECT_EQ(decide_failure(0, t0 + 3s, second), D::Recreate);
}

TEST(FailureLogLine, NamesTheKindAndTheDecision) {
  EXPECT_EQ(failure_log_line(1, D::Reload), "a WebView2 process failed (kind 1): Reload");
  EXPECT_EQ(failure_log_line(0, D::Recreate), "a WebView2 process failed (kind 0): Recreate");
  EXPECT_EQ(failure_log_line(6, D::Nothing), "a WebView2 process failed (kind 6): Nothing");
  EXPECT_EQ(failure_log_line(2, D::GiveUp), "a WebView2 process failed (kind 2): GiveUp");
}

}  // namespace
}  // namespace kestal
