#pragma once
#include <windows.h>

#include <string_view>

#include "ground/app_ports.h"

namespace kestal::win {

// A message box owned by the given window, or, without one, brought to the foreground and
// kept on top so that a box raised from the tray is not hidden behind other programs.
// Returns the button identifier, 0 when no box could be shown.
int message_box(HWND owner, std::string_view caption, std::string_view text, unsigned style);

class WinDialogs final : public Dialogs {
 public:
  int message_box(std::optional<WindowId> owner, std::string_view caption, std::string_view text,
                  unsigned style) override;
};

}  // namespace kestal::win
