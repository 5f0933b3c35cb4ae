#include "loop/menu_commands.h"

#include <gtest/gtest.h>

#include "core/loop/loop_fakes.h"
#include "tray/stop_dialog.h"

namespace kestal {
namespace {

constexpr WindowId main_id = 100;

const Controller laptop{"Laptop", "fp-1", "user-1", "Ann", true};

UpdateStatus status(bool available, bool via_app, bool prelogin_outdated) {
  return UpdateStatus{"1.1.0", "1.2.0", available, via_app, "idle", std::nullopt, prelogin_outdated};
}

const UpdateStatus in_app = status(true, true, false);
const UpdateStatus on_site = status(true, false, false);
const UpdateStatus signin_behind = status(false, false, true);

constexpr const char* in_app_question =
    "This PC runs Kestal 1.1.0. Kestal downloads 1.2.0, checks that Kestal signed it, and installs it.\n\nUpdating "
    "closes every terminal on this PC, and anything running in them stops. Kestal restarts by itself in a minute "
    "or so, and its window opens again if it is open now.";
constexpr const char* signin_question =
    "Kestal is up to date, but the copy that shows the Windows sign-in screen (before anyone signs in) is older: "
    "updates from Kestal can't replace it without an administrator.\n\nWindows asks for an administrator next.";

class MenuCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    state.tray = test::fake_tray(screen);
    state.service_running = ServiceState::Running;
  }

  ControlFlow run(std::string_view id) {
    ControlFlow flow;
    run_menu_command(id, state, flow, fakes.ports);
    return flow;
  }
  void with_main_window() { state.main_window = test::fake_window(main_id); }

  // Nothing at all reached the outside world.
  void expect_nothing_done() {
    EXPECT_TRUE(fakes.dialogs.boxes.empty());
    EXPECT_TRUE(fakes.task_dialogs.shown.empty());
    EXPECT_TRUE(fakes.log.lines.empty());
    EXPECT_TRUE(fakes.shell.opened.empty());
    EXPECT_TRUE(fakes.desktop.windows.empty());
    EXPECT_EQ(fakes.signin_copy.started, 0);
    EXPECT_EQ(fakes.service.starts, 0);
    EXPECT_EQ(fakes.service.quit_workers, 0);
    EXPECT_TRUE(fakes.service.disconnects.empty());
    EXPECT_EQ(fakes.service.update_requests, 0);
    EXPECT_EQ(screen.changes, 0);
  }

  test::TrayScreen screen;
  AppState state;
  test::FakePorts fakes;
};

TEST_F(MenuCommands, UnknownIdentifiersAreIgnored) {
  state.controller = laptop;
  for (const char* id : {"", "status", "Quit", "quit ", "open:", "kestal", "separator"}) {
    EXPECT_EQ(run(id), ControlFlow::wait()) << id;
  }
  expect_nothing_done();
}

TEST_F(MenuCommands, WindowEntriesOpenTheMainWindowAndItsPages) {
  auto queue = std::make_shared<EventQueue>(nullptr);
  state.proxy = EventProxy{queue};
  state.web_context = fakes.web;
  state.main_url = "http://localhost:9091/";
  // Each page loads once the service has answered for it.
  run("open");
  ASSERT_TRUE(state.main_window);
  test::answer_all(state, fakes, *queue);
  run("link");
  test::answer_all(state, fakes, *queue);
  run("check");
  test::answer_all(state, fakes, *queue);
  EXPECT_EQ(fakes.desktop.windows.size(), 1u);
  ASSERT_EQ(fakes.web->built.size(), 1u);
  EXPECT_EQ(fakes.web->built[0]->asked, (std::vector<std::string>{"address http://localhost:9091/",
                                                                   "address http://localhost:9091/?link=phone",
                                                                   "address http://localhost:9091/desk/diagnose"}));
}

TEST_F(MenuCommands, DisconnectSendsACopyOfTheControllerEachTime) {
  run("disconnect");
  expect_nothing_done();

  state.controller = laptop;
  run("disconnect");
  run("disconnect");  // no busy flag: a second choice starts a second worker
  EXPECT_EQ(fakes.service.disconnects, (std::vector<Controller>{laptop, laptop}));
  EXPECT_TRUE(fakes.dialogs.boxes.empty()) << "no confirmation";
}

TEST_F(MenuCommands, StartShowsTheStartAtOnce) {
  state.service_running = ServiceState::NotRunning;
  run("start");
  EXPECT_TRUE(state.starting);
  EXPECT_EQ(fakes.service.starts, 1);
  EXPECT_EQ(screen.texts[TrayItem::status], "Kestal is starting\u2026");
  EXPECT_EQ(screen.tooltip, "Kestal: starting");
  EXPECT_FALSE(screen.enabled[TrayItem::start]);
  run("start");
  EXPECT_EQ(fakes.service.starts, 1) << "a start under way is not started again";
}

TEST_F(MenuCommands, UpdateDoesNothingWithoutAnOfferOrWhileOneRuns) {
  const struct {
    const char* what;
    ServiceState service;
    std::optional<UpdateStatus> update;
    bool in_flight;
  } cases[] = {
      {"no status", ServiceState::Running, std::nullopt, false},
      {"up to date", ServiceState::Running, status(false, false, false), false},
      {"busy", ServiceState::Running, UpdateStatus{"1.1.0", "1.2.0", true, true, "installing", {}, false}, false},
      {"offer while a request runs", ServiceState::Running, in_app, true},
      {"sign-in copy while a request runs", ServiceState::Running, signin_behind, true},
      {"offer left from before the service stopped", ServiceState::NotRunning, in_app, false},
      {"offer before the first report", ServiceState::NotYetRead, on_site, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakePorts case_fakes;
    AppState case_state;
    case_state.service_running = c.service;
    case_state.update_status = c.update;
    case_state.update_in_flight = c.in_flight;
    ControlFlow flow;
    run_menu_command("update", case_state, flow, case_fakes.ports);
    EXPECT_TRUE(case_fakes.dialogs.boxes.empty());
    EXPECT_TRUE(case_fakes.shell.opened.empty());
    EXPECT_EQ(case_fakes.service.update_requests, 0);
    EXPECT_EQ(case_fakes.signin_copy.started, 0);
    EXPECT_EQ(case_state.update_in_flight, c.in_flight);
  }
}

TEST_F(MenuCommands, UpdateInTheAppAsksFirst) {
  with_main_window();
  state.update_status = in_app;
  fakes.dialogs.answer = box_button::no;
  run("update");
  EXPECT_EQ(fakes.dialogs.boxes, (std::vector<test::Box>{{main_id, "Update to Kestal 1.2.0?", in_app_question, 0x124}}));
  EXPECT_FALSE(state.update_in_flight);
  EXPECT_EQ(fakes.service.update_requests, 0);

  fakes.dialogs.answer = box_button::yes;
  run("update");
  EXPECT_TRUE(state.update_in_flight);
  EXPECT_EQ(fakes.service.update_requests, 1);
  EXPECT_EQ(screen.texts[TrayItem::update], "Update to Kestal 1.2.0\u2026");
  EXPECT_FALSE(screen.enabled[TrayItem::update]) << "disabled while the request runs";

  run("update");
  EXPECT_EQ(fakes.dialogs.boxes.size(), 2u) << "no question while a request runs";
  EXPECT_EQ(fakes.service.update_requests, 1);
}

TEST_F(MenuCommands, DownloadOpensTheProductSite) {
  state.update_status = on_site;
  run("update");
  EXPECT_EQ(fakes.shell.opened, std::vector<std::string>{"https://kestal.example"});
  EXPECT_FALSE(state.update_in_flight);
  EXPECT_TRUE(fakes.dialogs.boxes.empty());
}

TEST_F(MenuCommands, SigninScreenCopyAsksFirst) {
  state.update_status = signin_behind;
  fakes.dialogs.answer = box_button::cancel;  // anything but Yes is No
  run("update");
  EXPECT_EQ(fakes.dialogs.boxes,
            (std::vector<test::Box>{{std::nullopt, "Update the sign-in screen's Kestal?", signin_question, 0x124}}));
  EXPECT_EQ(fakes.signin_copy.started, 0);
  EXPECT_FALSE(state.update_in_flight);

  fakes.dialogs.answer = box_button::yes;
  run("update");
  EXPECT_EQ(fakes.signin_copy.started, 1);
  EXPECT_TRUE(state.update_in_flight);
  EXPECT_FALSE(screen.enabled[TrayItem::update]);
}

TEST_F(MenuCommands, QuitAsksOnceUntilAnAnswerComes) {
  with_main_window();
  fakes.task_dialogs.result = {0, stop_button_id};
  EXPECT_EQ(run("quit"), ControlFlow::wait());
  EXPECT_TRUE(state.quitting);
  EXPECT_EQ(fakes.service.quit_workers, 1);
  ASSERT_EQ(fakes.task_dialogs.shown.size(), 1u);
  EXPECT_EQ(fakes.task_dialogs.shown[0].owner, main_id);

  run("quit");
  EXPECT_EQ(fakes.task_dialogs.shown.size(), 1u) << "a quit under way is not asked again";
  EXPECT_EQ(fakes.service.quit_workers, 1);
  EXPECT_TRUE(state.tray) << "the tray stays until the service stopped";
}

TEST_F(MenuCommands, QuitCancelledChangesNothing) {
  fakes.task_dialogs.result = {0, 2};
  EXPECT_EQ(run("quit"), ControlFlow::wait());
  EXPECT_FALSE(state.quitting);
  EXPECT_TRUE(state.tray);
  EXPECT_FALSE(screen.removed);
  EXPECT_EQ(fakes.service.quit_workers, 0);
  EXPECT_TRUE(fakes.log.lines.empty());
}

TEST_F(MenuCommands, HideIconOnlyEndsTheAppOnlyWithoutWindows) {
  const struct {
    const char* what;
    bool main_window;
    bool pc_window;
    ControlFlow flow;
  } cases[] = {
      {"no window", false, false, ControlFlow::exit(0)},
      {"main window open", true, false, ControlFlow::wait()},
      {"PC window open", false, true, ControlFlow::wait()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TrayScreen case_screen;
    test::FakePorts case_fakes;
    AppState case_state;
    case_state.tray = test::fake_tray(case_screen);
    if (c.main_window) case_state.main_window = test::fake_window(main_id);
    if (c.pc_window) case_state.pc_windows.push_back(test::fake_window(7));
    case_fakes.task_dialogs.result = {0, hide_icon_button_id};
    ControlFlow flow;
    run_menu_command("quit", case_state, flow, case_fakes.ports);
    EXPECT_EQ(flow, c.flow);
    EXPECT_FALSE(case_state.tray);
    EXPECT_TRUE(case_screen.removed);
    EXPECT_FALSE(case_state.quitting);
    EXPECT_EQ(case_fakes.service.quit_workers, 0) << "the local service is not touched";
    EXPECT_EQ(case_fakes.log.lines, std::vector<std::string>{"tray icon hidden; Kestal keeps running"});
  }
}

}  // namespace
}  // namespace kestal
