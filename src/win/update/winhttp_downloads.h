#pragma once
#include <cstdint>
#include "files/file_path.h"
#include <string>
#include <string_view>

#include "update/https_get.h"
#include "update/setup_downloader.h"
#include "update/text_fetcher.h"

namespace kestal::win {

// The download site reached over WinHTTP: small text files into memory, the setup into a file
// hashed on the same pass. Each call opens and closes its own handles, so one object may
// serve any thread.
class WinHttpDownloads final : public TextFetcher, public SetupDownloader {
 public:
  explicit WinHttpDownloads(std::string_view app_version);
  // Tests pass their own time-outs, API and setup cap.
  WinHttpDownloads(HttpsClient client, std::uint64_t setup_size_cap);

  // Capped at 64 KiB; the status comes back whatever it is.
  UpdateResult<FetchedText> fetch_text(const std::string& url) override;
  // Creates or truncates the file and never deletes it: the caller removes what it refuses.
  using SetupDownloader::download_setup;
  UpdateResult<std::string> download_setup(const std::string& url, const FilePath& file,
                                           UpdateWatch& watch) override;

 private:
  HttpsClient client_;
  std::uint64_t setup_cap_;
};

}  // namespace kestal::win
