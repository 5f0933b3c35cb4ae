/*
 * Inputs posted through proxies or straight to the queue are taken out in order by the test, which
 * plays the loop's part. The first post into an empty queue calls the wake function, and further
 * posts stay silent until the queue has been drained. Closing the queue drops what is waiting and
 * makes later posts fail through every proxy that shares it.
 */
#include "ground/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kestal {
namespace {

// Gives null for no input, a window event or another application event. The pointer leads into the
// argument, so it must not outlive it.
const event::QuitFailed* as_quit_failed(const std::optional<LoopInput>& input) {
  if (!input) return nullptr;
  const auto* app = std::get_if<ApplicationEvent>(&*input);
  return app ? std::get_if<event::QuitFailed>(app) : nullptr;
}

TEST(EventQueue, WakesOnceUntilDrained) {
  int wakes = 0;
  auto queue = std::make_shared<EventQueue>([&] { ++wakes; });
  EventProxy proxy(queue);
  EXPECT_TRUE(proxy.post(event::ShowMainWindow{}));
  EXPECT_TRUE(proxy.post(event::SignInCheck{}));
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(queue->take());
  EXPECT_TRUE(queue->take());
  // Taking until nothing comes back is what drains the queue; the next post then wakes again, for
  // 1 + 1 = 2 calls.
  EXPECT_FALSE(queue->take());
  EXPECT_TRUE(proxy.post(event::ShowMainWindow{}));
  EXPECT_EQ(wakes, 2);
}

TEST(EventQueue, KeepsOrderAndPayloads) {
  // A null wake function is allowed, and posting works without it.
  auto queue = std::make_shared<EventQueue>(nullptr);
  EventProxy proxy(queue);
  proxy.post(event::QuitFailed{"first"});
  queue->post(WindowEvent{42, WindowEvent::Kind::CloseRequested});
  proxy.post(event::QuitFailed{"second"});
  ASSERT_TRUE(as_quit_failed(queue->take()));
  auto window = queue->take();
  ASSERT_TRUE(window && std::holds_alternative<WindowEvent>(*window));
  EXPECT_EQ(std::get<WindowEvent>(*window).window, 42u);
  // Kept in a variable because the message is read through a pointer into it.
  auto second = queue->take();
  ASSERT_TRUE(as_quit_failed(second));
  EXPECT_EQ(as_quit_failed(second)->message, "second");
}

TEST(EventQueue, PostFailsAfterTheLoopEndedAndQueuedPayloadsAreFreed) {
  auto queue = std::make_shared<EventQueue>(nullptr);
  EventProxy proxy(queue);
  EventProxy clone = proxy;
  EXPECT_TRUE(proxy.post(event::QuitFailed{std::string(1000, 'x')}));
  queue->close();
  EXPECT_FALSE(queue->take());
  EXPECT_FALSE(proxy.post(event::ShowMainWindow{}));
  EXPECT_FALSE(clone.post(event::UpdateFailed{"late"}));
}

TEST(EventQueue, AnEmptyProxyCannotPost) { EXPECT_FALSE(EventProxy{}.post(event::ShowMainWindow{})); }

TEST(EventQueue, EachPosterKeepsItsOrderAcrossThreads) {
  auto queue = std::make_shared<EventQueue>(nullptr);
  constexpr int posters = 4, each = 2000;
  std::vector<std::thread> threads;
  for (int p = 0; p < posters; ++p) {
    threads.emplace_back([proxy = EventProxy(queue), p] {
      for (int k = 0; k < each; ++k) proxy.post(event::KeysRequested{static_cast<WindowId>(p), k % 2 == 0});
      proxy.post(event::WebViewProcessFailed{static_cast<WindowId>(p), each});
    });
  }
  // All posters end before the draining starts, so an empty take means the end and not a pause
  // between posts.
  for (auto& t : threads) t.join();
  std::vector<int> seen(posters, 0);
  while (auto input = queue->take()) {
    const auto& app = std::get<ApplicationEvent>(*input);
    if (const auto* keys = std::get_if<event::KeysRequested>(&app)) {
      // The number already seen from this poster equals the k of the event now due, so its parity
      // must match; two neighbours swapped would fail here.
      EXPECT_EQ(keys->on, seen[keys->window] % 2 == 0);
      ++seen[keys->window];
    } else {
      const auto& last = std::get<event::WebViewProcessFailed>(app);
      // The closing event was posted after the other 2000, so all of those must have been counted
      // by now.
      EXPECT_EQ(seen[last.window], each);
    }
  }
  for (int p = 0; p < posters; ++p) EXPECT_EQ(seen[p], each);
}

TEST(ApplicationEvent, TagsFollowTheListOrder) {
  // An index is the position in the variant's type list, so an alternative inserted in the middle
  // shifts all later ones and fails here.
  EXPECT_EQ(ApplicationEvent(event::ShowMainWindow{}).index(), 0u);
  EXPECT_EQ(ApplicationEvent(event::SignInCheck{}).index(), 4u);
  EXPECT_EQ(ApplicationEvent(event::TitleChanged{}).index(), 7u);
  EXPECT_EQ(ApplicationEvent(event::KeyTimersChanged{}).index(), 14u);
  EXPECT_EQ(ApplicationEvent(event::MenuCommand{}).index(), 17u);
  EXPECT_EQ(ApplicationEvent(event::WebViewProcessFailed{}).index(), 21u);
  EXPECT_EQ(ApplicationEvent(event::UpdateFailed{}).index(), 26u);
  EXPECT_EQ(ApplicationEvent(event::PageLoaded{}).index(), 27u);
  EXPECT_EQ(ApplicationEvent(event::UpdateProgress{}).index(), 28u);
}

}  // namespace
}  // namespace kestal
