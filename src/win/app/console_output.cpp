#include "app/console_output.h"

#include <windows.h>

#include "sys/unique_handle.h"
#include "sys/wide_text.h"

namespace kestal::win {
namespace {

void write_to(HANDLE out, std::string_view utf8) {
  DWORD mode = 0;
  if (::GetConsoleMode(out, &mode)) {
    const std::wstring wide = to_wide(utf8);
    DWORD written = 0;
    ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  DWORD written = 0;
  ::WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

void write_to_caller(std::string_view utf8) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    write_to(out, utf8);
    return;
  }
  // A GUI program started from a console has no standard output of its own; borrow the
  // caller's console for the one line.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  UniqueFile console(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
  if (console) write_to(console.get(), utf8);
  ::FreeConsole();
}

}  // namespace kestal::win
