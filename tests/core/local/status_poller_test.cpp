/*
 * Drives the status poller one pass at a time against a scripted service and compares the events
 * it posts, in order, as short strings. A test changes the source between passes, and the poller
 * must post what differs from what it last saw. The fixture's post callback records each event and
 * can refuse it, while a shared atomic flag asks for an early status request. The last test runs
 * the whole loop instead, with a pause callback that replaces real waiting.
 */
#include "local/status_poller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestal {
namespace {

// A service whose answers the test sets between passes; it counts the update status requests.
class ScriptedSource final : public StatusSource {
 public:
  bool check_health() override { return running; }
  std::optional<std::string> local_key() override { return key; }
  std::optional<UpdateStatus> get_update_status() override {
    ++status_requests;
    return status;
  }
  std::optional<Controller> get_control() override { return controller; }

  bool running = false;
  std::optional<std::string> key;
  std::optional<UpdateStatus> status;
  std::optional<Controller> controller;
  int status_requests = 0;
};

// Flattens an event so that a whole pass compares as one list. Status keeps just its state and
// control just its name, so a change in another field shows up as the same string posted again.
std::string name_of(const ApplicationEvent& ev) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, event::ServiceRunning>) return e.running ? "running" : "stopped";
        if constexpr (std::is_same_v<T, event::LocalKeyChanged>) return "key";
        if constexpr (std::is_same_v<T, event::UpdateStatusChanged>) return e.status ? "status:" + e.status->state : "status:none";
        if constexpr (std::is_same_v<T, event::ControlChanged>) return e.controller ? "control:" + e.controller->name : "control:none";
        return "other";
      },
      ev);
}

UpdateStatus status(std::string state = "idle") {
  UpdateStatus s;
  s.current = "1.0.0";
  s.state = std::move(state);
  return s;
}

// Two calls with the same name give equal values, so a test changes single fields on a copy to see
// which differences count.
Controller controller(std::string name) { return Controller{std::move(name), "fp", "u", std::nullopt, false}; }

class Poller : public ::testing::Test {
 protected:
  // Called by each test rather than in the constructor, so that the source can be set up before
  // the poller exists. The callback reads accept_posts at every post, so a test may still flip it
  // after this call.
  void start() {
    poller.emplace(source, [this](ApplicationEvent ev) {
      posted.push_back(name_of(ev));
      return accept_posts;
    }, refresh);
  }
  std::vector<std::string> pass() {
    // Cleared first, so the result holds the events of this pass alone.
    posted.clear();
    last_pass_ok = poller->pass();
    return posted;
  }

  // The source and the refresh flag stand before the poller that is handed them, so they are
  // destroyed after it.
  ScriptedSource source;
  std::atomic<bool> refresh{false};
  std::optional<StatusPoller> poller;
  std::vector<std::string> posted;
  bool accept_posts = true;
  bool last_pass_ok = true;
};

using Events = std::vector<std::string>;

TEST_F(Poller, ServiceDownAtStartReportsOnceThenNothing) {
  start();
  EXPECT_EQ(pass(), Events{"stopped"});
  // Thirty passes take the twelve-pass counter round more than twice, so a status request made
  // while the service is down would show in the count below.
  for (int k = 0; k < 30; ++k) EXPECT_EQ(pass(), Events{});
  EXPECT_EQ(source.status_requests, 0);
}

TEST_F(Poller, ServiceComingUpReportsRunningThenStatusThenControl) {
  start();
  pass();
  source.running = true;
  source.status = status();
  source.controller = controller("Phone");
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(pass(), (Events{"running", "status:idle", "control:Phone"}));
  EXPECT_EQ(pass(), Events{});
}

TEST_F(Poller, ServiceGoingDownForgetsStatusAndControlInOrder) {
  source.running = true;
  source.status = status();
  source.controller = controller("Phone");
  start();
  pass();
  source.running = false;
  // The source still holds its status and controller here; the two empty events follow from the
  // failed health check alone.
  EXPECT_EQ(pass(), (Events{"stopped", "status:none", "control:none"}));
  EXPECT_EQ(pass(), Events{});
}

TEST_F(Poller, UpdateStatusIsAskedOnEveryTwelfthPassAndWhenRunningStarts) {
  source.running = true;
  start();
  pass();  // first pass sees the service running: asks
  EXPECT_EQ(source.status_requests, 1);
  // The first pass asked at counter 0; these eleven take it from 1 to 11 without a request.
  for (int k = 0; k < 11; ++k) pass();
  EXPECT_EQ(source.status_requests, 1);
  pass();  // the counter is back at 0
  EXPECT_EQ(source.status_requests, 2);
  // The counter keeps running while the service is down, and a restart asks at once.
  source.running = false;
  // These passes move the counter from 1 to 5. The restart asks at 6, outside the rhythm and
  // without resetting it, so five more passes reach 11 and the one after them asks at 0.
  for (int k = 0; k < 5; ++k) pass();
  source.running = true;
  pass();
  EXPECT_EQ(source.status_requests, 3);
  for (int k = 0; k < 5; ++k) pass();
  EXPECT_EQ(source.status_requests, 3);
  pass();  // the counter has come round to 0 again
  EXPECT_EQ(source.status_requests, 4);
}

TEST_F(Poller, RefreshRequestAndUpdatesInProgressAskEveryPass) {
  source.running = true;
  start();
  pass();
  // The passes from here on use counter values 1 to 5, so no request below comes from the regular
  // rhythm. Four are due: one for the refresh flag, two because the last known state was
  // downloading, and one because it was installing.
  const int before = source.status_requests;
  source.status = status("downloading");
  refresh = true;
  EXPECT_EQ(pass(), Events{"status:downloading"});
  EXPECT_EQ(source.status_requests, before + 1);
  EXPECT_FALSE(refresh.load());
  pass();
  EXPECT_EQ(source.status_requests, before + 2) << "downloading: asked again";
  source.status = status("installing");
  EXPECT_EQ(pass(), Events{"status:installing"});
  source.status = status("idle");
  EXPECT_EQ(pass(), Events{"status:idle"});
  EXPECT_EQ(source.status_requests, before + 4);
  pass();
  EXPECT_EQ(source.status_requests, before + 4) << "idle again: back to the slow rhythm";
}

TEST_F(Poller, RefreshWhileDownIsDropped) {
  start();
  pass();
  refresh = true;
  // The flag is used up without a request. Nothing is lost, since the service coming up asks for
  // the status anyway.
  pass();
  EXPECT_FALSE(refresh.load());
}

TEST_F(Poller, OnlyTheErrorTextChangingIsAChange) {
  source.running = true;
  source.status = status("downloading");
  start();
  pass();
  auto failed = status("downloading");
  // State and version stay equal, so the event can come just from comparing the error text. The
  // pass asks without a refresh because a download is in progress.
  failed.error = "disk full";
  source.status = failed;
  EXPECT_EQ(pass(), Events{"status:downloading"});
}

TEST_F(Poller, KeyChanges) {
  source.running = true;
  start();  // no key file yet
  pass();
  source.key = std::string(64, 'a');
  EXPECT_EQ(pass(), Events{}) << "a key that appears is stored silently";
  // A key that vanishes is not forgotten: the poller goes on comparing with the last one it saw,
  // which is why the same key coming back is silent and a different one is reported.
  source.key.reset();
  EXPECT_EQ(pass(), Events{});
  source.key = std::string(64, 'a');
  EXPECT_EQ(pass(), Events{}) << "the same key back";
  source.key = std::string(64, 'b');
  EXPECT_EQ(pass(), Events{"key"});
  EXPECT_EQ(pass(), Events{});
  // While the service is down the key is not read.
  source.running = false;
  pass();
  source.key = std::string(64, 'c');
  pass();
  source.running = true;
  // Had the key been read during the passes with the service down, its event would have been used
  // up there and this pass would post just the running state.
  EXPECT_EQ(pass(), (Events{"running", "key"}));
}

TEST_F(Poller, AControllerThatDiffersInAnyFieldIsReported) {
  source.running = true;
  source.controller = controller("Phone");
  start();
  pass();
  auto changed = controller("Phone");
  changed.person = "";
  source.controller = changed;
  EXPECT_EQ(pass(), Events{"control:Phone"});
  changed.is_private = true;
  source.controller = changed;
  EXPECT_EQ(pass(), Events{"control:Phone"});
  EXPECT_EQ(pass(), Events{});
}

TEST_F(Poller, AFailedPostEndsThePassAtOnce) {
  source.running = true;
  source.status = status();
  source.controller = controller("Phone");
  start();
  // The callback records an event before refusing it, so the refused one is still in the list; the
  // missing status and control show that the pass stopped there.
  accept_posts = false;
  EXPECT_EQ(pass(), Events{"running"});
  EXPECT_FALSE(last_pass_ok);
}

TEST(StatusPollerLoop, RunsPassesWithPausesUntilAPostFails) {
  ScriptedSource source;
  std::atomic<bool> refresh{false};
  int posts = 0;
  std::vector<std::chrono::milliseconds> pauses;
  // The service starts down and flips in each pause, so the posts are stopped, running, stopped.
  // The third returns false and ends the loop before another pause, which leaves two pauses for
  // three posts.
  run_status_poller(source, [&](ApplicationEvent) { return ++posts < 3; }, refresh, [&](std::chrono::milliseconds p) {
    pauses.push_back(p);
    source.running = !source.running;  // a change on every pass, so every pass posts
  });
  EXPECT_EQ(posts, 3);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>(2, std::chrono::seconds(5))));
}

}  // namespace
}  // namespace kestal
