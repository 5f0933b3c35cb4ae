#include "sys/exe_dir.h"

#include <windows.h>

#include <string>

#include "sys/wide_text.h"

namespace kestal::win {

FilePath exe_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A full buffer means the path was cut short; grow and ask again.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
  const FilePath program(to_utf8(buffer));
  if (program.parent_path().empty() || program.parent_path() == program) return {};
  return program.parent_path();
}

}  // namespace kestal::win
