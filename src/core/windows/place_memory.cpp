#include "windows/place_memory.h"

#include <utility>

namespace kestal {

void PlaceMemory::load(const FilePath& file, std::optional<std::string> text) {
  const std::lock_guard lock(mutex_);
  files_[file.utf8()] = Entry{0, std::move(text)};
}

std::optional<std::string> PlaceMemory::text(const FilePath& file) const {
  const std::lock_guard lock(mutex_);
  const auto found = files_.find(file.utf8());
  if (found == files_.end()) return std::nullopt;
  return found->second.text;
}

std::uint64_t PlaceMemory::hand_over(const FilePath& file, std::string text) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t number = next_number_++;
  files_[file.utf8()] = Entry{number, std::move(text)};
  return number;
}

void PlaceMemory::put_back(const FilePath& file, std::uint64_t number, std::optional<std::string> on_disk) {
  const std::lock_guard lock(mutex_);
  auto& entry = files_[file.utf8()];
  if (entry.number == number) entry.text = std::move(on_disk);
}

void PlaceMemory::save_skipped(const FilePath& file) {
  const std::lock_guard lock(mutex_);
  const auto found = files_.find(file.utf8());
  if (found != files_.end()) found->second.skipped = true;
}

bool PlaceMemory::write_failed(const FilePath& file, std::uint64_t number, std::optional<std::string> on_disk) {
  // One lock for the look and the change: a save that skips after this finds the disk's text
  // and writes its own.
  const std::lock_guard lock(mutex_);
  auto& entry = files_[file.utf8()];
  if (entry.number != number) return false;
  if (entry.skipped) {
    entry.skipped = false;
    return true;
  }
  entry.text = std::move(on_disk);
  return false;
}

void write_in_step(PlaceFileSystem& files, PlaceMemory& memory, AppLog& log, const FilePath& file,
                   const std::string& content, std::uint64_t number, const std::string& failure_prefix) {
  if (!files.is_directory(file.parent_path())) {
    memory.put_back(file, number, read_utf8_place_file(files, file));
    return;
  }
  // Each round is one save's write: the one handed over, then one for each save skipped for it.
  for (;;) {
    const auto error = write_place_file(files, file, content);
    if (!error) return;
    log.write(failure_prefix + error->message);
    if (!memory.write_failed(file, number, read_utf8_place_file(files, file))) return;
  }
}

}  // namespace kestal
