#include "app/event_loop.h"

#include "sys/message_box.h"
#include "sys/modal_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>
#include <chrono>
#include <thread>
#include <vector>

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

// Turns an input into a number that tests can compare: an application event gives its index in
// that variant, anything else 100 plus its index in LoopInput, so DeadlinePassed at index 2
// becomes 102. Reordering the alternatives of either variant changes the numbers the tests expect.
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
      // The join makes sure the event is posted before the pumping below starts, so a loop that
      // could run the handler inside itself would do so here.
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

// Looks only at windows of the calling thread, so call it on the thread that made the loop. The
// callback captures nothing, as a Win32 callback must, and hands its result out through the
// LPARAM; FALSE stops the search at the first match. Returns null when there is none.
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
    // These start values differ from what the checks expect or could be mistaken for, so a send
    // that never happened shows up as a failure.
    LRESULT may_end = FALSE;
    int ends_before_return = -1, ends_after_cancel = -1;
    // SendMessageW blocks this thread until the loop's thread has answered, so reading the counter
    // right after a send shows what the handler had done by then.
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

// taskkill and the Restart Manager post WM_CLOSE to every top-level window of the program. The
// loop's window must survive it, or nothing posted would wake the loop again, and the handler
// hears that the program is asked to end.
TEST(EventLoop, ACloseOfItsWindowReachesTheHandlerAndTheWindowStays) {
  EventLoop loop;
  const HWND window = loop_window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(::PostMessageW(window, WM_CLOSE, 0, 0));
  loop.proxy().post(event::ShowMainWindow{});
  std::vector<std::size_t> seen;
  bool window_there = false;
  // Only guards against a loop that nothing wakes any more.
  const auto limit = std::chrono::steady_clock::now() + 20s;
  const int code = loop.run(
      [&](LoopInput input, ControlFlow& flow) {
        flow = ControlFlow::wait_until(limit);
        if (std::holds_alternative<DeadlinePassed>(input)) {
          flow = ControlFlow::exit(1);
          return;
        }
        seen.push_back(kind_of(input));
        if (seen.size() == 2) {
          window_there = ::IsWindow(window) != FALSE;
          flow = ControlFlow::exit(0);
        }
      },
      ControlFlow::wait_until(limit));
  EXPECT_EQ(code, 0) << "the close never reached the handler";
  const std::size_t close_kind = 100 + LoopInput(ProgramCloseRequested{}).index();
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, close_kind}));
  EXPECT_TRUE(window_there) << "the loop's window was destroyed by the close";
}

// A visible window of this process with the given class. Its caption is not read: that would
// send a message to the loop's thread, which may be waiting for this one.
HWND visible_window_of_ours(const wchar_t* cls) {
  struct Search {
    const wchar_t* cls;
    HWND found;
  } search{cls, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        auto* s = reinterpret_cast<Search*>(out);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (pid != ::GetCurrentProcessId() || std::wstring_view(name) != s->cls || !::IsWindowVisible(window)) {
          return TRUE;
        }
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Only a guard against a box or menu that never comes: generous for a busy machine.
HWND wait_for_window_of_ours(const wchar_t* cls) {
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < give_up) {
    if (HWND found = visible_window_of_ours(cls)) return found;
    std::this_thread::sleep_for(25ms);
  }
  return nullptr;
}

// A message box or a menu holds the handler when the session ends: the handler cannot run, yet
// Windows waits for the answer, and may end the process right after it (a sign-out) or leave
// it to end by itself (an installer's Restart Manager). The answer comes at once, what waits to
// be written is written before it, the box or menu closes without an answer, a box asked for
// afterwards shows not, and SessionEnd is handled once the handler got back to the loop.
TEST(EventLoop, TheSessionsEndIsAnsweredWhileABoxOrMenuHoldsTheHandlerAndClosesIt) {
  enum class Holder { Box, Menu };
  const struct {
    const char* name;
    Holder holder;
    LPARAM reason;
  } cases[] = {
      {"a box, an installer closes the app", Holder::Box, ENDSESSION_CLOSEAPP},
      {"a box, sign-out", Holder::Box, static_cast<LPARAM>(ENDSESSION_LOGOFF)},
      {"a menu, an installer closes the app", Holder::Menu, ENDSESSION_CLOSEAPP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventLoop loop;
    const HWND window = loop_window();
    ASSERT_TRUE(window);
    std::atomic<int> written_out{0};
    loop.on_session_end_while_held([&] { ++written_out; });
    loop.proxy().post(event::ShowMainWindow{});
    std::atomic<bool> found{false};
    std::atomic<bool> answered{false};
    std::atomic<int> written_before_answer{-1};
    std::atomic<int> ends{0};
    bool held = false, ended_while_held = false;
    int answer = -1, later_answer = -1;
    std::thread session([&] {
      const HWND holder = c.holder == Holder::Box ? wait_for_window_of_ours(L"#32770")
                                                  : wait_for_window_of_ours(L"#32768");
      found = holder != nullptr;
      DWORD_PTR result = 0;
      answered = ::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, c.reason, SMTO_NORMAL, 5000, &result) != 0;
      written_before_answer = written_out.load();
      // Only guards against boxes or menus that stay: after 20 s they are closed, so that the
      // test ends with its failures instead of hanging.
      for (int k = 0; k < 2400 && ends == 0; ++k) {
        std::this_thread::sleep_for(25ms);
        if (k < 800) continue;
        if (HWND box = visible_window_of_ours(L"#32770")) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        if (HWND menu = visible_window_of_ours(L"#32768")) ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
      }
    });
    const int code = loop.run([&](LoopInput input, ControlFlow& flow) {
      flow = ControlFlow::wait();
      if (std::holds_alternative<SessionEnd>(input)) {
        ++ends;
        ended_while_held = held;
        flow = ControlFlow::exit(0);
        return;
      }
      held = true;
      if (c.holder == Holder::Box) {
        answer = message_box(nullptr, "Kestal session end test", "text", box_style::warning);
      } else {
        HMENU menu = ::CreatePopupMenu();
        ::AppendMenuW(menu, MF_STRING, 1, L"Kestal session end test");
        ::SetForegroundWindow(window);
        {
          const ModalLoop modal;
          answer = static_cast<int>(::TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY, 10, 10, window, nullptr));
        }
        ::DestroyMenu(menu);
      }
      held = false;
      later_answer = message_box(nullptr, "Kestal session end test", "later", box_style::warning);
    });
    session.join();
    ASSERT_TRUE(found) << "the box or menu never showed";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(answered) << "the session's end was not answered while it was up";
    EXPECT_EQ(written_before_answer, 1) << "what waits to be written is written before the answer";
    EXPECT_FALSE(ended_while_held) << "the handler never runs inside the box or menu";
    EXPECT_EQ(ends, 1) << "SessionEnd is handled once the handler is back";
    EXPECT_EQ(answer, 0) << "closed without an answer";
    EXPECT_EQ(later_answer, 0) << "a box asked for while the run ends shows not";
  }
}

// taskkill while a box holds the handler: the box closes unanswered and the close reaches the
// handler once it is back, rather than waiting for the person to answer.
TEST(EventLoop, ACloseWhileABoxHoldsTheHandlerClosesTheBox) {
  EventLoop loop;
  const HWND window = loop_window();
  ASSERT_TRUE(window);
  loop.proxy().post(event::ShowMainWindow{});
  std::atomic<bool> found{false};
  std::atomic<int> closes{0};
  int answer = -1;
  std::thread taskkill([&] {
    found = wait_for_window_of_ours(L"#32770") != nullptr;
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    // Only guards against a box that stays: after 20 s it is closed, so that the test ends.
    for (int k = 0; k < 2400 && closes == 0; ++k) {
      std::this_thread::sleep_for(25ms);
      if (k < 800) continue;
      if (HWND box = visible_window_of_ours(L"#32770")) ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  });
  const int code = loop.run([&](LoopInput input, ControlFlow& flow) {
    flow = ControlFlow::wait();
    if (std::holds_alternative<ProgramCloseRequested>(input)) {
      ++closes;
      flow = ControlFlow::exit(0);
      return;
    }
    answer = message_box(nullptr, "Kestal close test", "text", box_style::warning);
  });
  taskkill.join();
  ASSERT_TRUE(found) << "the box never showed";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(answer, 0) << "the box was not closed by the close";
}

}  // namespace
}  // namespace kestal::win
