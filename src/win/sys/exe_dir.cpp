#include "sys/exe_dir.h"

#include <windows.h>

#include <string>

namespace kestal::win {

std::filesystem::path exe_dir() {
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
  const std::filesystem::path program(buffer);
  if (!program.has_parent_path() || program.parent_path() == program) return {};
  return program.parent_path();
}

}  // namespace kestal::win
