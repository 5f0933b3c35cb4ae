#include "keys/hook_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestal {
namespace {

// One report to the watch: who saw a key-down, and when.
struct Report {
  enum class Who { Hook, Raw, Start, Stop };
  Who who;
  KeyTime at = 0;
};

Report hook(KeyTime at) { return {Report::Who::Hook, at}; }
Report raw(KeyTime at) { return {Report::Who::Raw, at}; }
Report start() { return {Report::Who::Start}; }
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
      {"the hook saw the key just before raw input", {start(), hook(100), raw(101)}, std::nullopt},
      {"raw input first, the hook a moment later", {start(), raw(100), hook(103)}, std::nullopt},
      {"raw input within the grace of the hook's last key", {start(), hook(100), raw(100 + grace)}, std::nullopt},
      {"raw input alone after install", {start(), raw(50)}, 50 + grace},
      {"raw input past the grace of the hook's last key", {start(), hook(100), raw(101 + grace)}, 101 + grace + grace},
      {"the first unseen key-down sets the deadline", {start(), raw(50), raw(700), raw(1200)}, 50 + grace},
      {"a hook key-down after a late one clears it", {start(), raw(50), hook(900), raw(910)}, std::nullopt},
      {"not watched before the hook is installed", {raw(50), hook(60)}, std::nullopt},
      {"removing the hook forgets what was unseen", {start(), raw(50), stop(), raw(60)}, std::nullopt},
      {"a new install starts afresh", {start(), hook(10), stop(), start(), raw(20)}, 20 + grace},
  };
  for (const auto& c : cases) {
    HookWatch watch;
    for (const auto& r : c.reports) {
      switch (r.who) {
        case Report::Who::Hook: watch.hook_saw_key_down(r.at); break;
        case Report::Who::Raw: watch.raw_key_down(r.at); break;
        case Report::Who::Start: watch.start(); break;
        case Report::Who::Stop: watch.stop(); break;
      }
    }
    EXPECT_EQ(watch.deadline(), c.deadline) << c.name;
  }
}

TEST(HookWatch, GoneOnlyOnceTheGraceHasPassed) {
  HookWatch watch;
  watch.start();
  watch.raw_key_down(5000);
  EXPECT_FALSE(watch.hook_gone(5000 + hook_watch_grace_ms - 1));
  EXPECT_TRUE(watch.hook_gone(5000 + hook_watch_grace_ms));
  watch.hook_saw_key_down(7000);
  EXPECT_FALSE(watch.hook_gone(9000)) << "a hook that reports again is alive";
}

}  // namespace
}  // namespace kestal
