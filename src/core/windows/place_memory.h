#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "files/file_path.h"
#include "ground/app_ports.h"
#include "windows/place_files.h"

namespace kestal {

// The place files' texts as the program knows them: read once when the store is made, then the
// text each save hands over to be written, so that opening a window or saving a place never
// waits for the disk. A write that does not happen (no data folder, a failure) puts back what
// the file then holds, unless a later save handed over newer text meanwhile: the next save then
// compares with the disk, finds a difference and tries again. Any thread.
class PlaceMemory {
 public:
  void load(const FilePath& file, std::optional<std::string> text);
  std::optional<std::string> text(const FilePath& file) const;
  // The number of this text, which its write hands back.
  std::uint64_t hand_over(const FilePath& file, std::string text);
  void put_back(const FilePath& file, std::uint64_t number, std::optional<std::string> on_disk);
  // A save found its text already here and wrote nothing: should the write of that text fail,
  // the save is owed a write of its own.
  void save_skipped(const FilePath& file);
  // The write of the text numbered `number` failed and the file holds `on_disk`. True when a save
  // skipped for that text meanwhile: the text is to be written again, once. Otherwise what the
  // file holds is put back, as put_back does.
  bool write_failed(const FilePath& file, std::uint64_t number, std::optional<std::string> on_disk);

 private:
  struct Entry {
    std::uint64_t number = 0;
    std::optional<std::string> text;
    bool skipped = false;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry> files_;
  std::uint64_t next_number_ = 1;
};

// One write handed over by a save: only into an existing data folder, which is looked at here, on
// the writing thread; a write that does not happen puts back what the file holds. A failure is
// logged with the save's line.
void write_in_step(PlaceFileSystem& files, PlaceMemory& memory, AppLog& log, const FilePath& file,
                   const std::string& content, std::uint64_t number, const std::string& failure_prefix);

}  // namespace kestal
