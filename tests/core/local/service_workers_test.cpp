#include "local/service_workers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestal {
namespace {

using namespace std::chrono_literals;

// Time moves only when a worker sleeps, or when a health check costs time.
struct FakeTime {
  std::chrono::steady_clock::time_point now{std::chrono::hours(5)};
  std::vector<std::chrono::milliseconds> sleeps;
  WorkerTiming timing() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds d) {
              sleeps.push_back(d);
              now += d;
            }};
  }
};

TEST(StartWatcher, WithoutALaunchItGivesUpAtOnce) {
  FakeTime time;
  int checks = 0;
  const auto ended = watch_start(false, [&] { return ++checks, true; }, time.timing());
  EXPECT_TRUE(std::holds_alternative<event::ServiceDidNotStart>(ended));
  EXPECT_EQ(checks, 0);
  EXPECT_TRUE(time.sleeps.empty());
}

TEST(StartWatcher, ReportsRunningOnTheFirstHealthyAnswer) {
  FakeTime time;
  const auto up_at = time.now + 10s;
  int checks = 0;
  const auto ended = watch_start(true, [&] { return ++checks, time.now >= up_at; }, time.timing());
  EXPECT_TRUE(std::get<event::ServiceRunning>(ended).running);
  EXPECT_EQ(checks, 21) << "one check at once, then one every 500 ms";
  EXPECT_EQ(time.sleeps, std::vector<std::chrono::milliseconds>(20, 500ms));
}

TEST(StartWatcher, GivesUpAfterFortyFiveSecondsCountingSlowChecks) {
  FakeTime time;
  int checks = 0;
  const auto ended = watch_start(true, [&] {
    ++checks;
    time.now += 2s;  // a refusal that takes the whole time-out
    return false;
  }, time.timing());
  EXPECT_TRUE(std::holds_alternative<event::ServiceDidNotStart>(ended));
  EXPECT_EQ(checks, 18) << "2.5 s a round within 45 s";
}

TEST(QuitWorker, Outcomes) {
  const struct {
    QuitOutcome outcome;
    int healthy_checks;  // checks that still answer before the service goes quiet
    std::size_t event_index;
    std::size_t sleeps;
  } cases[] = {
      {{QuitOutcome::Kind::stopping, ""}, 3, ApplicationEvent(event::ServiceStopped{}).index(), 3},
      {{QuitOutcome::Kind::stopping, ""}, 1000, ApplicationEvent(event::ServiceStopped{}).index(), 50},
      {{QuitOutcome::Kind::not_running, ""}, 1000, ApplicationEvent(event::ServiceStopped{}).index(), 0},
      {{QuitOutcome::Kind::failed, "Kestal answered HTTP 500."}, 1000, ApplicationEvent(event::QuitFailed{}).index(), 0},
  };
  for (const auto& c : cases) {
    FakeTime time;
    int checks = 0;
    const auto ended = run_quit([&] { return c.outcome; }, [&] { return ++checks <= c.healthy_checks; }, time.timing());
    EXPECT_EQ(ended.index(), c.event_index);
    EXPECT_EQ(time.sleeps.size(), c.sleeps) << "300 ms apart, 15 seconds at most";
    if (c.outcome.kind == QuitOutcome::Kind::failed) {
      EXPECT_EQ(std::get<event::QuitFailed>(ended).message, "Kestal answered HTTP 500.");
    }
  }
}

TEST(OneShotWorkers, EndWithTheOutcomesEvent) {
  const ApplicationEvent events[] = {
      run_disconnect({true, ""}),
      run_disconnect({false, "Kestal didn't answer: connection timed out"}),
      run_update_request({true, "Updating to 1.2.0"}),
      run_update_request({false, "Kestal answered HTTP 409."}),
  };
  EXPECT_FALSE(std::get<event::ControlChanged>(events[0]).controller);
  EXPECT_EQ(std::get<event::DisconnectFailed>(events[1]).message, "Kestal didn't answer: connection timed out");
  const auto& accepted = std::get<event::UpdateRequestDone>(events[2]);
  EXPECT_TRUE(accepted.success);
  EXPECT_EQ(accepted.message, "Updating to 1.2.0");
  EXPECT_FALSE(std::get<event::UpdateRequestDone>(events[3]).success);
}

}  // namespace
}  // namespace kestal
