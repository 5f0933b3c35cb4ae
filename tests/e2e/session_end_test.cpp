// The real program at the end of the session: sign-out, shut-down and an installer's Restart
// Manager closing it send its top-level windows WM_QUERYENDSESSION and WM_ENDSESSION.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/tray_icon_probe.h"
#include "support/wait_until.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::wait_until;
using test::icon_exists;

struct ProcessWindows {
  DWORD process_id = 0;
  std::vector<HWND> windows;
};

std::vector<HWND> top_level_windows_of(DWORD process_id) {
  ProcessWindows found{process_id, {}};
  ::EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        auto* collected = reinterpret_cast<ProcessWindows*>(out);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == collected->process_id) collected->windows.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.windows;
}

HWND tray_window_of(DWORD process_id) {
  for (HWND window : top_level_windows_of(process_id)) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (std::wstring(name) == L"Kestal.Tray") return window;
  }
  return nullptr;
}

// The processor time the process has used so far, in 100 ns units.
std::uint64_t processor_time(HANDLE process) {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
  const auto value = [](FILETIME t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  return value(kernel) + value(user);
}

// Whether the process used no processor time for `quiet` on end, within `limit`.
bool became_quiet(HANDLE process, std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  auto used = processor_time(process);
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(50ms);
    const auto now_used = processor_time(process);
    if (now_used != used) {
      used = now_used;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= quiet) {
      return true;
    }
  }
  return false;
}

// The app's tray window once its icon is up and the app is idle, or null (with the test failed).
// A message that arrives while the handler is inside a call to the notification area (as for the
// poller's first reading, right after start) waits for the loop; the system's own messages come
// to an app long started and idle, which it is once that reading is shown.
HWND idle_tray_of(const ChildProcess& app) {
  HWND tray = nullptr;
  if (!wait_until([&] { return (tray = tray_window_of(app.process_id())) != nullptr && icon_exists(tray); }, 30s)) {
    ADD_FAILURE() << "the tray icon never came";
    return nullptr;
  }
  if (::WaitForInputIdle(app.process(), 60000) != 0) {
    ADD_FAILURE() << "the app never became idle";
    return nullptr;
  }
  // Nothing the test can see tells when that reading is shown, and a busy machine stretches the
  // start-up work: the app is taken for idle once it has used no processor time for a second,
  // and never sooner than the three seconds an idle machine needs.
  const auto started = std::chrono::steady_clock::now();
  if (!became_quiet(app.process(), 1s, 60s)) {
    ADD_FAILURE() << "the app kept working for a minute after start";
    return nullptr;
  }
  std::this_thread::sleep_until(started + 3s);
  return tray;
}

TEST(SessionEnd, TheAppRemovesItsIconAndEndsWithZero) {
  const struct {
    const char* name;
    LPARAM reason;
  } cases[] = {
      {"an installer closes the app", ENDSESSION_CLOSEAPP},
      {"sign-out", static_cast<LPARAM>(ENDSESSION_LOGOFF)},
      {"shut-down", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess app(test::quoted(KESTAL_APP_EXE), {});
    ASSERT_TRUE(app.started());
    HWND tray = idle_tray_of(app);
    ASSERT_TRUE(tray);

    // As the system does: every top-level window is asked, then told.
    const auto windows = top_level_windows_of(app.process_id());
    for (HWND window : windows) {
      DWORD_PTR answer = 0;
      ASSERT_TRUE(::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, c.reason, SMTO_NORMAL, 10000, &answer))
          << "error " << ::GetLastError();
      EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the app may always end";
    }
    for (HWND window : windows) {
      DWORD_PTR answer = 0;
      ::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, c.reason, SMTO_NORMAL, 10000, &answer);
    }
    // The icon is gone by the time the messages have returned, before the process is.
    EXPECT_FALSE(icon_exists(tray)) << "the icon was left in the notification area";
    EXPECT_EQ(app.wait_for_exit(30s), std::optional<DWORD>(0));
  }
}

// As `taskkill /im kestal-app.exe` (without /f) does, and the Restart Manager after an
// unanswered WM_ENDSESSION: WM_CLOSE posted to every top-level window of the process, the
// hidden ones too.
void close_as_taskkill_does(DWORD process_id) {
  for (HWND window : top_level_windows_of(process_id)) ::PostMessageW(window, WM_CLOSE, 0, 0);
}

TEST(ProgramClose, TaskkillEndsTheRunAndTheNextStartIsTheFirstCopyAgain) {
  ChildProcess app(test::quoted(KESTAL_APP_EXE), {});
  ASSERT_TRUE(app.started());
  HWND tray = idle_tray_of(app);
  ASSERT_TRUE(tray);
  close_as_taskkill_does(app.process_id());
  EXPECT_EQ(app.wait_for_exit(30s), std::optional<DWORD>(0)) << "the process stayed after the close";
  EXPECT_FALSE(icon_exists(tray)) << "the icon was left in the notification area";

  // A copy still holding the single instance would make this start only signal it and end.
  ChildProcess next(test::quoted(KESTAL_APP_EXE), {});
  ASSERT_TRUE(next.started());
  HWND next_tray = idle_tray_of(next);
  ASSERT_TRUE(next_tray) << "the next start was not the first copy";
  EXPECT_EQ(next.wait_for_exit(0s), std::nullopt) << "the next start ended at once";
  close_as_taskkill_does(next.process_id());
  EXPECT_EQ(next.wait_for_exit(30s), std::optional<DWORD>(0));
}

HWND visible_menu_of(DWORD process_id) {
  for (HWND window : top_level_windows_of(process_id)) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (std::wstring(name) == L"#32768" && ::IsWindowVisible(window)) return window;
  }
  return nullptr;
}

std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

// The app's top-level windows (class, shown or hidden, whether they answer) and the foreground
// window, for a test that waited in vain.
std::string windows_state(DWORD process_id) {
  std::string out = "its windows:";
  for (HWND window : top_level_windows_of(process_id)) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    DWORD_PTR answer = 0;
    const bool answers = ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer) != 0;
    out += " " + narrow(name) + (::IsWindowVisible(window) ? " (shown" : " (hidden") +
           (answers ? ", answers)" : ", no answer in 5 s)");
  }
  wchar_t front[64] = L"none";
  if (HWND foreground = ::GetForegroundWindow()) ::GetClassNameW(foreground, front, 64);
  return out + "; the foreground window: " + narrow(front);
}

// The tray menu is open, holding the loop in its modal loop, when the session ends: the answer
// comes within Windows' patience, and the app ends by itself without anyone closing the menu,
// since an installer's Restart Manager does not end it (and a sign-out may leave it a moment),
// with its icon removed. The waits for the menu and the end only guard against a hang.
TEST(SessionEnd, WithTheTrayMenuOpenTheAppAnswersAndEndsByItself) {
  const struct {
    const char* name;
    LPARAM reason;
  } cases[] = {
      {"an installer closes the app", ENDSESSION_CLOSEAPP},
      {"sign-out", static_cast<LPARAM>(ENDSESSION_LOGOFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess app(test::quoted(KESTAL_APP_EXE), {});
    ASSERT_TRUE(app.started());
    HWND tray = idle_tray_of(app);
    ASSERT_TRUE(tray);

    // As the notification area reports a right click on the icon.
    constexpr UINT icon_message = WM_APP + 2;
    ::PostMessageW(tray, icon_message, 0, WM_RBUTTONDOWN);
    ::PostMessageW(tray, icon_message, 0, WM_RBUTTONUP);
    HWND menu = nullptr;
    if (!wait_until([&] { return (menu = visible_menu_of(app.process_id())) != nullptr; }, 30s)) {
      // Whether the click was lost or the app no longer opens its menu at all.
      const std::string state = windows_state(app.process_id());
      ::PostMessageW(tray, icon_message, 0, WM_RBUTTONDOWN);
      ::PostMessageW(tray, icon_message, 0, WM_RBUTTONUP);
      const bool again = wait_until([&] { return visible_menu_of(app.process_id()) != nullptr; }, 30s);
      FAIL() << "the menu did not open; " << state << "; a second right click " << (again ? "opened it" : "did not");
    }

    const auto windows = top_level_windows_of(app.process_id());
    for (HWND window : windows) {
      DWORD_PTR answer = 0;
      EXPECT_TRUE(::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, c.reason, SMTO_NORMAL, 5000, &answer));
    }
    for (HWND window : windows) {
      if (window == menu) continue;
      DWORD_PTR answer = 0;
      // A window the app has destroyed on its way out needs no answer.
      const bool answered =
          ::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, c.reason, SMTO_NORMAL, 5000, &answer) != 0;
      EXPECT_TRUE(answered || !::IsWindow(window)) << "no answer within 5 seconds (error " << ::GetLastError() << ")";
    }
    EXPECT_EQ(app.wait_for_exit(30s), std::optional<DWORD>(0)) << "the app stayed with its menu open";
    EXPECT_FALSE(icon_exists(tray)) << "the icon was left in the notification area";
  }
}

}  // namespace
}  // namespace kestal
