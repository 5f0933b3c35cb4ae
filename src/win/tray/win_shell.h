#pragma once
#include "ground/app_ports.h"

namespace kestal::win {

// The Windows shell's "open" verb, which hands an address to the default browser.
class WinShell final : public Shell {
 public:
  void open_in_browser(std::string_view address) override;
  void open_as_app(std::string_view address) override;
};

}  // namespace kestal::win
