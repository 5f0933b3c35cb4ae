#pragma once
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "update/setup_downloader.h"
#include "files/file_system.h"
#include "update/text_fetcher.h"
#include "update/wall_clock.h"

namespace kestal::test {

// A download site that answers from a table and remembers what was asked, in order. An
// address without an answer gets a 404 page, as a real site would give.
class FakeTextFetcher final : public TextFetcher {
 public:
  UpdateResult<FetchedText> fetch_text(const std::string& url) override {
    requested.push_back(url);
    auto it = replies.find(url);
    if (it == replies.end()) return FetchedText{404, "<h1>Not Found</h1>"};
    return it->second;
  }
  std::map<std::string, UpdateResult<FetchedText>> replies;
  std::vector<std::string> requested;
};

// Writes `body` into the file it is given, as the real downloader does before it judges the
// status, and then answers `result`; the watch sees the body arrive when that is a digest.
class FakeSetupDownloader final : public SetupDownloader {
 public:
  using SetupDownloader::download_setup;
  UpdateResult<std::string> download_setup(const std::string& url, const FilePath& file,
                                           UpdateWatch& watch) override {
    urls.push_back(url);
    files.push_back(file);
    write_whole_file(file, body);
    if (std::holds_alternative<std::string>(result)) {
      watch.download_started(body.size());
      watch.received(body.size());
    }
    if (during) during();
    return result;
  }
  std::string body;
  UpdateResult<std::string> result = UpdateError{"not set up"};
  std::function<void()> during;
  std::vector<std::string> urls;
  std::vector<FilePath> files;
};

class FixedWallClock final : public WallClock {
 public:
  explicit FixedWallClock(std::int64_t unix_time) : at(std::chrono::seconds(unix_time)) {}
  std::chrono::system_clock::time_point now() const override { return at; }
  std::chrono::system_clock::time_point at;
};

}  // namespace kestal::test
