/*
 * Builds one quoted command line from a UTF-8 path and a single argument, starts the process with
 * it and reports only whether the process was created.
 */
#include "web/win_program_starter.h"

#include <windows.h>

#include <string>
#include <vector>

#include "local/start_script.h"
#include "sys/unique_handle.h"
#include "sys/wide_text.h"
#include "files/file_system.h"

namespace kestal::win {

bool WinProgramStarter::is_regular_file(const FilePath& file) {
  return kestal::is_regular_file(file);
}

bool WinProgramStarter::start(const FilePath& program, std::string_view argument) {
  // The program is quoted in as the first word because a started process expects its own path
  // there; the argument follows as the second.
  const std::wstring command_line =
      to_wide(quote_argument(program.utf8()) + " " + quote_argument(argument));
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  line.push_back(L'\0');  // CreateProcessW may write into it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const std::wstring file = program.wstring();
  // Naming the file separately keeps the system from searching for it.
  if (!::CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  // Edge runs on its own; its handles are dropped at once.
  UniqueHandle process(info.hProcess), thread(info.hThread);
  return true;
}

}  // namespace kestal::win
