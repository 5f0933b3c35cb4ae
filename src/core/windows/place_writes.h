#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "files/file_path.h"
#include "ground/app_ports.h"
#include "ground/serial_work.h"
#include "windows/place_files.h"

namespace kestal {

// Place files written in the order given on a thread of their own: a write flushed to the disk
// may take long, and the loop thread, which the keyboard hook waits for on every key, must not
// wait for it. Until a file's last write is done, its content on the way is what reading it
// gives. A failure is logged by the writing thread with the line the save would have logged.
class PlaceWrites {
 public:
  // `files` and `log` must be usable from another thread and outlive the writes.
  PlaceWrites(PlaceFileSystem& files, AppLog& log, SerialWork::ThreadStart start,
              std::chrono::milliseconds linger = SerialWork::default_linger);
  // Waits for the writes still queued, up to the patience: the run is ending.
  ~PlaceWrites();
  PlaceWrites(const PlaceWrites&) = delete;
  PlaceWrites& operator=(const PlaceWrites&) = delete;

  void write(const FilePath& file, std::string content, std::string failure_prefix);
  // The content on its way to the file, if a write of it is not done yet.
  std::optional<std::string> pending(const FilePath& file) const;
  // Whether every write given so far was done within the time.
  bool wait_until_written(std::chrono::milliseconds patience) const { return work_.wait_until_done(patience); }

  static constexpr std::chrono::seconds patience_at_end{10};

 private:
  // The last content given per file and the number of its write, shared with the writer.
  struct OnTheWay {
    std::mutex mutex;
    std::map<std::string, std::pair<std::uint64_t, std::string>> files;
    std::uint64_t next_number = 0;
  };

  PlaceFileSystem& files_;
  AppLog& log_;
  std::shared_ptr<OnTheWay> on_the_way_;
  SerialWork work_;
};

}  // namespace kestal
