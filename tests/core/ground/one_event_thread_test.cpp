#include "ground/one_event_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ground/internal_error.h"

namespace kestal {
namespace {

// The threads a test starts by hand, and one record of what the log and the loop were told, in
// the order they were told it.
struct HeldThreads {
  HeldThreads() {
    threads.start = [this](const char* name, std::function<void()> work) {
      names.push_back(name);
      if (!can_start) return false;
      held.push_back(std::move(work));
      return true;
    };
    threads.log = [this](std::string_view line) { told.push_back("log " + std::string(line)); };
  }
  void run_all() {
    auto started = std::move(held);
    held.clear();
    for (auto& work : started) work();
  }

  bool can_start = true;
  std::vector<std::string> names;
  std::vector<std::function<void()>> held;
  std::vector<std::string> told;
  WorkerThreads threads;
  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>([this] { told.push_back("posted"); });
  EventProxy proxy{queue};
};

std::string quit_failed_text(const std::optional<LoopInput>& input) {
  if (!input) return "nothing";
  const auto* app = std::get_if<ApplicationEvent>(&*input);
  if (!app) return "not an application event";
  const auto* failed = std::get_if<event::QuitFailed>(app);
  return failed ? failed->message : "another event";
}

TEST(OneEventThread, PostsExactlyOneEventWhateverTheBodyDoes) {
  using Body = std::function<std::optional<WorkerOutcome>()>;
  const int line_of_invariant = __LINE__ + 1;
  const Body broken_invariant = []() -> std::optional<WorkerOutcome> { fail_invariant("a quit without a port"); };
  const struct {
    const char* name;
    Body body;
    bool can_start;
    std::optional<WorkerOutcome> failure;
    std::string posted;           // the QuitFailed message that reached the loop, or "nothing"
    std::string panic;            // the start of the panic line, empty for none
  } cases[] = {
      {"the body's own event", [] { return std::optional<WorkerOutcome>(event::QuitFailed{"refused"}); }, true,
       event::QuitFailed{"broken"}, "refused", ""},
      {"a body that throws", []() -> std::optional<WorkerOutcome> { throw std::runtime_error("out of room"); }, true,
       event::QuitFailed{"broken"}, "broken", "panic: uncaught exception: out of room (thread quit worker started at "},
      {"a broken invariant", broken_invariant, true, event::QuitFailed{"broken"}, "broken",
       "panic: a quit without a port at " + std::string(std::source_location::current().file_name()) + ":" +
           std::to_string(line_of_invariant) + " (thread quit worker"},
      {"a throw of something else", []() -> std::optional<WorkerOutcome> { throw 7; }, true,
       event::QuitFailed{"broken"}, "broken", "panic: uncaught exception of an unknown type (thread quit worker"},
      {"no thread", [] { return std::optional<WorkerOutcome>(event::QuitFailed{"refused"}); }, false,
       event::QuitFailed{"broken"}, "broken", ""},
      {"a worker nothing waits for, ending quietly", [] { return std::optional<WorkerOutcome>(); }, true, std::nullopt,
       "nothing", ""},
      {"a worker nothing waits for, throwing", []() -> std::optional<WorkerOutcome> { throw std::bad_alloc(); }, true,
       std::nullopt, "nothing", "panic: uncaught exception: std::bad_alloc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldThreads t;
    t.can_start = c.can_start;
    EXPECT_EQ(start_one_event_thread(t.threads, "quit worker", t.proxy, c.body, c.failure), c.can_start);
    EXPECT_EQ(t.names, std::vector<std::string>{"quit worker"});
    if (c.can_start) {
      EXPECT_TRUE(t.told.empty()) << "nothing before the thread runs";
      t.run_all();
    }
    EXPECT_EQ(quit_failed_text(t.queue->take()), c.posted);
    EXPECT_FALSE(t.queue->take()) << "one event at most";
    std::vector<std::string> expected_order;
    if (!c.panic.empty()) expected_order.push_back("log " + c.panic);
    if (c.posted != "nothing") expected_order.push_back("posted");
    ASSERT_EQ(t.told.size(), expected_order.size());
    for (std::size_t i = 0; i < t.told.size(); ++i) {
      EXPECT_EQ(t.told[i].substr(0, expected_order[i].size()), expected_order[i]) << "the panic line comes first";
    }
  }
}

TEST(OneEventThread, AnAnswerForALocalRequestIsPostedAsOne) {
  HeldThreads t;
  const LocalRequest request{LocalRequest::Ask::Ticket, LocalRequest::For::MainWindow, 3, {}};
  start_one_event_thread(
      t.threads, "local service request", t.proxy,
      []() -> std::optional<WorkerOutcome> { throw std::runtime_error("no room for the reply"); },
      LocalAnswer{request, false, std::nullopt});
  t.run_all();
  auto input = t.queue->take();
  ASSERT_TRUE(input && std::holds_alternative<LocalAnswer>(*input));
  EXPECT_EQ(std::get<LocalAnswer>(*input).request, request);
  EXPECT_FALSE(std::get<LocalAnswer>(*input).value);
}

TEST(OneEventThread, AThrowOnARealThreadStillReachesTheLoop) {
  // Shared with the thread, which may still be returning when the test ends.
  struct Seen {
    std::mutex mutex;
    std::condition_variable arrived;
    bool posted = false;
    std::vector<std::string> lines;
  };
  auto seen = std::make_shared<Seen>();
  auto queue = std::make_shared<EventQueue>([seen] {
    std::lock_guard lock(seen->mutex);
    seen->posted = true;
    seen->arrived.notify_all();
  });
  WorkerThreads threads{[](const char*, std::function<void()> work) {
                          std::thread(std::move(work)).detach();
                          return true;
                        },
                        [seen](std::string_view line) {
                          std::lock_guard lock(seen->mutex);
                          seen->lines.emplace_back(line);
                        }};
  ASSERT_TRUE(start_one_event_thread(threads, "disconnect worker", EventProxy{queue},
                                     []() -> std::optional<WorkerOutcome> { throw std::runtime_error("lost"); },
                                     event::DisconnectFailed{"broken"}));
  std::unique_lock lock(seen->mutex);
  // Only a guard against a hang.
  ASSERT_TRUE(seen->arrived.wait_for(lock, std::chrono::seconds(30), [&] { return seen->posted; }));
  ASSERT_EQ(seen->lines.size(), 1u);
  EXPECT_EQ(seen->lines[0].rfind("panic: uncaught exception: lost (thread disconnect worker", 0), 0u) << seen->lines[0];
  lock.unlock();
  auto input = queue->take();
  ASSERT_TRUE(input);
  EXPECT_EQ(std::get<event::DisconnectFailed>(std::get<ApplicationEvent>(*input)).message, "broken");
}

}  // namespace
}  // namespace kestal
