#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ground/window_id.h"

namespace kestal {

// Task dialog values, as the platform numbers them.
namespace task_dialog_value {
inline constexpr std::uint32_t allow_dialog_cancellation = 0x0008;     // TDF_ALLOW_DIALOG_CANCELLATION
inline constexpr std::uint32_t position_relative_to_window = 0x1000;  // TDF_POSITION_RELATIVE_TO_WINDOW
inline constexpr std::uint32_t cancel_button = 0x0008;                // TDCBF_CANCEL_BUTTON
inline constexpr std::uint16_t warning_icon = 0xFFFF;                 // TD_WARNING_ICON
}  // namespace task_dialog_value

struct TaskDialogButton {
  int id = 0;
  std::string text;

  bool operator==(const TaskDialogButton&) const = default;
};

// The settings of one task dialog; everything not named here is zero or absent. The adapter
// fills in the record size and converts the texts to UTF-16.
struct TaskDialogSettings {
  std::optional<WindowId> owner;
  std::uint32_t flags = 0;
  std::uint32_t common_buttons = 0;
  std::string window_title;
  std::uint16_t main_icon = 0;  // an integer resource, as MAKEINTRESOURCEW takes it
  std::string main_instruction;
  std::string content;
  std::vector<TaskDialogButton> buttons;  // in the order shown
  int default_button = 0;

  bool operator==(const TaskDialogSettings&) const = default;
};

// What TaskDialogIndirect returned: its HRESULT, and the chosen button when it succeeded.
struct TaskDialogResult {
  std::uint32_t hresult = 0;
  int button = 0;
};

// Shows a task dialog modally on the main thread, asking only for the chosen button.
class TaskDialogs {
 public:
  virtual ~TaskDialogs() = default;
  virtual TaskDialogResult show_task_dialog(const TaskDialogSettings& settings) = 0;
};

}  // namespace kestal
