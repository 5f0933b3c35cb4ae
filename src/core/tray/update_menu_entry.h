#pragma once
#include <optional>
#include <string>

#include "ground/desk_records.h"

namespace kestal {

// The label and kind of the tray's update item. Kinds above busy are the ones the user can act on.
struct UpdateMenuEntry {
  enum class Kind { info = 0, busy = 1, update_in_app = 2, download = 3, signin_screen = 4 };
  Kind kind = Kind::info;
  std::string label;

  bool operator==(const UpdateMenuEntry&) const = default;
};

// Decided from the last update status alone; `status` is none unless the service is running.
UpdateMenuEntry update_menu_entry(const std::optional<UpdateStatus>& status, bool signin_copy_done);

}  // namespace kestal
