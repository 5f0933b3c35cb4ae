// The real program while the notification area is late, as at a busy sign-in or while a
// restarted Explorer comes up: a stand-in taskbar window of this test answers every request for
// an icon with a failure, as Explorer does when it is not up or too busy to answer in time.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "files/file_system.h"
#include "support/stand_in_taskbar.h"
#include "support/tray_icon_probe.h"
#include "support/wait_until.h"
#include "sys/unique_handle.h"

namespace kestal {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::wait_until;
using test::icon_exists;
using RefusingTaskbar = test::StandInTaskbar;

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

// Explorer restarted: what it knew is gone, it announces the taskbar, and then it refuses icons
// for a while.
class ExplorerRestart {
 public:
  explicit ExplorerRestart(HWND tray) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = tray;
    data.uID = 1;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    taskbar_.emplace();
  }
  bool refusing() const { return taskbar_ && taskbar_->up(); }
  void announce() { ::SendNotifyMessageW(HWND_BROADCAST, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0); }
  // Explorer is up at last.
  void done() { taskbar_.reset(); }

 private:
  std::optional<RefusingTaskbar> taskbar_;
};

// Once the started app's icon is in the notification area, Explorer restarts and announces it.
void restart_explorer(const ChildProcess& app, std::optional<ExplorerRestart>& restart, HWND& tray) {
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(wait_until([&] { return (tray = tray_window_of(app.process_id())) != nullptr && icon_exists(tray); },
                         20s))
      << "no icon at the start";
  restart.emplace(tray);
  if (!restart->refusing()) GTEST_SKIP() << "the stand-in taskbar is not the one the shell finds here";
  restart->announce();
}

TEST_F(LateTray, AnExplorerRestartThatTakesTimeStillGetsTheIcon) {
  ChildProcess app(test::quoted(KESTAL_APP_EXE) + L" --background", options_);
  std::optional<ExplorerRestart> restart;
  HWND tray = nullptr;
  restart_explorer(app, restart, tray);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_TRUE(wait_until([] { return RefusingTaskbar::requests >= 6; }, 15s))
      << "asked " << RefusingTaskbar::requests << " times";
  // No second announcement: the app keeps asking until the taskbar takes the icon.
  restart->done();
  EXPECT_TRUE(wait_until([&] { return icon_exists(tray); }, 5s)) << "the icon never came back";
  EXPECT_FALSE(app.wait_for_exit(0ms));
  EXPECT_EQ(app_log().find("no tray icon"), std::string::npos) << app_log();
  app.kill();
}

TEST_F(LateTray, AnExplorerRestartThatNeverTakesTheIconLeavesTheRunGoingUntilTheNext) {
  ChildProcess app(test::quoted(KESTAL_APP_EXE) + L" --background", options_);
  std::optional<ExplorerRestart> restart;
  HWND tray = nullptr;
  restart_explorer(app, restart, tray);
  if (IsSkipped() || HasFatalFailure()) return;
  // A start at sign-in whose icon never comes back still runs after the twenty seconds.
  EXPECT_FALSE(app.wait_for_exit(25s)) << "an Explorer restart ended the run";
  const std::string log = app_log();
  const auto line = log.find(" no tray icon: adding the tray icon failed (error ");
  EXPECT_NE(line, std::string::npos) << log;
  EXPECT_EQ(log.find("no tray icon", line + 2), std::string::npos) << "logged once: " << log;
  const int asked = RefusingTaskbar::requests;
  EXPECT_GE(asked, 2 * 20) << "asked about every half second";
  // What must not happen has no event: four of the earlier half-second tries without one is none.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(RefusingTaskbar::requests, asked) << "asked again before the next restart";

  // The next restart of Explorer brings it back.
  restart->done();
  restart->announce();
  EXPECT_TRUE(wait_until([&] { return icon_exists(tray); }, 10s)) << "the icon never came back";
  EXPECT_FALSE(app.wait_for_exit(0ms));
  app.kill();
}

}  // namespace
}  // namespace kestal
