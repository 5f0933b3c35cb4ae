#include "keys/hook_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestal {
namespace {

// One report to the watch: who saw a key event with which stamp, and when the loop got it.
struct Report {
  enum class Who { Hook, Raw, Start, Stop };
  Who who;
  EventTick stamp = 0;
  KeyTime at = 0;
};

Report hook(EventTick stamp) { return {Report::Who::Hook, stamp}; }
Report raw(EventTick stamp, KeyTime at) { return {Report::Who::Raw, stamp, at}; }
Report start(EventTick installed_at = 0) { return {Report::Who::Start, installed_at}; }
Report stop() { return {Report::Who::Stop}; }

struct WatchCase {
  std::string name;
  std::vector<Report> reports;
  std::optional<KeyTime> deadline;  // after the reports
};

TEST(HookWatch, DeadlineAfterReports) {
  const KeyTime grace = hook_watch_grace_ms;
  const std::vector<WatchCase> cases{
      {"nothing reported", {start()}, std::nullopt},
      {"the hook saw the event, then raw input reported it", {start(), hook(100), raw(100, 5)}, std::nullopt},
      {"raw input first, the hook a moment later", {start(), raw(100, 5), hook(100)}, std::nullopt},
      {"the loop got the raw input a second after the hook: the stamps still match",
       {start(), hook(100), raw(100, 1100)}, std::nullopt},
      {"raw input alone after install", {start(), raw(50, 7)}, 7 + grace},
      {"one event the hook missed among events it saw",
       {start(), hook(100), raw(100, 100), raw(133, 133), hook(166), raw(166, 166)}, 133 + grace},
      {"two events in one tick, both seen", {start(), hook(100), hook(100), raw(100, 1), raw(100, 2)}, std::nullopt},
      {"two events in one tick, one missed", {start(), hook(100), raw(100, 1), raw(100, 2)}, 2 + grace},
      {"the first unseen event sets the deadline", {start(), raw(50, 3), raw(70, 700), raw(90, 1200)}, 3 + grace},
      {"a hook event matching a late one clears only that one", {start(), raw(50, 3), raw(60, 4), hook(50)}, 4 + grace},
      {"raw input stamped before the hook was installed", {start(1000), raw(990, 5), raw(1000, 6)}, std::nullopt},
      {"raw input stamped after the install", {start(1000), raw(1001, 5)}, 5 + grace},
      {"the tick count wrapped after the install", {start(0xFFFFFFF0u), raw(0x10, 5)}, 5 + grace},
      {"not watched before the hook is installed", {raw(50, 1), hook(60)}, std::nullopt},
      {"removing the hook forgets what was unseen", {start(), raw(50, 1), stop(), raw(60, 2)}, std::nullopt},
      {"a new install starts afresh", {start(), hook(10), stop(), start(15), raw(20, 20)}, 20 + grace},
  };
  for (const auto& c : cases) {
    HookWatch watch;
    for (const auto& r : c.reports) {
      switch (r.who) {
        case Report::Who::Hook: watch.hook_saw_key(r.stamp); break;
        case Report::Who::Raw: watch.raw_key(r.stamp, r.at); break;
        case Report::Who::Start: watch.start(r.stamp); break;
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
  EXPECT_FALSE(watch.hook_gone(5000 + hook_watch_grace_ms - 1));
  EXPECT_TRUE(watch.hook_gone(5000 + hook_watch_grace_ms));
  watch.hook_saw_key(7000);
  EXPECT_TRUE(watch.hook_gone(9000)) << "a later event the hook saw does not account for the one it missed";
}

TEST(HookWatch, EventsRawInputNeverReportsDoNotCrowdOutTheMatch) {
  // Raw input may never report an event the hook swallowed; many of them must not keep the
  // hook's latest events from matching.
  HookWatch watch;
  watch.start(0);
  for (EventTick stamp = 1; stamp <= 100; ++stamp) watch.hook_saw_key(stamp);
  watch.raw_key(100, 1);
  EXPECT_EQ(watch.deadline(), std::nullopt);
}

}  // namespace
}  // namespace kestal
