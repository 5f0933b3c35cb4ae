// Log lines written by a thread of their own: the writer returns at once, the lines keep their
// order, and the end of the run waits for them.
#include "log/queued_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/fakes.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;

TEST(QueuedLog, LinesWaitForTheirThreadAndKeepTheirOrder) {
  auto target = std::make_shared<test::RecordingLog>();
  auto& file = *target;
  std::vector<std::function<void()>> threads;
  // A thread that waits for no more lines, so that running it here returns.
  QueuedLog log(target, [&](std::function<void()> work) { threads.push_back(std::move(work)); }, 0ms);
  log.write("first");
  log.write("second");
  EXPECT_TRUE(file.lines.empty()) << "nothing written on the writing thread";
  ASSERT_EQ(threads.size(), 1u) << "one thread at a time keeps the order";
  EXPECT_FALSE(log.wait_until_written(0ms));
  threads[0]();
  EXPECT_EQ(file.lines, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(log.wait_until_written(0ms));
  log.write("third");
  ASSERT_EQ(threads.size(), 2u) << "a thread for the next line once the last one ended";
  threads[1]();
  EXPECT_EQ(file.lines.back(), "third");
}

// A file that takes its time, written from the log's threads.
class SlowLog final : public AppLog {
 public:
  void write(std::string_view message) override {
    std::this_thread::sleep_for(10ms);
    const std::lock_guard lock(mutex);
    lines.emplace_back(message);
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// Lines come in bursts; the thread waits for more instead of starting anew for each line.
TEST(QueuedLog, TheEndOfTheRunWaitsForTheLinesFromEveryThread) {
  auto target = std::make_shared<SlowLog>();
  auto& file = *target;
  std::atomic<int> starts{0};
  {
    QueuedLog log(target, [&](std::function<void()> work) {
      ++starts;
      std::thread(std::move(work)).detach();
    });
    std::thread other([&] {
      for (int k = 0; k < 5; ++k) log.write("worker");
    });
    for (int k = 0; k < 5; ++k) {
      log.write("loop");
      std::this_thread::sleep_for(30ms);
    }
    other.join();
  }
  const std::lock_guard lock(file.mutex);
  EXPECT_EQ(file.lines.size(), 10u);
  EXPECT_EQ(starts, 1);
}

// At the session's end Windows may end the process as soon as it is answered, so the lines
// queued by then are written first.
TEST(QueuedLog, FinishingWritesWaitsForTheQueuedLines) {
  auto target = std::make_shared<SlowLog>();
  auto& file = *target;
  QueuedLog log(target, [](std::function<void()> work) { std::thread(std::move(work)).detach(); });
  for (int k = 0; k < 5; ++k) log.write("before the end");
  log.finish_writes(std::chrono::steady_clock::now() + 1h);
  const std::lock_guard lock(file.mutex);
  EXPECT_EQ(file.lines.size(), 5u);
}

}  // namespace
}  // namespace kestal
