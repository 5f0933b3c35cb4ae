#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "app/event_loop.h"
#include "core/std_paths.h"
#include "files/file_system.h"
#include "app/last_chance.h"
#include "ground/internal_error.h"
#include "support/child_process.h"
#include "tray/notify_icon.h"

namespace kestal::win {
namespace {

using namespace std::chrono_literals;

TEST(LastChance, AnInternalErrorOnAThreadIsLoggedAndEndsOnlyThatThread) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const auto root = FilePath(temp) / FilePath("kestal-panic-" + std::to_string(::GetCurrentProcessId()));
  make_folders(root / "Kestal" / "logs");
  std::wstring old(32768, L'\0');
  old.resize(::GetEnvironmentVariableW(L"APPDATA", old.data(), 32768));
  ::SetEnvironmentVariableW(L"APPDATA", root.wstring().c_str());

  std::atomic<bool> after{false};
  start_thread("test worker", [] { check_invariant(false, "a worker found a broken invariant"); });
  start_thread("second worker", [&] { after = true; });
  const auto log = root / "Kestal" / "logs" / "kestal-app.log";
  std::string text;
  // Only a guard against a line that never comes: generous for a busy machine.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    std::ifstream in(test::std_path(log), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!text.empty() && after) break;
    std::this_thread::sleep_for(25ms);
  }
  ::SetEnvironmentVariableW(L"APPDATA", old.c_str());
  EXPECT_TRUE(after) << "the second thread had not run 60 s after it was started; the log then:\n" << text;
  EXPECT_NE(text.find(" panic: a worker found a broken invariant at "), std::string::npos) << text;
  EXPECT_NE(text.find("last_chance_test.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find("(thread test worker started at "), std::string::npos) << text;
  remove_tree(root);
}

// Workers are started by the hundred, many of them done before their starter has moved on: each
// one runs its body once and the process lives on. MinGW's std::thread, detached at once, was
// seen to start a thread with a dangling argument under load.
TEST(LastChance, ManyShortThreadsStartedAtOnceAllRunTheirBodyOnce) {
  constexpr int count = 2000;
  // Shared with the threads, so that one still running after a failed check writes to no freed memory.
  const auto ran = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < count; ++i) start_thread("short worker", [ran] { ran->fetch_add(1); });
  // Only a guard against a thread that never runs: generous for a busy machine.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ran->load() < count && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ran->load(), count);
}

// The tray's window procedure finds a broken invariant (its notification area stand-in does)
// while the event loop dispatches a message to it: the program's own main thread, run as a
// helper process.
int broken_invariant_in_a_window_procedure() {
  install_last_chance_hook();
  return run_main_thread([] {
    EventLoop loop;
    auto made = NotifyIcon::create(loop.queue(), [](DWORD message, NOTIFYICONDATAW*) -> BOOL {
      check_invariant(message != NIM_MODIFY, "the notification area stand-in found a broken invariant");
      return TRUE;
    });
    auto* icon = std::get_if<std::unique_ptr<NotifyIcon>>(&made);
    if (!icon) return 3;
    ::PostMessageW((*icon)->window(), WM_DISPLAYCHANGE, 32, 0);  // the icon's image is made again
    loop.run([](LoopInput, ControlFlow& flow) { flow = ControlFlow::wait(); });
    return 4;  // the loop never ends by itself
  });
}
const bool window_procedure_child = test::register_child_mode(L"--broken-invariant-in-a-window-procedure",
                                                              broken_invariant_in_a_window_procedure);

TEST(LastChance, AnInternalErrorInAWindowProcedureEndsTheProcessWithItsLine) {
  ASSERT_TRUE(window_procedure_child);
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const auto root = FilePath(temp) / FilePath("kestal-proc-panic-" + std::to_string(::GetCurrentProcessId()));
  make_folders(root / "Kestal" / "logs");
  test::ChildProcess::Options options;
  options.environment[L"APPDATA"] = root.wstring();
  test::ChildProcess child(test::quoted(test::own_path()) + L" --broken-invariant-in-a-window-procedure", options);
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.wait_for_exit(60s), std::optional<DWORD>(internal_error_exit_code));

  std::ifstream in(test::std_path(root / "Kestal" / "logs" / "kestal-app.log"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(" panic: the notification area stand-in found a broken invariant at "), std::string::npos)
      << text;
  EXPECT_NE(text.find("last_chance_test.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find("(main thread)"), std::string::npos) << text;
  in.close();
  remove_tree(root);
}

// A fault no code of ours catches: a read through a null pointer on the main thread, after the
// hook is installed as at start-up.
int read_through_a_null_pointer() {
  // No crash box for the test, on Windows or Wine; the last-chance filter runs before it would.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  install_last_chance_hook();
  volatile int* nowhere = nullptr;
  return *nowhere;
}
const bool null_read_child = test::register_child_mode(L"--read-through-a-null-pointer", read_through_a_null_pointer);

// Sets Wine's ShowCrashDialog to 0 for the test's time and puts back what was there.
class WineCrashBoxOff {
 public:
  WineCrashBoxOff() {
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                          nullptr, &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = sizeof old_;
    had_ = ::RegQueryValueExW(key_, L"ShowCrashDialog", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_), &size) ==
           ERROR_SUCCESS;
    const DWORD off = 0;
    ::RegSetValueExW(key_, L"ShowCrashDialog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
  }
  ~WineCrashBoxOff() {
    if (!key_) return;
    if (had_) {
      ::RegSetValueExW(key_, L"ShowCrashDialog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_), sizeof old_);
    } else {
      ::RegDeleteValueW(key_, L"ShowCrashDialog");
    }
    ::RegCloseKey(key_);
  }
  WineCrashBoxOff(const WineCrashBoxOff&) = delete;
  WineCrashBoxOff& operator=(const WineCrashBoxOff&) = delete;

 private:
  HKEY key_ = nullptr;
  DWORD old_ = 0;
  bool had_ = false;
};

TEST(LastChance, AnAccessViolationIsLoggedBeforeTheProcessEnds) {
  ASSERT_TRUE(null_read_child);
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const auto root = FilePath(temp) / FilePath("kestal-crash-" + std::to_string(::GetCurrentProcessId()));
  make_folders(root / "Kestal" / "logs");
  test::ChildProcess::Options options;
  options.environment[L"APPDATA"] = root.wstring();
  // After the filter, Wine starts its debugger, whose crash box would wait for a click on the
  // test display; told not to show it, the debugger ends the process. Windows knows no such key.
  const WineCrashBoxOff no_crash_box;
  test::ChildProcess child(test::quoted(test::own_path()) + L" --read-through-a-null-pointer", options);
  ASSERT_TRUE(child.started());
  const auto code = child.wait_for_exit(60s);
  ASSERT_TRUE(code) << "the crashed process did not end";
  EXPECT_NE(*code, 0u);

  const std::string text = read_whole_file(root / "Kestal" / "logs" / "kestal-app.log").value_or("");
  EXPECT_NE(text.find(" panic: unhandled exception 0xc0000005 at address "), std::string::npos) << text;
  remove_tree(root);
}

}  // namespace
}  // namespace kestal::win
