#pragma once
#include <memory>

#include "core/fakes.h"
#include "files/file_system.h"
#include "core/web/fake_web_view.h"
#include "core/tray/tray_fakes.h"
#include "core/update/update_fakes.h"
#include "core/windows/fake_place_files.h"
#include "core/windows/window_fakes.h"
#include "windows/place_store.h"
#include "ground/app_constants.h"
#include "ground/app_ports.h"

namespace kestal::test {

// Every port of the main loop as a fake, bundled; not copyable because the ports refer to it.
struct FakePorts {
  FakePorts() = default;
  FakePorts(const FakePorts&) = delete;
  FakePorts& operator=(const FakePorts&) = delete;

  RecordingLog log;
  RecordingDialogs dialogs;
  ManualClock clock;
  FakeLocalService service;
  FakeTaskDialogs task_dialogs;
  FakeShell shell;
  FakeDesktop desktop;
  FakeThemeColours theme;
  // Handed to the state by the tests that open windows: AppState owns the web context.
  std::shared_ptr<FakeWebContext> web = std::make_shared<FakeWebContext>();
  FakeWindowKeys window_keys;
  FakePlaceFiles place_files;
  PlaceStore places{place_files, FilePath("/data"), log};
  // The store reads the files once, when it is made: as at the next start, with the files as
  // they are now. The ports keep referring to it.
  void reload_places() {
    std::destroy_at(&places);
    std::construct_at(&places, place_files, FilePath("/data"), log);
  }
  FakeSigninCopyWorker signin_copy;
  FakeUpdater updater;
  FakeTaskbar taskbar;
  AppConstants constants{"0.1.45", "app.kestal.example", "account.kestal.example", "https://kestal.example",
                         "https://download.kestal.example", "", "kestal-sums-v1 "};
  FakeKeyTimers key_timers;
  AppPorts ports{{log, dialogs, clock, shell, constants}, {service}, {task_dialogs, signin_copy}, {desktop, window_keys, places, theme}, {updater, taskbar}, {key_timers}};
};

}  // namespace kestal::test
