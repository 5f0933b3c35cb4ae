#include "windows/place_writes.h"

#include <utility>

namespace kestal {

PlaceWrites::PlaceWrites(PlaceFileSystem& files, AppLog& log, SerialWork::ThreadStart start,
                         std::chrono::milliseconds linger)
    : files_(files), log_(log), on_the_way_(std::make_shared<OnTheWay>()), work_(std::move(start), linger) {}

PlaceWrites::~PlaceWrites() { wait_until_written(patience_at_end); }

void PlaceWrites::write(const FilePath& file, std::string content, std::string failure_prefix) {
  std::uint64_t number = 0;
  {
    const std::lock_guard lock(on_the_way_->mutex);
    number = on_the_way_->next_number++;
    on_the_way_->files[file.utf8()] = {number, content};
  }
  work_.add([&files = files_, &log = log_, on_the_way = on_the_way_, file, content = std::move(content),
             failure_prefix = std::move(failure_prefix), number] {
    if (auto error = write_place_file(files, file, content)) log.write(failure_prefix + error->message);
    const std::lock_guard lock(on_the_way->mutex);
    // A later write of the same file may still be on its way.
    const auto it = on_the_way->files.find(file.utf8());
    if (it != on_the_way->files.end() && it->second.first == number) on_the_way->files.erase(it);
  });
}

std::optional<std::string> PlaceWrites::pending(const FilePath& file) const {
  const std::lock_guard lock(on_the_way_->mutex);
  const auto it = on_the_way_->files.find(file.utf8());
  if (it == on_the_way_->files.end()) return std::nullopt;
  return it->second.second;
}

}  // namespace kestal
