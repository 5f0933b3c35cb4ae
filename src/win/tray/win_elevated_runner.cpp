#include "tray/win_elevated_runner.h"

#include <windows.h>

#include <shellapi.h>

#include "sys/unique_handle.h"
#include "sys/platform_calls.h"
#include "sys/wide_text.h"

namespace kestal::win {

SystemFolder WinElevatedRunner::system_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  UINT n = ::GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n >= buffer.size()) {
    // Too small: n is then the size needed, the terminating null included.
    buffer.resize(n);
    n = ::GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  }
  if (n == 0 || n >= buffer.size()) return {FilePath(), static_cast<std::uint32_t>(::GetLastError())};
  buffer.resize(n);
  return {FilePath(buffer), 0};
}

ElevatedRun WinElevatedRunner::run_elevated(const FilePath& program, std::string_view parameters,
                                            const FilePath& working_folder) {
  const std::wstring file = program.wstring();
  const std::wstring wide_parameters = to_wide(parameters);
  const std::wstring folder = working_folder.wstring();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = wide_parameters.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = SW_HIDE;
  if (!platform::ShellExecuteExW(&info)) return {ElevatedRun::Kind::refused, ::GetLastError(), std::nullopt};
  if (!info.hProcess) return {ElevatedRun::Kind::no_process, 0, std::nullopt};
  UniqueHandle process(info.hProcess);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) return {ElevatedRun::Kind::ended, 0, std::nullopt};
  return {ElevatedRun::Kind::ended, 0, code};
}

}  // namespace kestal::win
