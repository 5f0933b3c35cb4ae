#pragma once
#include <optional>

#include "ground/app_ports.h"
#include "sys/com_apartment.h"

namespace kestal::win {

// The Windows shell's "open" verb, which hands an address to the default browser. The verb may
// hand the address on through COM, so the calling thread joins a COM apartment at the first
// address and stays in it while this object lives; a run that opens nothing never loads COM.
class WinShell final : public Shell {
 public:
  void open_in_browser(std::string_view address) override;
  void open_as_app(std::string_view address) override;

 private:
  std::optional<ComApartment> apartment_;
};

}  // namespace kestal::win
