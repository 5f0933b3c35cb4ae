#include <windows.h>

#include <string>

#include "log/app_log.h"
#include "files/file_system.h"
#include "sys/unique_handle.h"
#include "sys/wide_text.h"

namespace kestal {
namespace {

class WinLogFiles final : public LogFiles {
 public:
  std::optional<std::uint64_t> size(const FilePath& file) override {
    return file_size(file);
  }

  void remove(const FilePath& file) override {
    // A file deleted while a viewer holds it open lingers under its name until the viewer lets
    // go, and the next line would land in it. Renamed aside first, the name is free at once.
    FilePath aside = file;
    aside += "." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(::GetTickCount64()) + ".old";
    const std::wstring name = file.wstring();
    const std::wstring aside_name = aside.wstring();
    if (::MoveFileExW(name.c_str(), aside_name.c_str(), 0)) {
      ::DeleteFileW(aside_name.c_str());
    } else {
      ::DeleteFileW(name.c_str());
    }
  }

  void append(const FilePath& file, std::string_view bytes) override {
    // Append-only access makes every write land at the current end, even with other writers;
    // sharing everything lets people read, tail or delete the log while a line goes in.
    win::UniqueFile handle(::CreateFileW(file.wstring().c_str(), FILE_APPEND_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return;
    DWORD written = 0;
    ::WriteFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
};

}  // namespace

LogFiles& system_log_files() {
  static WinLogFiles files;
  return files;
}

}  // namespace kestal
