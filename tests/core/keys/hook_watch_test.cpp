/*
 * A watch is fed key events from two sources, the hook and raw input, and must tell when the hook
 * has stopped seeing keys. Raw reports that no hook event answers count against the hook; the
 * second one sets a deadline, and the hook is gone once that passes. Any hook event as late as
 * those reports clears them, and stopping forgets everything. The other tests cover the two
 * helpers that filter raw reports and place event stamps on the loop's clock.
 */
#include "keys/hook_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestal {
namespace {

// One report to the watch: who saw a key event that happened when, and when the loop got it.
struct Report {
  enum class Who { Hook, Raw, Start, Stop };
  Who who;
  // For Start this is the time of the install, and Stop leaves it unused.
  KeyTime happened = 0;
  // Only Raw reports use it. It can be much later than the event itself when the loop was busy.
  KeyTime at = 0;
};

Report hook(KeyTime happened) { return {Report::Who::Hook, happened}; }
Report raw(KeyTime happened, KeyTime at) { return {Report::Who::Raw, happened, at}; }
// Without an argument the install is at time 0, well before the events in the cases.
Report start(KeyTime installed_at = 0) { return {Report::Who::Start, installed_at}; }
Report stop() { return {Report::Who::Stop}; }

struct WatchCase {
  std::string name;
  std::vector<Report> reports;
  // No value means that no alarm is pending.
  std::optional<KeyTime> deadline;  // after the reports
};

TEST(HookWatch, DeadlineAfterReports) {
  const KeyTime grace = hook_watch_grace_ms;
  // A raw stamp may be this much later than the hook's and still count as the same event: after
  // hook(1000), 1000 + slack is answered and 1000 + slack + 1 is not. The same allowance follows
  // the install time.
  const KeyTime slack = hook_watch_stamp_slack_ms;
  // The deadline runs from the arrival of the second unanswered report, not from its stamp:
  // raw(1033, 1040) gives 1040 + grace. A third report does not push it back. The cases at 1 << 32
  // show that times beyond 32 bits are not cut short.
  const std::vector<WatchCase> cases{
      {"nothing reported", {start()}, std::nullopt},
      {"the hook saw the events, then raw input reported them",
       {start(), hook(1000), hook(1100), raw(1000, 1200), raw(1100, 1200)}, std::nullopt},
      {"raw input first, the hook a moment later", {start(), raw(1000, 1000), raw(1030, 1030), hook(1000)},
       std::nullopt},
      {"raw input stamped a little later than the hook", {start(), hook(1000), raw(1000 + slack, 1005)}, std::nullopt},
      {"a burst the hook saw long before the loop read its raw input",
       {start(), hook(1000), hook(1010), hook(1020), hook(1030), hook(1040), hook(1050), hook(1060), hook(1070),
        hook(1080), hook(1090), hook(1100), hook(1110), hook(1120), hook(1130), hook(1140), hook(1150), hook(1160),
        raw(1000, 2200), raw(1160, 2200)},
       std::nullopt},
      {"one report the hook did not see raises no alarm", {start(), raw(1000, 1000)}, std::nullopt},
      {"raw input keeps coming while the hook sees nothing", {start(), raw(1000, 1000), raw(1033, 1040)},
       1040 + grace},
      {"the second unanswered report sets the deadline", {start(), raw(1000, 1000), raw(1033, 1040), raw(1066, 1070)},
       1040 + grace},
      {"the hook seeing any event answers everything before it",
       {start(), raw(1000, 1000), raw(1033, 1040), hook(1066)}, std::nullopt},
      {"after the hook's last event, raw input of later ones keeps coming",
       {start(), hook(1000), raw(1000, 1001), raw(1000 + slack + 1, 1200), raw(1400, 1400)}, 1400 + grace},
      {"a report the hook answered, then a lone one a minute later",
       {start(), raw(1000, 1000), hook(1000), raw(60000, 60000)}, std::nullopt},
      {"raw input stamped before the hook was installed", {start(5000), raw(4990, 5001), raw(5000, 5002)},
       std::nullopt},
      {"raw input stamped after the install", {start(5000), raw(5000 + slack + 1, 5200), raw(5300, 5300)},
       5300 + grace},
      {"not watched before the hook is installed", {raw(1000, 1000), raw(1100, 1100)}, std::nullopt},
      {"removing the hook forgets what was unanswered", {start(), raw(1000, 1000), raw(1100, 1100), stop()},
       std::nullopt},
      {"a new install starts afresh",
       {start(), hook(900), stop(), start(950), raw(1000 + slack, 1100), raw(1200, 1200)}, 1200 + grace},
      {"an install long ago still lets later raw input count",
       {start(1000), raw(KeyTime{1} << 32, KeyTime{1} << 32), raw((KeyTime{1} << 32) + 40, (KeyTime{1} << 32) + 40)},
       (KeyTime{1} << 32) + 40 + grace},
  };
  for (const auto& c : cases) {
    // A new watch for each case, so nothing unanswered carries over.
    HookWatch watch;
    for (const auto& r : c.reports) {
      switch (r.who) {
        case Report::Who::Hook: watch.hook_saw_key(r.happened); break;
        case Report::Who::Raw: watch.raw_key(r.happened, r.at); break;
        case Report::Who::Start: watch.start(r.happened); break;
        case Report::Who::Stop: watch.stop(); break;
      }
    }
    EXPECT_EQ(watch.deadline(), c.deadline) << c.name;
  }
}

TEST(HookWatch, GoneOnlyOnceTheGraceHasPassed) {
  HookWatch watch;
  watch.start(0);
  watch.raw_key(5000, 5000);
  watch.raw_key(5030, 5030);
  // The second report came at 5030. One millisecond before the grace is over the hook still counts
  // as present, and at the exact end it is gone.
  EXPECT_FALSE(watch.hook_gone(5030 + hook_watch_grace_ms - 1));
  EXPECT_TRUE(watch.hook_gone(5030 + hook_watch_grace_ms));
}

TEST(HookWatch, RawReportsOfEventsTheHookCannotSee) {
  // Reports the hook would not see must not count against it. The virtual-key code 254 is the last
  // that passes; 255 and above are left out, as is the overrun code even with an ordinary key.
  const struct {
    const char* name;
    RawKeyReport report;
    bool seen;
  } cases[] = {
      {"an ordinary key", {100, 0x1E, 0x41}, true},
      {"an overrun: too many keys down", {100, keyboard_overrun_make_code, 0x41}, false},
      {"a key without a virtual-key code", {100, 0x6F, 255}, false},
      {"a virtual-key code past a byte", {100, 0x6F, 256}, false},
      {"the highest virtual-key code", {100, 0x6F, 254}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(hook_sees(c.report), c.seen) << c.name;
}

// The age is the tick count minus the stamp in 32-bit unsigned arithmetic, so it survives the
// wrap: 0x10 - 0xFFFFFFF0 is 0x20. That age is then taken from now.
TEST(StampTime, TakesOnlyTheAgeFromTheTickCountAcrossItsWrap) {
  constexpr KeyTime now = 10'000'000;
  const struct {
    const char* name;
    EventTick stamp;
    EventTick tick;
    KeyTime expected;
  } cases[] = {
      {"a stamp 30 ms old", 1000, 1030, now - 30},
      {"a stamp of this very tick", 1030, 1030, now},
      {"a stamp before the wrap, the count after it", 0xFFFFFFF0u, 0x10, now - 0x20},
      {"the count just wrapped to zero", 0xFFFFFFFFu, 0, now - 1},
      {"a stamp later than the count counts as now", 1040, 1030, now},
      {"a stamp older than the clock's base", 0, 20'000'000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(stamp_time(c.stamp, c.tick, now), c.expected) << c.name;
}

}  // namespace
}  // namespace kestal
