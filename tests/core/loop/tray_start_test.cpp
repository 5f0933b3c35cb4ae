// The tray's icon while the notification area is late, and the end of the session.
#include "loop/tray_start.h"

#include <gtest/gtest.h>

#include "core/loop/loop_fakes.h"
#include "core/tray/tray_fakes.h"
#include "loop/main_loop.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;

class TrayStart : public ::testing::Test {
 protected:
  void SetUp() override {
    state.tray = test::fake_tray(screen);
    state.web_context = fakes.web;
  }

  void begin(bool background) { begin_tray(state, fakes.clock.now(), background); }
  ControlFlow handle(LoopInput input) {
    ControlFlow flow = ControlFlow::exit(99);
    handle_loop_input(std::move(input), state, flow, fakes.ports);
    return flow;
  }
  // Lets the time pass to the deadline the loop asked for, as the loop's wait would.
  ControlFlow wake_at(const ControlFlow& flow) {
    EXPECT_EQ(flow.kind, ControlFlow::Kind::WaitUntil);
    fakes.clock.at = flow.deadline;
    return handle(DeadlinePassed{});
  }

  test::TrayScreen screen;
  AppState state;
  test::FakePorts fakes;
};

TEST_F(TrayStart, AnIconTheAreaTakesAtOnceWaitsForNothing) {
  begin(true);
  EXPECT_EQ(screen.adds, 1);
  EXPECT_EQ(next_wake_up(state, std::nullopt), ControlFlow::wait()) << "no wake-up of its own";
  EXPECT_EQ(handle(event::ShowMainWindow{}), ControlFlow::wait());
  EXPECT_EQ(screen.adds, 1);
}

TEST_F(TrayStart, TheLoopRunsWhileTheAreaIsLateAndTheIconComesWithIt) {
  screen.area_up = false;
  const auto start = fakes.clock.now();
  begin(true);
  ControlFlow flow = next_wake_up(state, std::nullopt);
  ASSERT_EQ(flow, ControlFlow::wait_until(start + tray_retry_interval));

  // Events are handled meanwhile, and the tray follows them although it is not shown yet.
  fakes.clock.advance(100ms);
  EXPECT_EQ(handle(event::ShowMainWindow{}), ControlFlow::wait_until(start + tray_retry_interval));
  EXPECT_TRUE(state.main_window);
  handle(event::ServiceRunning{true});
  EXPECT_EQ(screen.tooltip, "Kestal: running");

  flow = wake_at(flow);
  EXPECT_EQ(screen.adds, 2);
  EXPECT_EQ(flow, ControlFlow::wait_until(start + 2 * tray_retry_interval)) << "asked again every half second";

  // Explorer comes up and says so: the icon is asked for at once, with what the tray shows now.
  screen.area_up = true;
  fakes.clock.advance(200ms);
  EXPECT_EQ(handle(TaskbarCreated{}), ControlFlow::wait());
  EXPECT_EQ(screen.adds, 3);
  EXPECT_EQ(screen.shown_tooltip, "Kestal: running");
  EXPECT_TRUE(fakes.log.lines.empty());
  EXPECT_EQ(handle(DeadlinePassed{}), ControlFlow::wait());
  EXPECT_EQ(screen.adds, 3) << "nothing more to ask";
}

TEST_F(TrayStart, AnAreaThatNeverComesEndsABackgroundStartAfterTwentySeconds) {
  for (const bool background : {true, false}) {
    SCOPED_TRACE(background ? "background start" : "normal start");
    screen = test::TrayScreen{};
    screen.area_up = false;
    fakes.log.lines.clear();
    state.tray = test::fake_tray(screen);
    const auto start = fakes.clock.now();
    begin(background);
    ControlFlow flow = next_wake_up(state, std::nullopt);
    while (flow.kind == ControlFlow::Kind::WaitUntil) {
      ASSERT_LE(flow.deadline, start + tray_patience + tray_retry_interval);
      flow = wake_at(flow);
    }
    EXPECT_GE(fakes.clock.now(), start + tray_patience) << "not given up early";
    EXPECT_EQ(screen.adds, 1 + 40);
    EXPECT_EQ(fakes.log.lines, std::vector<std::string>{"no tray icon: adding the tray icon failed (error 1460)"});
    EXPECT_FALSE(state.tray);
    EXPECT_TRUE(screen.removed);
    EXPECT_EQ(flow, background ? ControlFlow::exit(0) : ControlFlow::wait());
  }
}

TEST_F(TrayStart, AnExplorerRestartPutsTheShownIconBack) {
  begin(false);
  handle(event::ControlChanged{Controller{"Phone", "f", "u", std::string("Ann"), false}});
  handle(event::ServiceRunning{true});
  EXPECT_EQ(handle(TaskbarCreated{}), ControlFlow::wait());
  EXPECT_EQ(screen.adds, 2);
  EXPECT_EQ(screen.shown_tooltip, "Kestal: Ann (Phone) is controlling this PC");
  EXPECT_TRUE(fakes.log.lines.empty());
}

// Explorer announces the taskbar before it takes icons; the icon is asked for as at a start
// until the taskbar takes it or twenty seconds pass.
TEST_F(TrayStart, AnExplorerThatIsStillStartingGetsTheIconOnceItTakesIt) {
  for (const bool background : {true, false}) {
    SCOPED_TRACE(background ? "background start" : "normal start");
    state.tray.reset();
    screen = test::TrayScreen{};
    state.tray = test::fake_tray(screen);
    begin(background);
    handle(event::ServiceRunning{true});
    screen.area_up = false;
    const auto restart = fakes.clock.now();
    ControlFlow flow = handle(TaskbarCreated{});
    ASSERT_EQ(flow, ControlFlow::wait_until(restart + tray_retry_interval));
    for (int k = 0; k < 5; ++k) flow = wake_at(flow);
    EXPECT_EQ(screen.adds, 1 + 1 + 5) << "asked every half second";
    screen.area_up = true;
    flow = wake_at(flow);
    EXPECT_EQ(flow, ControlFlow::wait()) << "nothing more to ask";
    EXPECT_EQ(screen.adds, 1 + 1 + 6);
    EXPECT_EQ(screen.shown_tooltip, "Kestal: running");
    EXPECT_TRUE(fakes.log.lines.empty());
  }
}

// Neither a start at sign-in nor one whose icon was still waiting for the area ends because a
// restarted Explorer never takes the icon; the next restart of Explorer gets it back.
TEST_F(TrayStart, AnExplorerThatNeverTakesTheIconIsLoggedOnceAndTheRunGoesOn) {
  struct Case {
    const char* name;
    bool background;
    bool shown_before;  // else the start's own wait is still under way
  };
  for (const Case& c : {Case{"shown, background", true, true}, Case{"shown, normal", false, true},
                        Case{"waiting at sign-in", true, false}}) {
    SCOPED_TRACE(c.name);
    state.tray.reset();
    screen = test::TrayScreen{};
    screen.area_up = c.shown_before;
    fakes.log.lines.clear();
    state.tray = test::fake_tray(screen);
    begin(c.background);
    fakes.clock.advance(15s);
    screen.area_up = false;
    const auto restart = fakes.clock.now();
    ControlFlow flow = handle(TaskbarCreated{});
    while (flow.kind == ControlFlow::Kind::WaitUntil) {
      ASSERT_LE(flow.deadline, restart + tray_patience + tray_retry_interval);
      flow = wake_at(flow);
    }
    EXPECT_GE(fakes.clock.now(), restart + tray_patience) << "its own twenty seconds, not the start's";
    EXPECT_EQ(flow, ControlFlow::wait()) << "the run goes on";
    EXPECT_EQ(fakes.log.lines, std::vector<std::string>{"no tray icon: adding the tray icon failed (error 1460)"});
    ASSERT_TRUE(state.tray) << "kept for the next restart";
    EXPECT_FALSE(screen.removed);
    const int adds = screen.adds;

    // Without the icon the app waits for nothing of the tray's, and events still go to it.
    fakes.clock.advance(60s);
    EXPECT_EQ(handle(event::ServiceRunning{true}), ControlFlow::wait());
    EXPECT_EQ(screen.tooltip, "Kestal: running");
    EXPECT_EQ(screen.adds, adds);

    screen.area_up = true;
    EXPECT_EQ(handle(TaskbarCreated{}), ControlFlow::wait());
    EXPECT_EQ(screen.adds, adds + 1);
    EXPECT_EQ(screen.shown_tooltip, "Kestal: running");
    EXPECT_EQ(fakes.log.lines.size(), 1u);
  }
}

// The run asks to be started again (after a crash, or a setup that closed it) once, when the
// notification area first takes the icon: never for an icon that never came, and not again when
// a restarted Explorer takes it back.
TEST_F(TrayStart, TheFirstShownIconIsToldOnce) {
  struct Case {
    const char* name;
    int late_tries;  // how many tries the area refuses first; -1: it never takes the icon
    int shown_before;  // what has been told once the start's try is over
    int shown_after;   // once every try and two Explorer restarts are over
  };
  for (const Case& c : {Case{"taken at once", 0, 1, 1}, Case{"taken on the third try", 2, 0, 1},
                        Case{"never taken", -1, 0, 0}}) {
    SCOPED_TRACE(c.name);
    screen = test::TrayScreen{};
    screen.area_up = c.late_tries == 0;
    state.tray = test::fake_tray(screen);
    int shown = 0;
    state.tray->when_first_shown = [&] { ++shown; };
    begin(false);
    EXPECT_EQ(shown, c.shown_before);
    ControlFlow flow = next_wake_up(state, std::nullopt);
    for (int tries = 1; flow.kind == ControlFlow::Kind::WaitUntil; ++tries) {
      if (tries == c.late_tries) screen.area_up = true;
      flow = wake_at(flow);
    }
    for (int restarts = 0; restarts < 2 && state.tray; ++restarts) {
      screen.area_up = true;
      handle(TaskbarCreated{});
    }
    EXPECT_EQ(shown, c.shown_after);
  }
}

// The session's end and a close asked of the whole program (taskkill, the Restart Manager's
// WM_CLOSE to our hidden windows) end the run alike; neither is a quit of the local service.
TEST_F(TrayStart, TheSessionsEndAndACloseOfTheProgramWriteWhatWaitsRemoveTheIconAndEnd) {
  const struct {
    const char* name;
    LoopInput input;
  } cases[] = {
      {"an installer closes the app", SessionEnd{true}},
      {"sign-out", SessionEnd{false}},
      {"taskkill closes the program", ProgramCloseRequested{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen = test::TrayScreen{};
    state.tray = test::fake_tray(screen);
    state.service_running = ServiceState::Running;
    begin(false);
    state.main_window = test::fake_window(100);
    handle(WindowEvent{100, WindowEvent::Kind::Moved});
    ASSERT_TRUE(state.place_save_deadline);
    const int quits = fakes.service.quit_workers;
    const std::size_t finished = fakes.log.finished_at.size();
    EXPECT_EQ(handle(c.input), ControlFlow::exit(0));
    EXPECT_TRUE(screen.removed);
    EXPECT_FALSE(state.tray);
    EXPECT_TRUE(state.dirty_windows.empty()) << "places are written now, not a second later";
    EXPECT_FALSE(state.place_save_deadline);
    EXPECT_EQ(fakes.log.finished_at.size() - finished, 1u) << "the log's lines are on the disk before the end";
    EXPECT_EQ(fakes.service.quit_workers, quits) << "the local service is not ours to stop";
  }
}

TEST_F(TrayStart, TheSessionsEndWhileTheIconStillWaitsEndsToo) {
  screen.area_up = false;
  begin(true);
  EXPECT_EQ(handle(SessionEnd{false}), ControlFlow::exit(0));
  EXPECT_FALSE(state.tray);
  EXPECT_EQ(screen.adds, 1) << "not asked again on the way out";
}

}  // namespace
}  // namespace kestal
