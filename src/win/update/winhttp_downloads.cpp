#include "update/winhttp_downloads.h"

#include <utility>

#include "sys/platform_calls.h"
#include "sys/unique_handle.h"
#include "text/utf8_text.h"
#include "update/sha256_hex.h"
#include "sys/system_error_text.h"

namespace kestal::win {
namespace {

UpdateError save_failed(DWORD error) { return UpdateError{"Couldn't save the download: " + system_error_text(error)}; }

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

WinHttpDownloads::WinHttpDownloads(std::string_view app_version)
    : WinHttpDownloads(HttpsClient{user_agent_for(app_version), {}, &system_winhttp()}, setup_cap) {}

WinHttpDownloads::WinHttpDownloads(HttpsClient client, std::uint64_t setup_size_cap)
    : client_(std::move(client)), setup_cap_(setup_size_cap) {}

UpdateResult<FetchedText> WinHttpDownloads::fetch_text(const std::string& url) {
  std::string body;
  auto status = https_get(client_, url, text_file_cap, client_.text_limits, [&](std::string_view chunk) -> std::optional<UpdateError> {
    body.append(chunk);
    return std::nullopt;
  });
  if (auto* error = std::get_if<UpdateError>(&status)) return *error;
  return FetchedText{std::get<std::uint16_t>(status), utf8_lossy(body)};
}

UpdateResult<std::string> WinHttpDownloads::download_setup(const std::string& url, const FilePath& file,
                                                           UpdateWatch& watch) {
  // Nobody else may open the file while it fills: what is hashed is what lands on disk.
  UniqueFile out(
      ::CreateFileW(file.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return save_failed(::GetLastError());

  Sha256 hash;
  // Only a setup is worth watching; an error page's body is not.
  bool watched = false;
  std::uint64_t total = 0;
  auto status = https_get(
      client_, url, setup_cap_, client_.setup_limits,
      [&](std::string_view chunk) -> std::optional<UpdateError> {
        hash.add(chunk);
        if (!write_all(out.get(), chunk)) return save_failed(::GetLastError());
        total += chunk.size();
        if (watched) watch.received(total);
        return std::nullopt;
      },
      [&](std::uint16_t code, std::optional<std::uint64_t> length) {
        watched = code == 200;
        if (watched) watch.download_started(length);
      });
  if (auto* error = std::get_if<UpdateError>(&status)) return *error;
  if (const auto code = std::get<std::uint16_t>(status); code != 200) {
    return UpdateError{"The download site answered HTTP " + std::to_string(code) + ". Try again later."};
  }
  if (!platform::FlushFileBuffers(out.get())) return save_failed(::GetLastError());
  return hash.finish_hex();
}

}  // namespace kestal::win
