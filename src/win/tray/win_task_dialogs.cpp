#include "tray/win_task_dialogs.h"

#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "sys/common_controls.h"
#include "sys/modal_loop.h"
#include "sys/wide_text.h"

namespace kestal::win {

TaskDialogResult WinTaskDialogs::show_task_dialog(const TaskDialogSettings& settings) {
  const auto show = common_controls().task_dialog_indirect;
  if (!show) return {static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)), 0};

  const std::wstring title = to_wide(settings.window_title);
  const std::wstring instruction = to_wide(settings.main_instruction);
  const std::wstring content = to_wide(settings.content);
  std::vector<std::wstring> texts;
  for (const auto& button : settings.buttons) texts.push_back(to_wide(button.text));
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (std::size_t k = 0; k < settings.buttons.size(); ++k) {
    buttons.push_back({settings.buttons[k].id, texts[k].c_str()});
  }

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = settings.owner ? reinterpret_cast<HWND>(*settings.owner) : nullptr;
  config.dwFlags = settings.flags;
  config.dwCommonButtons = settings.common_buttons;
  config.pszWindowTitle = title.empty() ? nullptr : title.c_str();
  config.pszMainIcon = MAKEINTRESOURCEW(settings.main_icon);
  config.pszMainInstruction = instruction.empty() ? nullptr : instruction.c_str();
  config.pszContent = content.empty() ? nullptr : content.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.empty() ? nullptr : buttons.data();
  config.nDefaultButton = settings.default_button;
  // While the run ends, the dialog neither shows nor answers, and no message box stands in.
  if (modal_loops_ended()) return {static_cast<std::uint32_t>(S_OK), 0};
  int chosen = 0;
  const ModalLoop modal;
  const HRESULT result = show(&config, &chosen, nullptr, nullptr);
  if (modal_loops_ended()) return {static_cast<std::uint32_t>(S_OK), 0};
  return {static_cast<std::uint32_t>(result), SUCCEEDED(result) ? chosen : 0};
}

}  // namespace kestal::win
