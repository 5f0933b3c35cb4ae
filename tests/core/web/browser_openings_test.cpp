// Openings of addresses in the browser: a few threads at once, the rest in turn, and a thread
// that cannot be started fails only its own opening.
#include "web/browser_openings.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST(BrowserOpenings, AtMostTheBoundRunAtOnceAndTheRestWaitTheirTurnInOrder) {
  HeldThreads threads;
  std::vector<std::string> opened;
  BrowserOpenings openings(threads.start(), 2);
  for (const char* address : {"a", "b", "c", "d", "e"})
    openings.open([&opened, address] { opened.push_back(address); });
  ASSERT_EQ(threads.threads.size(), 2u) << "two threads for five openings";
  EXPECT_TRUE(opened.empty());

  threads.run(1);  // the second thread finishes first and takes up every opening that waits
  EXPECT_EQ(opened, (std::vector<std::string>{"b", "c", "d", "e"}));
  EXPECT_FALSE(openings.finish_by(std::chrono::steady_clock::now())) << "the first is still under way";
  threads.run(0);
  EXPECT_EQ(opened.back(), "a");
  EXPECT_TRUE(openings.finish_by(std::chrono::steady_clock::now()));

  openings.open([&] { opened.push_back("f"); });
  ASSERT_EQ(threads.threads.size(), 3u) << "a free place starts a thread again";
  threads.run(2);
  EXPECT_EQ(opened.back(), "f");
}

TEST(BrowserOpenings, AThreadThatCannotStartFailsOnlyItsOwnOpening) {
  HeldThreads threads;
  std::vector<std::string> opened;
  BrowserOpenings openings(threads.start(), 1);
  threads.refuse = 1;
  EXPECT_NO_THROW(openings.open([&] { opened.push_back("refused"); })) << "the loop's handler goes on";
  EXPECT_TRUE(openings.finish_by(std::chrono::steady_clock::now())) << "nothing is left under way";

  // Its place is free again: the next opening gets a thread rather than a place in the queue.
  openings.open([&] { opened.push_back("next"); });
  ASSERT_EQ(threads.threads.size(), 1u);
  threads.run(0);
  EXPECT_EQ(opened, (std::vector<std::string>{"next"}));
}

TEST(BrowserOpenings, AnOpeningThatFailsHoldsUpNoneOfTheOnesWaiting) {
  HeldThreads threads;
  std::vector<std::string> opened;
  BrowserOpenings openings(threads.start(), 1);
  openings.open([] { throw std::runtime_error("broken"); });
  openings.open([&] { opened.push_back("waiting"); });
  ASSERT_EQ(threads.threads.size(), 1u);
  EXPECT_THROW(threads.run(0), std::runtime_error) << "the thread still ends with the failure";
  EXPECT_EQ(opened, (std::vector<std::string>{"waiting"}));
  EXPECT_TRUE(openings.finish_by(std::chrono::steady_clock::now()));
}

TEST(BrowserOpenings, TheEndWaitsForOpeningsOnRealThreads) {
  std::atomic<int> opened{0};
  BrowserOpenings openings([](std::function<void()> work) { std::thread(std::move(work)).detach(); }, 2);
  for (int k = 0; k < 6; ++k)
    openings.open([&] {
      std::this_thread::sleep_for(5ms);
      ++opened;
    });
  EXPECT_TRUE(openings.finish_by(std::chrono::steady_clock::now() + 1h));
  EXPECT_EQ(opened, 6);
}

}  // namespace
}  // namespace kestal
