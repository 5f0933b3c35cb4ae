/*
 * Drives the main loop's handler with tray, menu, service and window events and checks the tray,
 * the windows and the returned ControlFlow. handle() works on one shared state, so a test can
 * replay a sequence in the order the loop would receive it, for instance a menu choice followed by
 * its result event. What the tray shows is derived from the state, so an event has to update the
 * state first and refresh the tray afterwards. Dialog answers are set in the fakes before the
 * event that asks.
 */
#include <gtest/gtest.h>

#include "core/loop/loop_fakes.h"
#include "local/update_refresh.h"
#include "loop/main_loop.h"
#include "tray/stop_dialog.h"

namespace kestal {
namespace {

constexpr WindowId main_id = 100;

// Unlike a fixed "idle" status, this takes the state text from the caller; the three bools after
// it depend on their order.
UpdateStatus status(std::string state, bool available, bool via_app, bool prelogin_outdated) {
  return UpdateStatus{"1.1.0", "1.2.0", available, via_app, std::move(state), std::nullopt, prelogin_outdated};
}

class TrayLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    // This flag lives outside the fixture and outlasts it, so it is cleared before and after each
    // test; a request left over from one test would otherwise reach the next.
    update_refresh_requested.store(false);
    state.tray = test::fake_tray(screen);
    state.web_context = fakes.web;
  }
  void TearDown() override { update_refresh_requested.store(false); }

  // LoopInput takes both application events and window events, so tests can pass either kind
  // directly. The flow is new for each call, while state and fakes persist.
  ControlFlow handle(LoopInput input) {
    ControlFlow flow;
    handle_loop_input(std::move(input), state, flow, fakes.ports);
    return flow;
  }
  WebWindow window(WindowId id) { return test::fake_window(id); }

  test::TrayScreen screen;
  AppState state;
  test::FakePorts fakes;
};

TEST_F(TrayLoop, OnlyALeftButtonReleaseOnTheIconOpensTheMainWindow) {
  using M = TrayMouseEvent;
  // The first row opens the window and the others change one field of it, so each shows that the
  // button, the press state and the event kind all have to match. A double click does not open it
  // either.
  const struct {
    M mouse;
    bool opens;
  } cases[] = {
      {{M::Kind::Click, M::Button::Left, M::State::Up, {}, {}}, true},
      {{M::Kind::Click, M::Button::Right, M::State::Up, {}, {}}, false},
      {{M::Kind::Click, M::Button::Left, M::State::Down, {}, {}}, false},
      {{M::Kind::DoubleClick, M::Button::Left, M::State::Up, {}, {}}, false},
      {{M::Kind::Move, M::Button::Left, M::State::Up, {}, {}}, false},
  };
  for (const auto& c : cases) {
    // Closing the window and emptying the list gives each row a clean start; a window left from
    // the first row would make the later counts meaningless.
    state.main_window.reset();
    fakes.desktop.windows.clear();
    handle(event::TrayIconEvent{c.mouse});
    EXPECT_EQ(fakes.desktop.windows.size(), c.opens ? 1u : 0u);
  }
  state.main_window.reset();
  fakes.desktop.windows.clear();
  handle(event::ShowMainWindow{});
  EXPECT_EQ(fakes.desktop.windows.size(), 1u);
}

TEST_F(TrayLoop, EachEventThatChangesWhatTheTrayShowsRefreshesIt) {
  // Each row prepares a state, sends one event and names the two labels expected afterwards. Where
  // no update status is stored, the update label is the general text about updates showing in the
  // window.
  struct Case {
    const char* what;
    std::function<void(AppState&)> before;
    ApplicationEvent event;
    const char* status;
    const char* update_label;
  };
  const Case cases[] = {
      {"first report: running", [](AppState&) {}, event::ServiceRunning{true}, "Kestal is running",
       "Updates show in Kestal's window"},
      {"first report: not running", [](AppState&) {}, event::ServiceRunning{false}, "Kestal isn't running",
       "Updates show in Kestal's window"},
      {"start given up",
       [](AppState& s) {
         s.service_running = ServiceState::NotRunning;
         // The flag must be dropped by the event, or the status would go on saying that the app is
         // starting.
         s.starting = true;
       },
       event::ServiceDidNotStart{}, "Kestal isn't running", "Updates show in Kestal's window"},
      {"someone takes control", [](AppState& s) { s.service_running = ServiceState::Running; },
       event::ControlChanged{Controller{"Laptop", "fp", "u", std::nullopt, false}}, "Being controlled by Laptop",
       "Updates show in Kestal's window"},
      {"control ended",
       [](AppState& s) {
         s.service_running = ServiceState::Running;
         s.controller = Controller{"Laptop", "fp", "u", std::nullopt, false};
       },
       event::ControlChanged{std::nullopt}, "Kestal is running", "Updates show in Kestal's window"},
      {"an update is offered", [](AppState& s) { s.service_running = ServiceState::Running; },
       event::UpdateStatusChanged{status("idle", true, true, false)}, "Kestal is running",
       "Update to Kestal 1.2.0\u2026"},
      {"the service took the update request",
       [](AppState& s) {
         // The stored status is still "idle" when the request is accepted, yet the label changes
         // to downloading, so the handler must not wait for the next status report.
         s.service_running = ServiceState::Running;
         s.update_status = status("idle", true, true, false);
         s.update_in_flight = true;
       },
       event::UpdateRequestDone{true, "started"}, "Kestal is running", "Downloading Kestal 1.2.0\u2026"},
      {"the service refused the update request",
       [](AppState& s) {
         // A refusal leaves the offer standing, so the label goes back to the update text and the
         // user can try again.
         s.service_running = ServiceState::Running;
         s.update_status = status("idle", true, true, false);
         s.update_in_flight = true;
       },
       event::UpdateRequestDone{false, "No."}, "Kestal is running", "Update to Kestal 1.2.0\u2026"},
      {"sign-in screen updated",
       [](AppState& s) {
         // The status starts with the sign-in copy outdated and no update available. Success has
         // to clear that mark, or the entry would go on offering the same copy.
         s.service_running = ServiceState::Running;
         s.update_status = status("idle", false, false, true);
         s.update_in_flight = true;
       },
       event::SigninCopyDone{{SigninCopyOutcome::Kind::Updated, ""}}, "Kestal is running",
       "Kestal 1.1.0 is up to date"},
      {"administrator prompt declined",
       [](AppState& s) {
         // Same start as the row before, but the copy was not replaced, so the outdated mark and
         // the offer remain.
         s.service_running = ServiceState::Running;
         s.update_status = status("idle", false, false, true);
         s.update_in_flight = true;
       },
       event::SigninCopyDone{{SigninCopyOutcome::Kind::Cancelled, ""}}, "Kestal is running",
       "Update the sign-in screen's Kestal\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TrayScreen case_screen;
    test::FakePorts case_fakes;
    AppState case_state;
    case_state.tray = test::fake_tray(case_screen);
    c.before(case_state);
    ControlFlow flow;
    handle_loop_input(c.event, case_state, flow, case_fakes.ports);
    // Comparing with tray_view proves that the refresh came after the state change. The two text
    // checks that follow are needed as well, because a mistake inside tray_view would appear on
    // both sides here.
    EXPECT_EQ(case_screen.view(), tray_view(case_state));
    EXPECT_EQ(case_screen.texts[TrayItem::status], c.status);
    EXPECT_EQ(case_screen.texts[TrayItem::update], c.update_label);
  }
}

TEST_F(TrayLoop, ADeclinedPromptMakesTheEntryUsableAgain) {
  state.service_running = ServiceState::Running;
  state.update_status = status("idle", false, false, true);
  fakes.dialogs.answer = box_button::yes;
  handle(event::MenuCommand{"update"});
  // Confirms that the entry really was disabled; without this, the later check could pass even if
  // the event did nothing.
  ASSERT_FALSE(screen.enabled[TrayItem::update]);
  handle(event::SigninCopyDone{{SigninCopyOutcome::Kind::Cancelled, ""}});
  EXPECT_TRUE(screen.enabled[TrayItem::update]);
  // The single box is the question asked before the prompt, so the cancelled outcome added none.
  EXPECT_EQ(fakes.dialogs.boxes.size(), 1u) << "a declined prompt shows nothing";
}

TEST_F(TrayLoop, HideIconOnlyWithTheMainWindowOpenEndsWhenItCloses) {
  state.main_window = window(main_id);
  fakes.task_dialogs.result = {0, hide_icon_button_id};
  // The open window keeps the loop alive after the icon is gone.
  EXPECT_EQ(handle(event::MenuCommand{"quit"}), ControlFlow::wait());
  EXPECT_TRUE(screen.removed);
  EXPECT_EQ(fakes.log.lines, std::vector<std::string>{"tray icon hidden; Kestal keeps running"});

  // The tray is gone for good: later reports change nothing on it.
  const int changes = screen.changes;
  handle(event::ServiceRunning{true});
  handle(event::ControlChanged{Controller{"Laptop", "fp", "u", std::nullopt, false}});
  // The baseline was taken after hiding, so a change counted for the removal itself does not
  // matter here.
  EXPECT_EQ(screen.changes, changes);
  EXPECT_FALSE(state.tray);

  // With the tray already gone, the main window was the last way to reach the app, so closing it
  // ends the loop.
  EXPECT_EQ(handle(WindowEvent{main_id, WindowEvent::Kind::CloseRequested}), ControlFlow::exit(0));
}

TEST_F(TrayLoop, HideIconOnlyWithPcWindowsEndsWithTheLastOne) {
  state.pc_windows.push_back(window(1));
  state.pc_windows.push_back(window(2));
  fakes.task_dialogs.result = {0, hide_icon_button_id};
  EXPECT_EQ(handle(event::MenuCommand{"quit"}), ControlFlow::wait());
  // Window 2 is still open after window 1 closes, so the loop waits; closing window 2 leaves
  // nothing and gives exit(0).
  EXPECT_EQ(handle(WindowEvent{1, WindowEvent::Kind::CloseRequested}), ControlFlow::wait());
  EXPECT_EQ(handle(WindowEvent{2, WindowEvent::Kind::CloseRequested}), ControlFlow::exit(0));
}

TEST_F(TrayLoop, HideIconOnlyWithNothingOpenEndsAtOnce) {
  // A nonzero first value means the task dialog could not be shown, so its button is ignored and a
  // message box asks instead.
  fakes.task_dialogs.result = {0x80004005u, 0};
  fakes.dialogs.answer = box_button::no;  // the message box's No hides the icon
  EXPECT_EQ(handle(event::MenuCommand{"quit"}), ControlFlow::exit(0));
  // The order matters: the fallback is logged before the result of the user's choice, and the
  // error code is written in hexadecimal.
  EXPECT_EQ(fakes.log.lines, (std::vector<std::string>{"no task dialog (HRESULT 0x80004005); asking with a message box",
                                                       "tray icon hidden; Kestal keeps running"}));
}

TEST_F(TrayLoop, AFailedQuitLetsTheUserAskAgain) {
  fakes.task_dialogs.result = {0, stop_button_id};
  handle(event::MenuCommand{"quit"});
  // The failure must end the quit under way. Without that, the next "quit" would be ignored as a
  // repeat and the user could not stop the service from the menu.
  handle(event::QuitFailed{"Kestal answered HTTP 500."});
  handle(event::MenuCommand{"quit"});
  EXPECT_EQ(fakes.task_dialogs.shown.size(), 2u);
  EXPECT_EQ(fakes.service.quit_workers, 2);
}

// The notice as the poller's reports reach the main loop, one pass after another.
TEST_F(TrayLoop, PollerReportsShowEachNewControlOnce) {
  const auto control = [](std::string name, std::string fingerprint, std::string user_id,
                          std::optional<std::string> person = std::nullopt, bool is_private = false) {
    return Controller{std::move(name), std::move(fingerprint), std::move(user_id), std::move(person), is_private};
  };
  const Controller phone = control("Ann's phone", "f1", "u1", "Ann");

  handle(event::ServiceRunning{true});
  handle(event::ControlChanged{phone});
  // Name, fingerprint and user are unchanged and just the privacy flag differs, so no second
  // notice appears, but the tooltip must still pick up the new mode.
  handle(event::ControlChanged{control("Ann's phone", "f1", "u1", "Ann", true)});  // same control, now private
  ASSERT_EQ(screen.notices.size(), 1u);
  // A known person comes first with the device name in parentheses; the laptop further down has no
  // person, so its notice uses the device name alone.
  EXPECT_EQ(screen.notices[0], (TrayNotice{"Kestal", "Ann (Ann's phone) is now controlling this PC"}));
  EXPECT_EQ(screen.tooltip, "Kestal: Ann (Ann's phone) is using this PC in privacy mode") << "the tray follows first";

  // Control passes straight from one device to another with no empty report between them, and the
  // new one is still announced.
  handle(event::ControlChanged{control("Laptop", "f2", "u2")});
  ASSERT_EQ(screen.notices.size(), 2u);
  EXPECT_EQ(screen.notices[1].text, "Laptop is now controlling this PC");

  // The service stops: the poller reports it down, then nobody; neither is announced.
  handle(event::ServiceRunning{false});
  // This also has to forget the last controller, since the same laptop is expected to be announced
  // again after the restart.
  handle(event::ControlChanged{std::nullopt});
  EXPECT_EQ(screen.notices.size(), 2u);

  // Back up with the same control as before: it is new again for this PC.
  handle(event::ServiceRunning{true});
  handle(event::ControlChanged{control("Laptop", "f2", "u2")});
  // The third notice has the same name, fingerprint and user as the second; the gap in control is
  // what makes it count as new.
  EXPECT_EQ(screen.notices.size(), 3u);

  // A click on the notice comes back as a request for the main window.
  handle(event::ShowMainWindow{});
  EXPECT_TRUE(state.main_window);
}

}  // namespace
}  // namespace kestal
