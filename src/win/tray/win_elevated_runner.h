#pragma once
#include "tray/signin_screen_copy.h"

namespace kestal::win {

// ShellExecuteExW with "runas": Windows asks for an administrator, then the program runs
// hidden and this waits for it without a time limit. The system folder is GetSystemDirectoryW's.
class WinElevatedRunner final : public ElevatedRunner {
 public:
  SystemFolder system_folder() override;
  ElevatedRun run_elevated(const FilePath& program, std::string_view parameters,
                           const FilePath& working_folder) override;
};

}  // namespace kestal::win
