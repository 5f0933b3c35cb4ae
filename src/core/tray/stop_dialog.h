#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "ground/app_ports.h"
#include "ground/task_dialog.h"

namespace kestal {

// What the user chose when asked whether to stop Kestal.
enum class StopChoice { stop, hide_icon_only, cancel };

inline constexpr int stop_button_id = 1001;
inline constexpr int hide_icon_button_id = 1002;

// The stop dialog, positioned over its owner when it has one.
TaskDialogSettings stop_dialog_settings(std::optional<WindowId> owner);

// "0x" and the code in lower-case hexadecimal without leading zeros.
std::string hresult_text(std::uint32_t hresult);

// Asks with the stop dialog, or with a Yes/No/Cancel box when the task dialog fails, which
// the app log notes. Anything but a clear stop or hide answer is cancel.
StopChoice ask_stop(std::optional<WindowId> owner, TaskDialogs& task_dialogs, Dialogs& dialogs, AppLog& log);

}  // namespace kestal
