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

// The keyboard capture until it is part of the build: the windows' keys stay with Windows.
class NoWindowKeys final : public WindowKeys {
 public:
  void keys_requested(WindowId, bool) override {}
  void window_focus_changed(WindowId, bool) override {}
  void window_closed(WindowId) override {}
};

}  // namespace kestal::win
