// Stands in for powershell.exe: writes its whole command line and, on a second line, the folder
// it was started in, as UTF-8, into the file that KESTAL_STAND_IN_RECORD names and ends with the
// code that KESTAL_STAND_IN_EXIT_CODE gives.
#include <windows.h>

#include <cwchar>
#include <string>

#include "sys/unique_handle.h"

namespace {

// Ends the stand-in when the test did not say where to record or how to end, so that no test
// can pass by accident on a run that recorded nothing.
constexpr int no_record_named = 86;

std::wstring variable(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  value.resize(n < value.size() ? n : 0);
  return value;
}

// Converted here with the system's own call rather than the app's helper, so that the record
// does not share a conversion fault with the code under test.
std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool write_record(const std::wstring& path, const std::string& text) {
  kestal::win::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

}  // namespace

int wmain() {
  const std::wstring record = variable(L"KESTAL_STAND_IN_RECORD");
  const std::wstring code = variable(L"KESTAL_STAND_IN_EXIT_CODE");
  std::wstring folder(32768, L'\0');
  folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  if (record.empty() || code.empty() || !write_record(record, utf8(::GetCommandLineW()) + "\n" + utf8(folder))) {
    return no_record_named;
  }
  // The whole 32-bit range, so that codes above INT_MAX reach the caller unchanged.
  ::ExitProcess(static_cast<UINT>(std::wcstoul(code.c_str(), nullptr, 10)));
}
