#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/event_loop.h"
#include "app/show_signal_watcher.h"
#include "support/locked_objects.h"
#include "support/recorded_platform_calls.h"
#include "support/wait_until.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

// The process id separates test programs running at once, the tick count separates later runs that
// get the same id, and `what` separates tests that start within one tick.
std::wstring unique_name(const wchar_t* what) {
  return std::wstring(L"Local\\Kestal.Test.") + what + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
         std::to_wstring(::GetTickCount64());
}

TEST(SingleInstance, SecondClaimFindsTheFirst) {
  const auto name = unique_name(L"Mutex");
  InstanceClaim first = claim_single_instance(name.c_str());
  ASSERT_TRUE(first.mutex);
  EXPECT_EQ(first.outcome, InstanceMutex::Created);
  InstanceClaim second = claim_single_instance(name.c_str());
  EXPECT_EQ(second.outcome, InstanceMutex::AlreadyExists);
  EXPECT_FALSE(second.mutex) << "the second start closes its handle";
  // A named mutex lives as long as some handle to it is open. If the second claim had kept one,
  // the third would still report AlreadyExists.
  first.mutex.reset();
  InstanceClaim after = claim_single_instance(name.c_str());
  EXPECT_EQ(after.outcome, InstanceMutex::Created) << "the name goes with the last handle";
}

TEST(SingleInstance, AMutexThatRefusesUsIsARunningCopy) {
  const auto name = unique_name(L"Locked");
  // The creator's handle has full access whatever the DACL says; the empty DACL refuses only later
  // opens by name.
  UniqueHandle elevated = test::create_locked_mutex(name.c_str());
  ASSERT_TRUE(elevated);
  InstanceClaim claim = claim_single_instance(name.c_str());
  EXPECT_EQ(claim.outcome, InstanceMutex::AccessDenied);
  EXPECT_FALSE(claim.mutex);
}

TEST(SingleInstance, SignallingStopsAtASignalThatRefusesUs) {
  const auto name = unique_name(L"LockedShow");
  UniqueHandle elevated = test::create_locked_event(name.c_str());
  ASSERT_TRUE(elevated);
  // Fifty tries a second apart would take most of a minute; a refused open ends them at the first.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(signal_running_instance(name.c_str(), 50, 1s), ShowSignalOpen::AccessDenied);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  // The creating handle can still wait, which shows that the refused caller did not set the event.
  EXPECT_EQ(::WaitForSingleObject(elevated.get(), 0), WAIT_TIMEOUT);
}

TEST(SingleInstance, SignallingGivesUpWhenNoSignalExists) {
  const auto name = unique_name(L"Missing");
  EXPECT_EQ(signal_running_instance(name.c_str(), 3, 10ms), ShowSignalOpen::Failed);
}

TEST(SingleInstance, SignallingWaitsForAFirstInstanceStillStarting) {
  const auto name = unique_name(L"Late");
  UniqueHandle late;
  std::thread starter([&] {
    // Late enough that the second start tries a few times first.
    std::this_thread::sleep_for(150ms);
    late = create_show_signal(name.c_str());
  });
  // Attempts for far longer than the first start's delay, which a busy machine stretches.
  const ShowSignalOpen signalled = signal_running_instance(name.c_str(), 1000, 20ms);
  starter.join();
  ASSERT_TRUE(late);
  EXPECT_EQ(signalled, ShowSignalOpen::Opened);
  EXPECT_EQ(::WaitForSingleObject(late.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(::WaitForSingleObject(late.get(), 0), WAIT_TIMEOUT) << "auto-reset";
}

// Windows lets only the foreground process hand the foreground on: unless the second start
// grants it first, the first copy's window only flashes in the taskbar. Wine lets any window
// come forward, so the grant is seen in the record, with the signal still unset when it is made.
TEST(SingleInstance, ASecondStartLetsTheFirstTakeTheForegroundBeforeSignallingIt) {
  const auto name = unique_name(L"Grant");
  UniqueHandle signal = create_show_signal(name.c_str());
  ASSERT_TRUE(signal);
  test::RecordedPlatformCalls calls;
  std::vector<DWORD> signal_at_grant;
  calls.before_each([&](const std::string& line) {
    if (line.rfind("AllowSetForegroundWindow", 0) == 0) {
      signal_at_grant.push_back(::WaitForSingleObject(signal.get(), 0));
    }
  });
  EXPECT_EQ(signal_running_instance(name.c_str(), 3, 10ms), ShowSignalOpen::Opened);
  EXPECT_EQ(calls.of("AllowSetForegroundWindow"),
            std::vector<std::string>{"AllowSetForegroundWindow " + std::to_string(ASFW_ANY)})
      << "the first copy's process id is not known here, so any process may come forward";
  EXPECT_EQ(signal_at_grant, std::vector<DWORD>{WAIT_TIMEOUT}) << "granted before the first copy was told to show";
  EXPECT_EQ(::WaitForSingleObject(signal.get(), 0), WAIT_OBJECT_0);
}

TEST(ShowSignalWatcher, EachSignalBecomesShowMainWindow) {
  const auto name = unique_name(L"Show");
  UniqueHandle signal = create_show_signal(name.c_str());
  ASSERT_TRUE(signal);
  EventLoop loop;
  start_show_signal_watcher(signal.get(), loop.proxy());
  std::atomic<int> shows{0};
  std::thread second_starts([&] {
    for (int k = 0; k < 2; ++k) {
      signal_running_instance(name.c_str(), 5, 10ms);
      // The signal resets itself once the watcher saw it; a second start before that would be
      // the same signal, so the next one waits until this one was shown.
      test::wait_until([&] { return shows > k; }, 30s);
    }
  });
  const int code = loop.run([&](LoopInput input, ControlFlow& flow) {
    const auto& app = std::get<ApplicationEvent>(input);
    EXPECT_TRUE(std::holds_alternative<event::ShowMainWindow>(app));
    flow = ++shows == 2 ? ControlFlow::exit(0) : ControlFlow::wait();
  });
  second_starts.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(shows, 2);
}

}  // namespace
}  // namespace kestal::win
