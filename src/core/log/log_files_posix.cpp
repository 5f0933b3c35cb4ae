#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "log/app_log.h"

namespace kestal {
namespace {

class PosixLogFiles final : public LogFiles {
 public:
  std::optional<std::uint64_t> size(const std::filesystem::path& file) override {
    std::error_code ec;
    auto bytes = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    return bytes;
  }

  void remove(const std::filesystem::path& file) override {
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }

  void append(const std::filesystem::path& file, std::string_view bytes) override {
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] auto written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
  }
};

}  // namespace

LogFiles& system_log_files() {
  static PosixLogFiles files;
  return files;
}

}  // namespace kestal
