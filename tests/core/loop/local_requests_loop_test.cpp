// Every request the main loop makes of the local service runs on a worker and comes back as
// one input: the handler never asks the service itself, the answer loads the page, opens the
// browser app or starts the service, and an answer for a window that has gone changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/loop/loop_fakes.h"
#include "loop/main_loop.h"
#include "web/local_pages.h"

namespace kestal {
namespace {

const std::string ticket(64, 'c');
const std::string main_url = "http://localhost:9091/";
const std::string with_ticket = main_url + "#kestal-local=" + ticket;
const std::string phone_link = main_url + "?link=phone#kestal-local=" + ticket;
const std::string diagnose = main_url + "desk/diagnose#kestal-local=" + ticket;
const std::string local_value(64, 'e');
const std::string value_script = "script try{localStorage.setItem('rl_local','" + local_value + "')}catch(e){}";
const std::string sign_in_line = "log Kestal isn't running after sign-in; starting it";
const std::string no_session_line = "log Kestal restarted; no new session for its page (no key here, or none given)";
const std::string panic_line = "log panic: uncaught exception: no room (thread local service request";

// The loop's state and fakes for one run of the handler.
struct Loop {
  Loop() {
    state.proxy = EventProxy{queue};
    state.web_context = fakes.web;
    state.main_url = main_url;
    state.tray = test::fake_tray(screen);
    fakes.place_files.folders.insert("/data");
    fakes.service.ticket = ticket;
    fakes.service.local_value = local_value;
  }

  ControlFlow handle(LoopInput input) { return test::handle_watched(std::move(input), state, fakes); }
  void answer() { test::answer_all(state, fakes, *queue); }

  // Everything the loop did to the outside world that an answer may add to.
  std::vector<std::string> outside() const {
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < fakes.web->built.size(); ++i) {
      for (const auto& asked : fakes.web->built[i]->asked) seen.push_back("view " + std::to_string(i) + ": " + asked);
    }
    for (int i = 0; i < fakes.service.starts; ++i) seen.push_back("start");
    for (const auto& address : fakes.shell.opened_as_app) seen.push_back("as app " + address);
    for (const auto& line : fakes.log.lines) seen.push_back("log " + line);
    // Without the place in the source, which every line names.
    for (const auto& line : fakes.service.panic_lines) seen.push_back("log " + line.substr(0, line.find(" started at ")));
    return seen;
  }
  // What is in `after` and was not in `before`, both as outside() gives them.
  static std::vector<std::string> added(std::vector<std::string> before, std::vector<std::string> after) {
    std::ranges::sort(before);
    std::ranges::sort(after);
    std::vector<std::string> out;
    std::ranges::set_difference(after, before, std::back_inserter(out));
    return out;
  }

  void open_settled_main(ServiceState service) {
    state.service_running = service;
    handle(event::ShowMainWindow{});
    answer();
    ASSERT_TRUE(state.main_window);
  }
  void web_app_arrived() {
    fakes.web->built.back()->settings.load_finished(LoadFinished{with_ticket, true, 200, 0});
    answer();
  }

  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>([] {});
  test::TrayScreen screen;
  AppState state;
  test::FakePorts fakes;
};

// What becomes of the request's answer.
enum class Answer {
  Given,     // the worker asks and posts what the service said
  NoThread,  // no thread could be started for it
  Throws,    // the worker's request throws, as out of memory would
  Closed,    // the main window closed before the answer came
  Rebuilt,   // the main window was rebuilt before the answer came
  AfterQuit, // the person chose Quit Kestal, then Stop Kestal, before the answer came
};

TEST(LocalRequestsLoop, EveryRequestRunsOffTheHandlerAndItsAnswerDoesTheRest) {
  using Setup = std::function<void(Loop&)>;
  const Setup nothing = [](Loop&) {};
  const Setup not_read_healthy = [](Loop& t) { t.fakes.service.healthy = true; };
  const Setup running = [](Loop& t) { t.state.service_running = ServiceState::Running; };
  const Setup on_starting_page = [](Loop& t) { t.open_settled_main(ServiceState::NotRunning); };
  const Setup on_web_app = [](Loop& t) { t.open_settled_main(ServiceState::Running); };
  const Setup web_app_loaded = [](Loop& t) {
    t.open_settled_main(ServiceState::Running);
    t.web_app_arrived();
  };
  const Setup no_window_can_be_made = [](Loop& t) {
    t.state.service_running = ServiceState::Running;
    t.fakes.desktop.refuse = "no desktop";
  };
  const Setup no_window_not_read = [](Loop& t) { t.fakes.desktop.refuse = "no desktop"; };
  const Setup not_running = [](Loop& t) { t.state.service_running = ServiceState::NotRunning; };
  const auto rebuild = [](Loop& t) -> LoopInput {
    return event::WebViewProcessFailed{t.state.main_window->id(), 0};
  };
  using Input = std::function<LoopInput(Loop&)>;
  const auto just = [](LoopInput input) -> Input { return [input](Loop&) { return input; }; };

  const struct {
    const char* name;
    Setup setup;
    Input input;
    bool for_window;  // the answer is for the main window, which may close or be rebuilt meanwhile
    std::vector<std::string> answered;  // what the answer adds
    std::vector<std::string> failed;    // what it adds when no thread could ask
    // What it adds once its window has closed: the start that opening the window owes is made
    // whatever happened to the window since.
    std::vector<std::string> after_close = {};
  } cases[] = {
      {"a window opened before the service's state is read", not_read_healthy, just(event::ShowMainWindow{}), true,
       {"view 0: address " + with_ticket}, {"start"}},
      {"a window opened before the state is read, the service down", nothing, just(event::ShowMainWindow{}), true,
       {"start"}, {"start"}, {"start"}},
      {"a window opened while the service runs", running, just(event::ShowMainWindow{}), true,
       {"view 0: address " + with_ticket}, {"view 0: address " + main_url}},
      {"ServiceRunning", on_starting_page, just(event::ServiceRunning{true}), true,
       {"view 0: address " + with_ticket}, {"view 0: address " + main_url}},
      {"Link a phone", on_web_app, just(event::MenuCommand{"link"}), true, {"view 0: address " + phone_link},
       {"view 0: address " + main_url + "?link=phone"}},
      {"Check connection", on_web_app, just(event::MenuCommand{"check"}), true, {"view 0: address " + diagnose},
       {"view 0: address " + main_url + "desk/diagnose"}},
      {"LocalKeyChanged", web_app_loaded, just(event::LocalKeyChanged{}), true, {"view 0: " + value_script},
       {no_session_line}},
      {"a rebuilt main window", on_web_app, rebuild, true, {"view 1: address " + with_ticket},
       {"view 1: address " + main_url}},
      {"the sign-in check", not_running, just(event::SignInCheck{}), false, {"start", sign_in_line},
       {"start", sign_in_line}},
      {"the fallback without a window", no_window_can_be_made, just(event::ShowMainWindow{}), false,
       {"as app " + with_ticket}, {"as app " + main_url}},
      {"the fallback without a window, before the state is read", no_window_not_read, just(event::ShowMainWindow{}),
       false, {"as app " + with_ticket, "start"}, {"as app " + main_url, "start"}},
  };
  for (const auto& c : cases) {
    for (const Answer answer :
         {Answer::Given, Answer::NoThread, Answer::Throws, Answer::Closed, Answer::Rebuilt, Answer::AfterQuit}) {
      if (!c.for_window && (answer == Answer::Closed || answer == Answer::Rebuilt)) continue;
      SCOPED_TRACE(std::string(c.name) + ", answer " + std::to_string(static_cast<int>(answer)));
      Loop t;
      c.setup(t);
      t.fakes.service.threads_start = answer != Answer::NoThread;
      if (answer == Answer::Throws) t.fakes.service.requests_throw = "no room";
      const auto requests_asked = [&t] { return t.fakes.service.health_checks + t.fakes.service.tickets + t.fakes.service.claims; };
      const int asked_in_setup = requests_asked();
      const auto before = t.outside();
      t.handle(c.input(t));
      const bool asked_later = !t.fakes.service.workers.empty();
      std::vector<std::string> after_handler = t.outside();
      // What the handler did itself, before any answer: a window on the starting page, a log
      // line of a window that could not be made, and for a failed thread its answer queued.
      if (answer == Answer::NoThread) {
        EXPECT_FALSE(asked_later);
      } else {
        EXPECT_TRUE(asked_later) << "the request is left to a worker";
        for (const auto& done : Loop::added(before, after_handler)) {
          EXPECT_TRUE(std::ranges::find(c.answered, done) == c.answered.end()) << done << " came before the answer";
        }
      }
      if (answer == Answer::Closed || answer == Answer::Rebuilt) {
        auto pending = std::move(t.fakes.service.workers);
        t.fakes.service.workers.clear();
        ASSERT_TRUE(t.state.main_window);
        if (answer == Answer::Closed) {
          t.handle(WindowEvent{t.state.main_window->id(), WindowEvent::Kind::CloseRequested});
        } else {
          t.handle(rebuild(t));
        }
        // Whatever the close or the rebuild brought by itself, the rebuilt window's own page included.
        t.answer();
        const auto settled = t.outside();
        for (auto& work : pending) work();
        t.answer();
        // A rebuilt window asked again for itself: the earlier answer changes nothing.
        EXPECT_EQ(Loop::added(settled, t.outside()), answer == Answer::Closed ? c.after_close : std::vector<std::string>{})
            << "what an answer for a window that has gone does";
        continue;
      }
      // A worker that throws ends as one that could not start: its panic line first.
      std::vector<std::string> expected = answer == Answer::NoThread || answer == Answer::Throws ? c.failed : c.answered;
      if (answer == Answer::AfterQuit) {
        t.fakes.task_dialogs.result = {0, 1001};  // Stop Kestal
        t.handle(event::MenuCommand{"quit"});
        ASSERT_TRUE(t.state.quitting);
        // The service the person just stopped is not started again; everything else goes on.
        std::erase(expected, "start");
        std::erase(expected, sign_in_line);
      }
      t.answer();
      if (answer == Answer::Throws) {
        expected.insert(expected.end(), static_cast<std::size_t>(requests_asked() - asked_in_setup), panic_line);
      }
      // In no particular order.
      EXPECT_EQ(Loop::added(after_handler, t.outside()), Loop::added({}, expected));
      EXPECT_TRUE(t.fakes.service.workers.empty());
    }
  }
}

TEST(LocalRequestsLoop, OneRequestOfAKindForTheMainWindowAtATime) {
  Loop t;
  // A ticket on its way takes the page chosen last.
  t.open_settled_main(ServiceState::Running);
  t.handle(event::MenuCommand{"link"});
  t.handle(event::MenuCommand{"check"});
  t.handle(event::ServiceRunning{true});
  EXPECT_EQ(t.fakes.service.workers.size(), 1u);
  t.answer();
  EXPECT_EQ(t.fakes.service.tickets, 2) << "the window's own and one for both tray pages";
  EXPECT_EQ(t.fakes.web->built[0]->asked, (std::vector<std::string>{"address " + with_ticket, "address " + diagnose}));

  // A key that changes again while its claim is on the way gets a claim of its own after it.
  t.web_app_arrived();
  t.fakes.web->built[0]->asked.clear();
  t.handle(event::LocalKeyChanged{});
  t.handle(event::LocalKeyChanged{});
  EXPECT_EQ(t.fakes.service.workers.size(), 1u);
  t.fakes.service.finish_workers();
  EXPECT_EQ(t.fakes.service.claims, 1);
  t.answer();
  EXPECT_EQ(t.fakes.service.claims, 2);
  EXPECT_EQ(t.fakes.web->built[0]->asked, std::vector<std::string>{value_script}) << "the value arrives once";

  // Asking again for a window that waits to hear about the service asks nothing more.
  t.state.main_window.reset();
  t.state.service_running = ServiceState::NotYetRead;
  t.fakes.service.healthy = true;
  t.handle(event::ShowMainWindow{});
  t.handle(event::ShowMainWindow{});
  t.handle(event::TrayIconEvent{{TrayMouseEvent::Kind::Click, TrayMouseEvent::Button::Left, TrayMouseEvent::State::Up, {}, {}}});
  EXPECT_EQ(t.fakes.service.workers.size(), 1u);
}

TEST(LocalRequestsLoop, TrayPagesChosenBeforeTheServiceAnsweredLoadAsIfItHadAnsweredAtOnce) {
  const struct {
    const char* name;
    std::vector<const char*> commands;
    bool healthy;
    std::vector<std::string> loaded;
    bool link_pending;
  } cases[] = {
      {"link, service up", {"link"}, true, {"address " + phone_link}, false},
      {"check, service up", {"check"}, true, {"address " + diagnose}, false},
      {"link then check, service up", {"link", "check"}, true, {"address " + diagnose}, false},
      {"check then link, service up", {"check", "link"}, true, {"address " + phone_link}, false},
      // Down: the phone link waits for the service as it does on the starting page; a check does not.
      {"link, service down", {"link"}, false, {}, true},
      {"check, service down", {"check"}, false, {}, false},
      {"link then check, service down", {"link", "check"}, false, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loop t;
    t.fakes.service.healthy = c.healthy;
    for (const char* command : c.commands) t.handle(event::MenuCommand{command});
    ASSERT_TRUE(t.state.main_window);
    EXPECT_TRUE(t.fakes.web->built[0]->asked.empty());
    t.answer();
    EXPECT_EQ(t.fakes.web->built[0]->asked, c.loaded);
    EXPECT_EQ(t.state.link_pending, c.link_pending);
    EXPECT_EQ(t.fakes.service.starts, c.healthy ? 0 : 1);
  }
}

TEST(LocalRequestsLoop, AMainWindowWhoseWebViewFailsWhileItsServiceIsAskedAboutStillStartsIt) {
  for (const bool healthy : {false, true}) {
    Loop t;
    t.fakes.service.healthy = healthy;
    t.handle(event::ShowMainWindow{});
    ASSERT_TRUE(t.state.main_window);
    t.fakes.web->built[0]->settings.build_failed(WebViewError{"the web view couldn't be created"});
    t.answer();
    EXPECT_FALSE(t.state.main_window);
    EXPECT_EQ(t.fakes.shell.opened_as_app, std::vector<std::string>{with_ticket});
    EXPECT_EQ(t.fakes.service.starts, healthy ? 0 : 1) << healthy;
  }
}

}  // namespace
}  // namespace kestal
