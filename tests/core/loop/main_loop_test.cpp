#include "loop/main_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/fakes.h"
#include "files/file_system.h"
#include "core/tray/tray_fakes.h"
#include "core/update/update_fakes.h"
#include "core/windows/fake_place_files.h"
#include "core/windows/window_fakes.h"
#include "local/update_refresh.h"
#include "windows/place_store.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;
using test::Box;

// What happened to the windows of a test, in order.
struct WindowLog {
  std::vector<WindowId> destroyed;
  std::vector<std::pair<WindowId, std::string>> titles;
};

class FakeWindow final : public test::QuietNativeWindow {
 public:
  FakeWindow(WindowId id, WindowLog& log) : id_(id), log_(log) {}
  ~FakeWindow() override { log_.destroyed.push_back(id_); }
  WindowId id() const override { return id_; }
  void set_title(std::string_view title) override { log_.titles.emplace_back(id_, title); }

 private:
  WindowId id_;
  WindowLog& log_;
};

constexpr WindowId main_id = 100;

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    update_refresh_requested.store(false);
    state.proxy = EventProxy{queue};
  }

  WebWindow window(WindowId id) {
    WebWindow made;
    made.window = std::make_unique<FakeWindow>(id, window_log);
    return made;
  }
  void with_tray() { state.tray = test::fake_tray(screen); }
  void with_main_window() { state.main_window = window(main_id); }
  void with_pc_windows(std::initializer_list<WindowId> ids) {
    for (auto id : ids) state.pc_windows.push_back(window(id));
  }

  ControlFlow handle(LoopInput input) {
    ControlFlow flow = ControlFlow::exit(99);  // the handler must set it every time
    handle_loop_input(std::move(input), state, flow, ports);
    return flow;
  }
  // Handles the input, then what the workers it started answered.
  ControlFlow handle_answered(LoopInput input) {
    ControlFlow flow = handle(std::move(input));
    service.finish_workers();
    while (auto answer = queue->take()) flow = handle(std::move(*answer));
    return flow;
  }
  ControlFlow close(WindowId id) { return handle(WindowEvent{id, WindowEvent::Kind::CloseRequested}); }
  ControlFlow move(WindowId id) { return handle(WindowEvent{id, WindowEvent::Kind::Moved}); }

  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>([] {});
  WindowLog window_log;
  test::TrayScreen screen;
  AppState state;
  test::RecordingLog log;
  test::RecordingDialogs dialogs;
  test::ManualClock clock;
  test::FakeLocalService service;
  test::FakeTaskDialogs task_dialogs;
  test::FakeShell shell;
  test::FakeDesktop desktop;
  test::FakeThemeColours theme;
  test::FakeWindowKeys window_keys;
  test::FakePlaceFiles place_files;
  PlaceStore places{place_files, FilePath("/data"), log};
  test::FakeSigninCopyWorker signin_copy;
  test::FakeUpdater updater;
  test::FakeTaskbar taskbar;
  AppConstants constants{"0.1.45", "app.kestal.example", "account.kestal.example", "https://kestal.example",
                         "https://download.kestal.example", "", "kestal-sums-v1 "};
  test::FakeKeyTimers key_timers;
  AppPorts ports{{log, dialogs, clock, shell, constants}, {service}, {task_dialogs, signin_copy}, {desktop, window_keys, places, theme}, {updater, taskbar}, {key_timers}};
};

TEST_F(MainLoop, ClosingTheMainWindowKeepsRunningWhileTheTrayExists) {
  with_tray();
  with_main_window();
  EXPECT_EQ(close(main_id), ControlFlow::wait());
  EXPECT_FALSE(state.main_window);
  EXPECT_EQ(window_log.destroyed, std::vector<WindowId>{main_id});
  EXPECT_FALSE(screen.removed);
}

TEST_F(MainLoop, ClosingTheLastWindowWithoutTrayExitsWithZero) {
  with_main_window();
  with_pc_windows({1, 2});
  EXPECT_EQ(close(1), ControlFlow::wait());
  EXPECT_EQ(close(main_id), ControlFlow::wait());
  EXPECT_EQ(close(2), ControlFlow::exit(0));
  EXPECT_EQ(window_log.destroyed, (std::vector<WindowId>{1, main_id, 2}));
}

TEST_F(MainLoop, ClosingAnUnknownWindowIsIgnored) {
  with_pc_windows({1});
  EXPECT_EQ(close(7), ControlFlow::wait());
  EXPECT_EQ(state.pc_windows.size(), 1u);
  EXPECT_TRUE(window_log.destroyed.empty());
}

TEST_F(MainLoop, AnEventWithNothingOpenDoesNotExitOnItsOwn) {
  // Only the three exit situations end the loop; a stray event with nothing shown does not.
  EXPECT_EQ(handle(event::ShowMainWindow{}), ControlFlow::wait());
  EXPECT_EQ(close(1), ControlFlow::wait());
}

TEST_F(MainLoop, PageTitlesFollowIntoTheirWindowUnlessBlank) {
  with_main_window();
  with_pc_windows({1, 2});
  handle(event::TitleChanged{2, "  Office PC  "});
  handle(event::TitleChanged{main_id, "Kestal \xe2\x80\x94 Devices"});
  handle(event::TitleChanged{1, " \t "});  // a blank title leaves the window's own
  handle(event::TitleChanged{7, "No such window"});
  const std::vector<std::pair<WindowId, std::string>> expected{{2, "  Office PC  "},
                                                               {main_id, "Kestal \xe2\x80\x94 Devices"}};
  EXPECT_EQ(window_log.titles, expected);
}

TEST_F(MainLoop, OpenInBrowserGoesToTheShell) {
  handle(event::OpenInBrowser{"https://elsewhere.example/help"});
  EXPECT_EQ(shell.opened, std::vector<std::string>{"https://elsewhere.example/help"});
}

TEST_F(MainLoop, ServiceStoppedWithTwoPcWindowsRemovesTrayAndMainWindow) {
  with_tray();
  with_main_window();
  with_pc_windows({1, 2});
  state.quitting = true;
  EXPECT_EQ(handle(event::ServiceStopped{}), ControlFlow::wait());
  EXPECT_FALSE(state.main_window);
  EXPECT_FALSE(state.tray);
  EXPECT_TRUE(screen.removed);
  EXPECT_TRUE(state.quitting);
  EXPECT_EQ(log.lines, std::vector<std::string>{"Kestal stopped; windows to other PCs stay open"});
  EXPECT_EQ(close(1), ControlFlow::wait());
  EXPECT_EQ(close(2), ControlFlow::exit(0));
}

TEST_F(MainLoop, ServiceStoppedWithoutPcWindowsExits) {
  with_tray();
  with_main_window();
  EXPECT_EQ(handle(event::ServiceStopped{}), ControlFlow::exit(0));
  EXPECT_EQ(window_log.destroyed, std::vector<WindowId>{main_id});
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(MainLoop, QuitFailedClearsQuittingAndWarns) {
  with_tray();
  state.quitting = true;
  EXPECT_EQ(handle(event::QuitFailed{"Kestal didn't answer: connection timed out"}), ControlFlow::wait());
  EXPECT_FALSE(state.quitting);
  EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{std::nullopt, "Kestal didn't quit",
                                               "Kestal didn't answer: connection timed out", 0x30}}));
}

TEST_F(MainLoop, WarningsAreOwnedByTheMainWindowWhenItExists) {
  with_main_window();
  handle(event::DisconnectFailed{"no"});
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0], (Box{main_id, "Couldn't disconnect", "no", 0x30}));
}

TEST(BoxStyle, UnownedBoxesComeForwardAndStayOnTop) {
  EXPECT_EQ(box_style_for(false, box_style::warning), 0x50030u);
  EXPECT_EQ(box_style_for(false, box_style::yes_no), 0x50124u);
  EXPECT_EQ(box_style_for(true, box_style::yes_no_cancel), 0x123u);
}

TEST_F(MainLoop, ServiceRunningFollowsReports) {
  state.starting = true;
  handle(event::ServiceRunning{false});
  EXPECT_EQ(state.service_running, ServiceState::NotRunning);
  EXPECT_TRUE(state.starting) << "only a running service ends a start";
  handle(event::ServiceRunning{true});
  EXPECT_EQ(state.service_running, ServiceState::Running);
  EXPECT_FALSE(state.starting);
  state.starting = true;
  handle(event::ServiceDidNotStart{});
  EXPECT_FALSE(state.starting);
}

TEST_F(MainLoop, SignInCheckStartsAServiceThatIsNotRunning) {
  // What the service's state and a quit were when the check came and when its answer came.
  const struct {
    ServiceState reading;
    bool quitting;
    bool healthy;
    ServiceState reading_at_answer;
    bool quitting_at_answer;
    int asked;
    bool starts;
  } cases[] = {
      {ServiceState::NotYetRead, false, false, ServiceState::NotYetRead, false, 1, true},
      {ServiceState::NotRunning, false, false, ServiceState::NotRunning, false, 1, true},
      {ServiceState::Running, false, false, ServiceState::Running, false, 0, false},
      {ServiceState::NotRunning, true, false, ServiceState::NotRunning, true, 0, false},
      {ServiceState::NotRunning, false, true, ServiceState::NotRunning, false, 1, false},
      {ServiceState::NotYetRead, false, false, ServiceState::Running, false, 1, false},
      {ServiceState::NotRunning, false, false, ServiceState::NotRunning, true, 1, false},
  };
  for (const auto& c : cases) {
    AppState fresh;
    fresh.proxy = EventProxy{queue};
    fresh.service_running = c.reading;
    fresh.quitting = c.quitting;
    test::RecordingLog case_log;
    test::FakeLocalService case_service;
    case_service.healthy = c.healthy;
    AppPorts case_ports{{case_log, dialogs, clock, shell, constants}, {case_service}, {task_dialogs, signin_copy}, {desktop, window_keys, places, theme}, {updater, taskbar}, {key_timers}};
    ControlFlow flow;
    case_service.in_handler = true;
    handle_loop_input(event::SignInCheck{}, fresh, flow, case_ports);
    case_service.in_handler = false;
    EXPECT_EQ(case_service.starts, 0) << "nothing starts before the service answered";
    case_service.finish_workers();
    fresh.service_running = c.reading_at_answer;
    fresh.quitting = c.quitting_at_answer;
    while (auto answer = queue->take()) handle_loop_input(std::move(*answer), fresh, flow, case_ports);
    EXPECT_EQ(case_service.health_checks, c.asked);
    EXPECT_EQ(case_service.starts, c.starts ? 1 : 0);
    EXPECT_EQ(fresh.starting, c.starts);
    EXPECT_EQ(case_log.lines, c.starts ? std::vector<std::string>{"Kestal isn't running after sign-in; starting it"}
                                       : std::vector<std::string>{});
  }
}

TEST_F(MainLoop, AStartUnderWayIsNotStartedAgain) {
  handle_answered(event::SignInCheck{});
  ASSERT_TRUE(state.starting);
  handle_answered(event::SignInCheck{});
  handle_answered(event::MenuCommand{"start"});
  EXPECT_EQ(service.starts, 1);
  service.finish_starts();
  EXPECT_EQ(service.launches, 1);
}

// The start script is launched by the start watcher's thread, which then posts the one outcome;
// the handler only marks the start and redraws the tray.
TEST_F(MainLoop, TheStartWatchersThreadLaunchesTheScriptAndPostsTheOutcome) {
  const struct {
    const char* name;
    bool script_launches;
    bool healthy;
    bool running;     // ServiceRunning(true) came, else ServiceDidNotStart
    int health_checks;
    bool thread = true;  // a thread could be started for the watcher
  } cases[] = {
      {"the service comes up", true, true, true, 1},
      {"the service never answers", true, false, false, 90},
      {"no script host", false, true, false, 0},
      // The outcome comes at once, without a launch.
      {"no thread for the watcher", true, true, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState fresh;
    fresh.proxy = EventProxy{queue};
    fresh.service_running = ServiceState::NotRunning;
    test::FakeLocalService case_service;
    case_service.script_launches = c.script_launches;
    case_service.healthy = c.healthy;
    case_service.watchers_start = c.thread;
    AppPorts case_ports{{log, dialogs, clock, shell, constants}, {case_service}, {task_dialogs, signin_copy}, {desktop, window_keys, places, theme}, {updater, taskbar}, {key_timers}};
    ControlFlow flow;
    case_service.in_handler = true;
    handle_loop_input(event::MenuCommand{"start"}, fresh, flow, case_ports);
    case_service.in_handler = false;
    EXPECT_TRUE(fresh.starting);
    EXPECT_EQ(case_service.launches, 0) << "not on the loop thread";
    if (c.thread) {
      EXPECT_FALSE(queue->take());
      case_service.finish_starts();
    }
    EXPECT_EQ(case_service.launches, c.thread ? 1 : 0);
    EXPECT_EQ(case_service.health_checks, c.health_checks);
    auto outcome = queue->take();
    ASSERT_TRUE(outcome && std::holds_alternative<ApplicationEvent>(*outcome));
    const auto& ev = std::get<ApplicationEvent>(*outcome);
    EXPECT_EQ(std::holds_alternative<event::ServiceRunning>(ev), c.running);
    EXPECT_EQ(std::holds_alternative<event::ServiceDidNotStart>(ev), !c.running);
    EXPECT_FALSE(queue->take()) << "one event";
    handle_loop_input(std::move(*outcome), fresh, flow, case_ports);
    EXPECT_FALSE(fresh.starting);
  }
}

TEST_F(MainLoop, ControlAndUpdateStatusAreReplaced) {
  handle(event::ControlChanged{Controller{"Phone", "fp", "u1", "Ann", true}});
  ASSERT_TRUE(state.controller);
  EXPECT_EQ(state.controller->person, "Ann");
  handle(event::ControlChanged{std::nullopt});
  EXPECT_FALSE(state.controller);
  UpdateStatus status;
  status.current = "1.0.0";
  handle(event::UpdateStatusChanged{status});
  EXPECT_EQ(state.update_status, status);
}

TEST_F(MainLoop, UpdateRequestDoneWithSuccess) {
  state.update_in_flight = true;
  UpdateStatus status;
  status.current = "1.0.0";
  state.update_status = status;
  handle(event::UpdateRequestDone{true, "update to 1.1.0 started"});
  EXPECT_FALSE(state.update_in_flight);
  EXPECT_EQ(state.update_status->state, "downloading");
  EXPECT_TRUE(update_refresh_requested.load());
  EXPECT_EQ(log.lines, std::vector<std::string>{"update started from the tray: update to 1.1.0 started"});
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MainLoop, UpdateRequestDoneWithSuccessAndNoStoredStatus) {
  state.update_in_flight = true;
  handle(event::UpdateRequestDone{true, "ok"});
  EXPECT_FALSE(state.update_status);
  EXPECT_TRUE(update_refresh_requested.load());
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(MainLoop, UpdateRequestDoneWithError) {
  state.update_in_flight = true;
  handle(event::UpdateRequestDone{false, "Kestal couldn't start the update: busy"});
  EXPECT_FALSE(state.update_in_flight);
  EXPECT_FALSE(update_refresh_requested.load());
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(dialogs.boxes,
            (std::vector<Box>{{std::nullopt, "Kestal didn't update", "Kestal couldn't start the update: busy", 0x30}}));
}

TEST_F(MainLoop, SigninCopyOutcomes) {
  const struct {
    SigninCopyOutcome outcome;
    bool done;
    std::size_t lines;
    std::size_t boxes;
  } cases[] = {
      {{SigninCopyOutcome::Kind::Updated, ""}, true, 1, 0},
      {{SigninCopyOutcome::Kind::Cancelled, ""}, false, 0, 0},
      {{SigninCopyOutcome::Kind::Failed, "The installer script ended with code 3."}, false, 0, 1},
  };
  for (const auto& c : cases) {
    AppState fresh;
    fresh.update_in_flight = true;
    test::RecordingLog case_log;
    test::RecordingDialogs case_dialogs;
    AppPorts case_ports{
        {case_log, case_dialogs, clock, shell, constants}, {service}, {task_dialogs, signin_copy}, {desktop, window_keys, places, theme}, {updater, taskbar}, {key_timers}};
    ControlFlow flow;
    handle_loop_input(event::SigninCopyDone{c.outcome}, fresh, flow, case_ports);
    EXPECT_FALSE(fresh.update_in_flight);
    EXPECT_EQ(fresh.signin_copy_done, c.done);
    EXPECT_EQ(case_log.lines.size(), c.lines);
    ASSERT_EQ(case_dialogs.boxes.size(), c.boxes);
    if (c.lines) {
      EXPECT_EQ(case_log.lines[0], "the sign-in screen's Kestal is up to date");
    }
    if (c.boxes) {
      EXPECT_EQ(case_dialogs.boxes[0].caption, "The sign-in screen wasn't updated");
      EXPECT_EQ(case_dialogs.boxes[0].text, c.outcome.message);
    }
  }
}

TEST_F(MainLoop, MovesShareOneDeadlineOneSecondAfterTheLastMove) {
  with_tray();
  with_main_window();
  with_pc_windows({1});
  const auto start = clock.at;
  EXPECT_EQ(move(main_id), ControlFlow::wait_until(start + 1s));
  clock.advance(400ms);
  EXPECT_EQ(handle(WindowEvent{1, WindowEvent::Kind::Resized}), ControlFlow::wait_until(start + 1400ms));
  clock.advance(400ms);
  EXPECT_EQ(move(main_id), ControlFlow::wait_until(start + 1800ms));
  EXPECT_EQ(state.dirty_windows, (std::vector<WindowId>{main_id, 1}));
  // An unrelated event before the deadline keeps the wake-up armed.
  clock.advance(500ms);
  EXPECT_EQ(handle(event::ShowMainWindow{}), ControlFlow::wait_until(start + 1800ms));
  clock.advance(500ms);
  EXPECT_EQ(handle(DeadlinePassed{}), ControlFlow::wait());
  EXPECT_TRUE(state.dirty_windows.empty());
  EXPECT_FALSE(state.place_save_deadline);
}

TEST_F(MainLoop, AnUpdateOfferIsAskedOnceAtATime) {
  const Version offered{0, 1, 46, std::nullopt};
  dialogs.answer = box_button::no;
  handle(event::UpdateAvailable{offered});
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(updater.declined_versions, std::vector<Version>{offered});
  EXPECT_EQ(updater.installers, 0);
  EXPECT_FALSE(state.update_in_flight);

  dialogs.answer = box_button::yes;
  handle(event::UpdateAvailable{offered});
  EXPECT_EQ(updater.installers, 1);
  EXPECT_EQ(updater.offered_versions, std::vector<Version>{offered}) << "the installer knows what was agreed to";
  EXPECT_TRUE(state.update_in_flight);

  // While that update runs, a second offer is dropped without a question.
  handle(event::UpdateAvailable{offered});
  EXPECT_EQ(dialogs.boxes.size(), 2u);
  EXPECT_EQ(updater.installers, 1);

  handle(event::UpdateFailed{"The setup stopped with code 1. Try again."});
  EXPECT_FALSE(state.update_in_flight);
  ASSERT_EQ(dialogs.boxes.size(), 3u);
  EXPECT_EQ(dialogs.boxes[2].caption, "Kestal didn't update");
  EXPECT_NE(dialogs.boxes[2].text.find("The setup stopped with code 1. Try again."), std::string::npos);
  EXPECT_NE(dialogs.boxes[2].text.find("kestal.example"), std::string::npos) << "the domain sentence";

  // A setup that ended well while the app still runs clears the flag without a box.
  handle(event::UpdateAvailable{offered});
  EXPECT_EQ(updater.installers, 2);
  EXPECT_TRUE(state.update_in_flight);
  handle(event::UpdateProgress{event::UpdateProgress::Stage::Ended, 0, std::nullopt});
  EXPECT_FALSE(state.update_in_flight);
  EXPECT_EQ(dialogs.boxes.size(), 4u) << "only the question";
}

TEST_F(MainLoop, TheUpdateShowsOnTheMainWindowsTaskbarButtonAndNowhereElse) {
  using Stage = event::UpdateProgress::Stage;
  using State = TaskbarProgress::State;
  using Shown = test::FakeTaskbar::Shown;
  taskbar.boxes = [&] { return dialogs.boxes.size(); };
  with_pc_windows({7});
  handle(event::UpdateProgress{Stage::Downloading, 10, 100});
  handle(event::UpdateFailed{"The download stopped (reading failed (error 12002)). Try again."});
  EXPECT_TRUE(taskbar.shown.empty()) << "without a main window nothing changes";
  ASSERT_EQ(dialogs.boxes.size(), 1u);

  with_main_window();
  handle(event::UpdateProgress{Stage::Checking, 0, std::nullopt});
  handle(event::UpdateProgress{Stage::Downloading, 250, 1000});
  handle(event::UpdateProgress{Stage::Ended, 0, std::nullopt});
  handle(event::UpdateFailed{"The download stopped (reading failed (error 12002)). Try again."});
  // Red while the warning is up (one box before it), cleared once it is closed.
  EXPECT_EQ(taskbar.shown, (std::vector<Shown>{{main_id, {State::Indeterminate, 0, 0}, 1},
                                               {main_id, {State::Normal, 250, 1000}, 1},
                                               {main_id, {State::None, 0, 0}, 1},
                                               {main_id, {State::Error, 0, 0}, 1},
                                               {main_id, {State::None, 0, 0}, 2}}));
}

TEST(SiteDomain, IsTheSiteWithoutSchemeAndPath) {
  EXPECT_EQ(site_domain("https://kestal.example"), "kestal.example");
  EXPECT_EQ(site_domain("https://kestal.example/download/"), "kestal.example");
  EXPECT_EQ(site_domain("kestal.example"), "kestal.example");
}

TEST_F(MainLoop, MovesOfUnknownWindowsArmNothing) {
  EXPECT_EQ(move(5), ControlFlow::wait());
  EXPECT_TRUE(state.dirty_windows.empty());
}

TEST_F(MainLoop, ExitIsNotReplacedByAWaitUntil) {
  with_pc_windows({1});
  move(1);
  EXPECT_EQ(close(1), ControlFlow::exit(0));
}

}  // namespace
}  // namespace kestal
