#include "update/run_setup.h"

#include <string>
#include <vector>

#include "sys/unique_handle.h"
#include "update/system_error_text.h"

namespace kestal::win {

std::optional<UpdateError> run_setup(const std::filesystem::path& setup) {
  // The child can only be given standard handles it inherits.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueFile null_device(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!null_device) return UpdateError{"Couldn't start the setup: " + system_error_text(::GetLastError())};

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_device.get();
  startup.hStdOutput = null_device.get();
  startup.hStdError = null_device.get();

  // The program is named on its own and quoted on the command line, so a folder with spaces in
  // its name can never start some other program that shares the folder's first word.
  std::wstring line = L"\"" + setup.native() + L"\"";
  for (const std::wstring_view argument : setup_arguments) {
    line += L' ';
    line += argument;
  }

  DWORD error = ERROR_SUCCESS;
  for (const DWORD flags : {setup_flags_first, setup_flags_second}) {
    std::vector<wchar_t> command(line.begin(), line.end());  // CreateProcessW may write into it
    command.push_back(L'\0');
    PROCESS_INFORMATION started{};
    if (::CreateProcessW(setup.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                         &started)) {
      UniqueHandle process(started.hProcess);
      UniqueHandle thread(started.hThread);
      return std::nullopt;
    }
    error = ::GetLastError();
  }
  return UpdateError{"Couldn't start the setup: " + system_error_text(error)};
}

}  // namespace kestal::win
