/*
 * Asks whether to stop Kestal, only hide its icon or do neither. A task dialog with named buttons
 * comes first; if showing it fails, the failure is logged and a plain message box asks instead.
 * Both answers are reduced to the same three choices.
 */
#include "tray/stop_dialog.h"

namespace kestal {
namespace {

constexpr const char* box_caption = "Stop Kestal?";
// A Yes/No/Cancel box has no labels of its own for these actions, so the text has to say what Yes
// and No do.
constexpr const char* box_text =
    "You won't be able to reach this PC until you sign in to Windows again, or open Kestal from the Start menu."
    "\n\nYes: stop Kestal.\nNo: only hide the icon; Kestal keeps running.";

// An HRESULT reports failure in its top bit: 0x80070057 is a failure, while 0 and 1 are successes.
bool failed(std::uint32_t hresult) { return (hresult & 0x80000000u) != 0; }

}  // namespace

TaskDialogSettings stop_dialog_settings(std::optional<WindowId> owner) {
  using namespace task_dialog_value;
  TaskDialogSettings settings;
  settings.owner = owner;
  // Cancellation lets Esc and the close button dismiss the dialog; positioning over a window is
  // asked for only when there is an owner.
  settings.flags = allow_dialog_cancellation | (owner ? position_relative_to_window : 0);
  settings.common_buttons = cancel_button;
  settings.window_title = "Kestal";
  settings.main_icon = warning_icon;
  settings.main_instruction = "Stop Kestal?";
  settings.content =
      "You won't be able to reach this PC from your phone or your other devices until you sign in to Windows "
      "again, or open Kestal from the Start menu.\n\nTo keep Kestal running and only take its icon out of the "
      "tray, choose Hide icon only.";
  settings.buttons = {{hide_icon_button_id, "Hide icon only"}, {stop_button_id, "Stop Kestal"}};
  // Pressing Enter straight away picks the choice that leaves Kestal running and the PC reachable.
  settings.default_button = hide_icon_button_id;
  return settings;
}

std::string hresult_text(std::uint32_t hresult) {
  constexpr char digits[] = "0123456789abcdef";
  std::string reversed;
  // Digits come out lowest first and are reversed at the end. The body runs before the test so
  // that zero gives "0x0" rather than a bare "0x".
  do {
    reversed.push_back(digits[hresult & 0xF]);
    hresult >>= 4;
  } while (hresult != 0);
  return "0x" + std::string(reversed.rbegin(), reversed.rend());
}

StopChoice ask_stop(std::optional<WindowId> owner, TaskDialogs& task_dialogs, Dialogs& dialogs, AppLog& log) {
  const TaskDialogResult result = task_dialogs.show_task_dialog(stop_dialog_settings(owner));
  if (!failed(result.hresult)) {
    if (result.button == stop_button_id) return StopChoice::stop;
    if (result.button == hide_icon_button_id) return StopChoice::hide_icon_only;
    return StopChoice::cancel;
  }
  log.write("no task dialog (HRESULT " + hresult_text(result.hresult) + "); asking with a message box");
  switch (dialogs.message_box(owner, box_caption, box_text, box_style::yes_no_cancel)) {
    case box_button::yes:
      return StopChoice::stop;
    case box_button::no:
      return StopChoice::hide_icon_only;
    default:
      return StopChoice::cancel;
  }
}

}  // namespace kestal
