#include "sys/temp_folder.h"

#include <windows.h>

#include <string>

#include "sys/module_function.h"
#include "sys/wide_text.h"

namespace kestal::win {

FilePath temp_folder() {
  using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
  // GetTempPath2W arrived with later Windows builds; older ones only have GetTempPathW.
  auto ask = module_function<GetTempPath2>(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W");
  if (!ask) ask = ::GetTempPathW;
  std::wstring buffer(MAX_PATH + 1, L'\0');
  const DWORD n = ask(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  return FilePath(to_utf8(buffer));
}

}  // namespace kestal::win
