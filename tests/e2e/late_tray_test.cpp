// The real program while the notification area is late, as at a busy sign-in: a stand-in
// taskbar window of this test answers every request for an icon with a failure, as Explorer
// does when it is not up or too busy to answer in time.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "files/file_system.h"
#include "support/tray_icon_probe.h"
#include "support/wait_until.h"
#include "sys/unique_handle.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::wait_until;
using test::icon_exists;

// A window of the taskbar's class, found before Explorer's own, on a thread of its own that
// refuses every icon and counts the requests.
class RefusingTaskbar {
 public:
  RefusingTaskbar() {
    thread_ = std::thread([this] {
      WNDCLASSEXW cls{};
      cls.cbSize = sizeof cls;
      cls.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == WM_COPYDATA) {
          ++requests;
          return FALSE;
        }
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
      };
      cls.hInstance = ::GetModuleHandleW(nullptr);
      cls.lpszClassName = L"Shell_TrayWnd";
      ::RegisterClassExW(&cls);
      window_ = ::CreateWindowExW(0, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, cls.hInstance,
                                  nullptr);
      thread_id_ = ::GetCurrentThreadId();
      ready_ = true;
      MSG msg;
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
    });
    wait_until([this] { return ready_.load(); }, 10s);
  }
  ~RefusingTaskbar() { go(); }
  bool up() const { return window_ != nullptr && ::FindWindowW(L"Shell_TrayWnd", nullptr) == window_; }
  // The taskbar is gone; Explorer's own answers from now on.
  void go() {
    if (!thread_.joinable()) return;
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
    ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  static inline std::atomic<int> requests{0};

 private:
  std::thread thread_;
  std::atomic<bool> ready_{false};
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
};

HWND tray_window_of(DWORD process_id) {
  struct Search {
    DWORD process_id;
    HWND found;
  } search{process_id, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        auto* s = reinterpret_cast<Search*>(out);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (owner != s->process_id || std::wstring(name) != L"Kestal.Tray") return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class LateTray : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    appdata_ = FilePath(temp) / FilePath(L"kestal-late-tray-" + std::to_wstring(::GetCurrentProcessId()));
    make_folders(appdata_ / "Kestal" / "logs");
    options_.environment[L"APPDATA"] = appdata_.wstring();
    RefusingTaskbar::requests = 0;
  }
  void TearDown() override {
    remove_tree(appdata_);
  }
  std::string app_log() const {
    return read_whole_file(appdata_ / "Kestal" / "logs" / "kestal-app.log").value_or("");
  }

  FilePath appdata_;
  ChildProcess::Options options_;
};

TEST_F(LateTray, TheIconComesWhenTheTaskbarDoes) {
  RefusingTaskbar taskbar;
  if (!taskbar.up()) GTEST_SKIP() << "the stand-in taskbar is not the one the shell finds here";
  ChildProcess app(test::quoted(KESTAL_APP_EXE) + L" --background", options_);
  ASSERT_TRUE(app.started());
  // The app keeps asking from its running loop instead of giving up or sleeping.
  EXPECT_TRUE(wait_until([] { return RefusingTaskbar::requests >= 6; }, 15s)) << RefusingTaskbar::requests;
  EXPECT_FALSE(app.wait_for_exit(0ms)) << "the app gave up early";

  taskbar.go();
  ::SendNotifyMessageW(HWND_BROADCAST, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  HWND tray = nullptr;
  EXPECT_TRUE(wait_until([&] { return (tray = tray_window_of(app.process_id())) != nullptr && icon_exists(tray); },
                         10s))
      << "the icon never came";
  EXPECT_FALSE(app.wait_for_exit(0ms));
  EXPECT_EQ(app_log().find("no tray icon"), std::string::npos) << app_log();
  app.kill();
}

TEST_F(LateTray, ABackgroundStartEndsWithZeroWhenTheIconNeverComes) {
  RefusingTaskbar taskbar;
  if (!taskbar.up()) GTEST_SKIP() << "the stand-in taskbar is not the one the shell finds here";
  ChildProcess app(test::quoted(KESTAL_APP_EXE) + L" --background", options_);
  ASSERT_TRUE(app.started());
  EXPECT_FALSE(app.wait_for_exit(15s)) << "given up before 20 seconds";
  EXPECT_EQ(app.wait_for_exit(30s), std::optional<DWORD>(0));
  EXPECT_GE(RefusingTaskbar::requests, 2 * 20) << "asked about every half second";
  EXPECT_NE(app_log().find(" no tray icon: adding the tray icon failed (error "), std::string::npos) << app_log();
}

}  // namespace
}  // namespace kestal
