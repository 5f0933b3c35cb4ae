#include "app/event_loop.h"

#include "sys/message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <chrono>
#include <thread>
#include <vector>

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

std::size_t kind_of(const LoopInput& input) {
  if (const auto* app = std::get_if<ApplicationEvent>(&input)) return app->index();
  return 100 + input.index();
}

TEST(EventLoop, ThreadsWakeTheLoopAndExitEndsIt) {
  EventLoop loop;
  std::thread poster([proxy = loop.proxy()] {
    // A moment, so that the events mostly find the loop waiting; found busy, they must come too.
    std::this_thread::sleep_for(50ms);
    proxy.post(event::ServiceRunning{true});
    proxy.post(event::UpdateFailed{"x"});
  });
  std::vector<std::size_t> seen;
  const int code = loop.run([&](LoopInput input, ControlFlow& flow) {
    seen.push_back(kind_of(input));
    flow = seen.size() == 2 ? ControlFlow::exit(7) : ControlFlow::wait();
  });
  poster.join();
  EXPECT_EQ(code, 7);
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 26}));
  EXPECT_FALSE(loop.proxy().post(event::ShowMainWindow{})) << "posting fails once the loop has ended";
}

TEST(EventLoop, WakesForTheDeadlineItWasGiven) {
  EventLoop loop;
  loop.proxy().post(event::KeyTimersChanged{});
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::size_t> seen;
  const int code = loop.run([&](LoopInput input, ControlFlow& flow) {
    seen.push_back(kind_of(input));
    if (std::holds_alternative<DeadlinePassed>(input)) {
      flow = ControlFlow::exit(0);
    } else {
      flow = ControlFlow::wait_until(start + 100ms);
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_GE(std::chrono::steady_clock::now(), start + 100ms) << "never before the deadline";
  EXPECT_EQ(seen, (std::vector<std::size_t>{14, 102}));
}

// While the handler sits in a modal loop that dispatches our messages (as a message box
// does), posted events wait; the handler never runs inside itself.
TEST(EventLoop, HandlerIsNeverReenteredFromAModalLoop) {
  EventLoop loop;
  loop.proxy().post(event::ShowMainWindow{});
  int depth = 0, deepest = 0;
  std::vector<std::size_t> seen;
  const int code = loop.run([&](LoopInput input, ControlFlow& flow) {
    ++depth;
    deepest = std::max(deepest, depth);
    seen.push_back(kind_of(input));
    flow = ControlFlow::wait();
    if (seen.size() == 1) {
      std::thread([proxy = loop.proxy()] { proxy.post(event::SignInCheck{}); }).join();
      // The time is the point: a box that stays up a while, all of which the event must wait.
      const auto until = std::chrono::steady_clock::now() + 200ms;
      while (std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
          ::TranslateMessage(&msg);
          ::DispatchMessageW(&msg);
        }
        ::Sleep(5);
      }
      EXPECT_EQ(seen.size(), 1u) << "the event posted meanwhile waited";
    } else {
      flow = ControlFlow::exit(0);
    }
    --depth;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 4}));
}

TEST(EventLoop, AnIdleLoopDoesNotWakeOnItsOwn) {
  EventLoop loop;
  std::thread poster([proxy = loop.proxy()] {
    // The time is the point: a loop that woke on its own within a second would have ended.
    std::this_thread::sleep_for(1s);
    proxy.post(event::ShowMainWindow{});
  });
  const int code = loop.run([&](LoopInput, ControlFlow& flow) { flow = ControlFlow::exit(0); });
  poster.join();
  EXPECT_EQ(code, 0);
  EXPECT_LE(loop.wake_count(), 1u) << "one wake-up, for the one event";
}

HWND loop_window() {
  HWND found = nullptr;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (std::wstring_view(name) != L"Kestal.EventLoop") return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Sign-out, shut-down and an installer's Restart Manager send every top-level window
// WM_QUERYENDSESSION, then WM_ENDSESSION; the process may be ended as soon as the second
// returns, so the handler must have seen the session's end by then.
TEST(EventLoop, TheSessionsEndIsHandledBeforeItsMessageReturns) {
  const struct {
    LPARAM reason;
    bool closing_app;
  } cases[] = {{ENDSESSION_CLOSEAPP, true}, {0, false}, {static_cast<LPARAM>(ENDSESSION_LOGOFF), false}};
  for (const auto& c : cases) {
    EventLoop loop;
    const HWND window = loop_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(::GetParent(window), nullptr) << "only top-level windows hear the session's end";
    std::atomic<int> ends{0};
    std::atomic<bool> closing_app{false};
    LRESULT may_end = FALSE;
    int ends_before_return = -1, ends_after_cancel = -1;
    std::thread session([&] {
      may_end = ::SendMessageW(window, WM_QUERYENDSESSION, 0, c.reason);
      ::SendMessageW(window, WM_ENDSESSION, FALSE, c.reason);  // another program refused: it goes on
      ends_after_cancel = ends;
      ::SendMessageW(window, WM_ENDSESSION, TRUE, c.reason);
      ends_before_return = ends;
    });
    const int code = loop.run([&](LoopInput input, ControlFlow& flow) {
      flow = ControlFlow::wait();
      if (const auto* end = std::get_if<SessionEnd>(&input)) {
        ++ends;
        closing_app = end->closing_app;
        flow = ControlFlow::exit(0);
      }
    });
    session.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(may_end, TRUE);
    EXPECT_EQ(ends_after_cancel, 0);
    EXPECT_EQ(ends_before_return, 1);
    EXPECT_EQ(closing_app, c.closing_app);
  }
}

// Only a guard against a box that never comes: generous for a busy machine.
HWND wait_for_box(const wchar_t* caption) {
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < give_up) {
    HWND box = ::FindWindowW(L"#32770", caption);
    if (box && ::IsWindowVisible(box)) return box;
    std::this_thread::sleep_for(25ms);
  }
  return nullptr;
}

// A message box holds the handler when the session ends: the handler cannot run, yet Windows
// waits for the answer and may end the process right after it. The answer comes at once, what
// waits to be written is written before it, and SessionEnd is handled once the box closes.
TEST(EventLoop, TheSessionsEndIsAnsweredWhileABoxHoldsTheHandler) {
  EventLoop loop;
  const HWND window = loop_window();
  ASSERT_TRUE(window);
  std::atomic<int> written_out{0};
  loop.on_session_end_while_held([&] { ++written_out; });
  loop.proxy().post(event::ShowMainWindow{});
  std::atomic<bool> answered{false};
  std::atomic<int> written_before_answer{-1};
  std::atomic<int> ends_before_box_closed{-1};
  std::atomic<int> ends{0};
  std::thread session([&] {
    const HWND box = wait_for_box(L"Kestal session end test");
    if (!box) return;
    DWORD_PTR answer = 0;
    answered = ::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer) != 0;
    written_before_answer = written_out.load();
    ends_before_box_closed = ends.load();
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  const int code = loop.run([&](LoopInput input, ControlFlow& flow) {
    flow = ControlFlow::wait();
    if (std::holds_alternative<SessionEnd>(input)) {
      ++ends;
      flow = ControlFlow::exit(0);
    } else {
      message_box(nullptr, "Kestal session end test", "text", box_style::warning);
    }
  });
  session.join();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(answered) << "the session's end was not answered while the box was up";
  EXPECT_EQ(written_before_answer, 1) << "what waits to be written is written before the answer";
  EXPECT_EQ(ends_before_box_closed, 0) << "the handler never runs inside the box";
  EXPECT_EQ(ends, 1) << "SessionEnd is handled once the box closes";
}

}  // namespace
}  // namespace kestal::win
