// The main loop wakes the keyboard: at its deadline, and when the hook procedure asks.

#include <gtest/gtest.h>

#include "core/loop/loop_fakes.h"
#include "loop/main_loop.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;

class KeyTimersLoop : public ::testing::Test {
 protected:
  ControlFlow handle(LoopInput input) {
    ControlFlow flow = ControlFlow::exit(99);
    handle_loop_input(std::move(input), state, flow, fakes.ports);
    return flow;
  }
  std::chrono::steady_clock::time_point in(std::chrono::milliseconds ms) const { return fakes.clock.at + ms; }

  test::FakePorts fakes;
  AppState state;
};

TEST_F(KeyTimersLoop, KeyTimersChangedRunsTheTimersAndWaitsForTheKeyDeadline) {
  fakes.key_timers.deadline = in(2000ms);
  EXPECT_EQ(handle(event::KeyTimersChanged{}), ControlFlow::wait_until(in(2000ms)));
  EXPECT_EQ(fakes.key_timers.runs, 1);

  fakes.key_timers.deadline.reset();
  EXPECT_EQ(handle(event::KeyTimersChanged{}), ControlFlow::wait()) << "nothing held: no time-out";
  EXPECT_EQ(fakes.key_timers.runs, 2);
}

TEST_F(KeyTimersLoop, APassedDeadlineRunsTheTimers) {
  EXPECT_EQ(handle(DeadlinePassed{}), ControlFlow::wait());
  EXPECT_EQ(fakes.key_timers.runs, 1);
}

TEST_F(KeyTimersLoop, OtherEventsLeaveTheTimersAloneButKeepTheirDeadline) {
  fakes.key_timers.deadline = in(700ms);
  EXPECT_EQ(handle(event::ShowMainWindow{}), ControlFlow::wait_until(in(700ms)));
  EXPECT_EQ(fakes.key_timers.runs, 0);
}

TEST_F(KeyTimersLoop, WaitsForTheEarlierOfKeyAndPlaceSaveDeadlines) {
  state.place_save_deadline = in(1000ms);
  EXPECT_EQ(next_wake_up(state, in(400ms)), ControlFlow::wait_until(in(400ms)));
  EXPECT_EQ(next_wake_up(state, in(1500ms)), ControlFlow::wait_until(in(1000ms)));
  EXPECT_EQ(next_wake_up(state, std::nullopt), ControlFlow::wait_until(in(1000ms)));
  state.place_save_deadline.reset();
  EXPECT_EQ(next_wake_up(state, in(1500ms)), ControlFlow::wait_until(in(1500ms)));
}

TEST_F(KeyTimersLoop, AnExitIsNotTurnedIntoAWait) {
  fakes.key_timers.deadline = in(300ms);
  EXPECT_EQ(handle(SessionEnd{}), ControlFlow::exit(0));
}

}  // namespace
}  // namespace kestal
