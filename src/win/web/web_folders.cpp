#include "web/web_folders.h"

#include <windows.h>

#include <string>

#include "sys/process_environment.h"
#include "web/user_data_folder.h"

namespace kestal::win {

std::filesystem::path temp_folder() {
  using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
  // GetTempPath2W arrived with later Windows builds; older ones only have GetTempPathW.
  auto ask = reinterpret_cast<GetTempPath2>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  if (!ask) ask = ::GetTempPathW;
  std::wstring buffer(MAX_PATH + 1, L'\0');
  const DWORD n = ask(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  return std::filesystem::path(buffer);
}

std::filesystem::path web_view_data_folder() { return user_data_folder(ProcessEnvironment{}, temp_folder()); }

}  // namespace kestal::win
