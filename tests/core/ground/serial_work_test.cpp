// Work handed to a thread of its own, when threads cannot be started and when a piece fails.
#include "ground/serial_work.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/held_threads.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;

using test::HeldThreads;

TEST(SerialWork, AThreadThatCouldNotStartIsNotTakenForARunningOne) {
  HeldThreads threads;
  threads.refuse = 1;
  std::vector<std::string> done;
  SerialWork work(threads.start(), 0ms);
  EXPECT_NO_THROW(work.add([&] { done.push_back("first"); })) << "the caller goes on";
  EXPECT_TRUE(threads.threads.empty());
  EXPECT_FALSE(work.wait_until_done(0ms)) << "the first piece is still waiting";

  work.add([&] { done.push_back("second"); });
  ASSERT_EQ(threads.threads.size(), 1u) << "the next piece starts a thread again";
  threads.run_all();
  EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(work.wait_until_done(0ms));
}

TEST(SerialWork, APieceThatFailsHoldsUpNoPieceAfterIt) {
  HeldThreads threads;
  std::vector<std::string> done;
  SerialWork work(threads.start(), 0ms);
  work.add([&] { done.push_back("before"); });
  work.add([] { throw std::runtime_error("broken"); });
  work.add([&] { done.push_back("after"); });
  ASSERT_EQ(threads.threads.size(), 1u);
  auto thread = std::move(threads.threads.front());
  threads.threads.clear();
  // The failure still ends the thread, so that the platform reports it as it does any other.
  EXPECT_THROW(thread(), std::runtime_error);
  EXPECT_EQ(done, (std::vector<std::string>{"before", "after"}));
  EXPECT_TRUE(work.wait_until_done(0ms));

  work.add([&] { done.push_back("later"); });
  ASSERT_EQ(threads.threads.size(), 1u) << "a new thread for the next piece";
  threads.run_all();
  EXPECT_EQ(done.back(), "later");
}

TEST(SerialWork, TheEndKeepsToTheFirstDeadlineItWasGiven) {
  HeldThreads threads;
  SerialWork work(threads.start(), 0ms);
  work.add([] {});
  EXPECT_FALSE(work.finish_by(std::chrono::steady_clock::now() + 10ms));
  // The work is done a while later; a second, longer deadline must not wait for it.
  std::thread late([thread = std::move(threads.threads.front())] {
    std::this_thread::sleep_for(300ms);
    thread();
  });
  EXPECT_FALSE(work.finish_by(std::chrono::steady_clock::now() + 1h));
  late.join();
  EXPECT_TRUE(work.wait_until_done(0ms));
}

}  // namespace
}  // namespace kestal
