#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "log/app_log.h"
#include "sys/unique_handle.h"
#include "sys/wide_text.h"

namespace kestal {
namespace {

class WinHeldLogFile final : public HeldLogFile {
 public:
  WinHeldLogFile(FilePath file, win::UniqueFile handle) : file_(std::move(file)), handle_(std::move(handle)) {}

  std::optional<std::uint64_t> size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_.get(), &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  void remove() override {
    // A file deleted while a viewer holds it open lingers under its name until the viewer lets
    // go, and the next line would land in it: renamed aside first, the name is free at once.
    // Both go through the handle, so they act on the file that was measured, never on one
    // that another writer started under the name since.
    FilePath aside = file_;
    aside += "." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(::GetCurrentThreadId()) + "." +
             std::to_string(::GetTickCount64()) + ".old";
    const std::wstring name = aside.wstring();
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
    ::SetFileInformationByHandle(handle_.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));
    // Gone once the last handle to it closes, under whichever name it has by then.
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    ::SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &dispose, sizeof dispose);
  }

 private:
  FilePath file_;
  win::UniqueFile handle_;
};

class WinLogFiles final : public LogFiles {
 public:
  std::unique_ptr<HeldLogFile> hold(const FilePath& file) override {
    win::UniqueFile handle(::CreateFileW(file.wstring().c_str(), FILE_READ_ATTRIBUTES | DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return nullptr;
    return std::make_unique<WinHeldLogFile>(file, std::move(handle));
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
