#pragma once
#include "ground/app_ports.h"

namespace kestal::win {

// The keyboard capture until it is part of the build: the windows' keys stay with Windows.
class NoWindowKeys final : public WindowKeys {
 public:
  void keys_requested(WindowId, bool) override {}
  void window_focus_changed(WindowId, bool) override {}
  void window_closed(WindowId) override {}
};

}  // namespace kestal::win
