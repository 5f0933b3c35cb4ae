#pragma once
#include "ground/app_ports.h"

namespace kestal::win {

// The window commands of the tray, until the windows subsystem is part of the build: the
// tray's window entries do nothing yet.
class NoWindowCommands final : public WindowCommands {
 public:
  void show_main_window() override {}
  void open_phone_link() override {}
  void open_diagnose() override {}
};

// The desktop until the window layer is part of the build: no window can be made.
class NoDesktop final : public Desktop {
 public:
  MadeWindow create_window(const WindowSpec&) override { return WindowError{"windows are not part of this build"}; }
  std::vector<MonitorRect> monitors() override { return {}; }
  PrimaryMonitor primary_monitor() override { return {}; }
};

// The keyboard capture until it is part of the build: the windows' keys stay with Windows.
class NoWindowKeys final : public WindowKeys {
 public:
  void keys_requested(WindowId, bool) override {}
  void window_focus_changed(WindowId, bool) override {}
  void window_closed(WindowId) override {}
};

}  // namespace kestal::win
