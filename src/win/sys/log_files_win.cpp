#include <windows.h>

#include <string>

#include "log/app_log.h"
#include "sys/unique_handle.h"

namespace kestal {
namespace {

class WinLogFiles final : public LogFiles {
 public:
  std::optional<std::uint64_t> size(const std::filesystem::path& file) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  void remove(const std::filesystem::path& file) override {
    // A file deleted while a viewer holds it open lingers under its name until the viewer lets
    // go, and the next line would land in it. Renamed aside first, the name is free at once.
    std::filesystem::path aside = file;
    aside += L"." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(::GetTickCount64()) + L".old";
    if (::MoveFileExW(file.c_str(), aside.c_str(), 0)) {
      ::DeleteFileW(aside.c_str());
    } else {
      ::DeleteFileW(file.c_str());
    }
  }

  void append(const std::filesystem::path& file, std::string_view bytes) override {
    // Append-only access makes every write land at the current end, even with other writers;
    // sharing everything lets people read, tail or delete the log while a line goes in.
    win::UniqueFile handle(::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
