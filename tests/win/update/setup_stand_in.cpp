// Stands in for the product's setup: records how it was started into the file named by
// KESTAL_TEST_SETUP_RECORD, then ends. The record appears whole or not at all.
//   module=PATH, arg=ARGUMENT (one line each), stdin=/stdout=/stderr= null or other,
//   in_job=0 or 1, cwd=FOLDER, pid=ID, tid=ID, and inherited=0 or 1: whether the handle whose
//   value KESTAL_TEST_INHERITABLE_HANDLE gives is open here on the file KESTAL_TEST_INHERITABLE_FILE
//   names (a handle value is the same in a process that inherited it). It ends with the code
//   KESTAL_TEST_SETUP_EXIT_CODE gives, 0 without it.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "sys/unique_handle.h"

namespace {

// The null device reads as an empty file and swallows writes; a console, pipe or file does not
// pass all three checks.
bool is_null_device(HANDLE handle, bool input) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (::GetFileType(handle) != FILE_TYPE_CHAR) return false;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return false;
  if (input) {
    char byte = 0;
    DWORD got = 1;
    return ::ReadFile(handle, &byte, 1, &got, nullptr) && got == 0;
  }
  DWORD put = 0;
  return ::WriteFile(handle, "x", 1, &put, nullptr) && put == 1;
}

std::wstring null_or_other(DWORD which, bool input) {
  return is_null_device(::GetStdHandle(which), input) ? L"null" : L"other";
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  if (!::GetFileInformationByHandle(a, &x) || !::GetFileInformationByHandle(b, &y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

bool inherited_test_handle() {
  wchar_t value[32] = {}, path[MAX_PATH * 2] = {};
  if (!::GetEnvironmentVariableW(L"KESTAL_TEST_INHERITABLE_HANDLE", value, 32)) return false;
  if (!::GetEnvironmentVariableW(L"KESTAL_TEST_INHERITABLE_FILE", path, MAX_PATH * 2)) return false;
  const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(value, nullptr, 10)));
  DWORD flags = 0;
  if (!::GetHandleInformation(handle, &flags)) return false;
  kestal::win::UniqueFile named(::CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return named && same_file(handle, named.get());
}

}  // namespace

int wmain() {
  wchar_t record[MAX_PATH * 2] = {};
  if (!::GetEnvironmentVariableW(L"KESTAL_TEST_SETUP_RECORD", record, MAX_PATH * 2)) return 3;

  std::wstring text;
  wchar_t module[MAX_PATH * 2] = {};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH * 2);
  text += L"module=" + std::wstring(module) + L"\n";
  int argc = 0;
  if (LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc)) {
    for (int k = 1; k < argc; ++k) text += L"arg=" + std::wstring(argv[k]) + L"\n";
    ::LocalFree(argv);
  }
  text += L"stdin=" + null_or_other(STD_INPUT_HANDLE, true) + L"\n";
  text += L"stdout=" + null_or_other(STD_OUTPUT_HANDLE, false) + L"\n";
  text += L"stderr=" + null_or_other(STD_ERROR_HANDLE, false) + L"\n";
  BOOL in_job = FALSE;
  ::IsProcessInJob(::GetCurrentProcess(), nullptr, &in_job);
  text += in_job ? L"in_job=1\n" : L"in_job=0\n";
  wchar_t cwd[MAX_PATH * 2] = {};
  ::GetCurrentDirectoryW(MAX_PATH * 2, cwd);
  text += L"cwd=" + std::wstring(cwd) + L"\n";
  text += L"pid=" + std::to_wstring(::GetCurrentProcessId()) + L"\n";
  text += L"tid=" + std::to_wstring(::GetCurrentThreadId()) + L"\n";
  text += inherited_test_handle() ? L"inherited=1\n" : L"inherited=0\n";

  const std::wstring partial = std::wstring(record) + L".partial";
  {
    kestal::win::UniqueFile file(
        ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 4;
    const std::string bytes = utf8(text);
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return 5;
  }
  if (!::MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING)) return 5;
  wchar_t code[16] = {};
  if (!::GetEnvironmentVariableW(L"KESTAL_TEST_SETUP_EXIT_CODE", code, 16)) return 0;
  return static_cast<int>(std::wcstoul(code, nullptr, 10));
}
