// The top-level windows of every process whose program file has a given name, for the probes
// that play Windows' side towards the app (hung-window checks, session ends, taskkill).
#pragma once

#include <windows.h>

#include <cwchar>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace kestal::probe {

inline bool runs_program(DWORD pid, const std::wstring& name) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  wchar_t path[MAX_PATH * 2];
  DWORD size = static_cast<DWORD>(std::size(path));
  const bool read = ::QueryFullProcessImageNameW(process, 0, path, &size) != 0;
  ::CloseHandle(process);
  if (!read) return false;
  const std::wstring full(path, size);
  const auto slash = full.find_last_of(L"\\/");
  const std::wstring file = slash == std::wstring::npos ? full : full.substr(slash + 1);
  return _wcsicmp(file.c_str(), name.c_str()) == 0;
}

inline std::vector<HWND> windows_of_program(const std::wstring& name) {
  struct Search {
    const std::wstring& name;
    std::map<DWORD, bool> program_of;  // process id -> runs the program
    std::vector<HWND> windows;
  } search{name, {}, {}};
  ::EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(context);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        auto known = s.program_of.find(pid);
        if (known == s.program_of.end()) known = s.program_of.emplace(pid, runs_program(pid, s.name)).first;
        if (known->second) s.windows.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.windows;
}

}  // namespace kestal::probe
