#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "files/file_path.h"
#include "ground/app_ports.h"
#include "ground/serial_work.h"
#include "windows/place_files.h"
#include "windows/place_memory.h"

namespace kestal {

// Place files written in the order given on a thread of their own: a write flushed to the disk
// may take long, and the loop thread, which the keyboard hook waits for on every key, must not
// wait for it. A failure is logged by the writing thread with the line the save would have
// logged. A write still under way when the run's end stops waiting for it keeps what it uses
// alive itself, so it may finish, or fail and log, after the rest of the program is gone.
class PlaceWrites {
 public:
  PlaceWrites(std::shared_ptr<PlaceFileSystem> files, std::shared_ptr<AppLog> log, SerialWork::ThreadStart start,
              std::chrono::milliseconds linger = SerialWork::default_linger);
  // Waits for the writes still queued until the run's end deadline, or a while when none was set.
  ~PlaceWrites();
  PlaceWrites(const PlaceWrites&) = delete;
  PlaceWrites& operator=(const PlaceWrites&) = delete;

  void write(std::shared_ptr<PlaceMemory> memory, const FilePath& file, std::string content, std::uint64_t number,
             std::string failure_prefix);
  // Whether every write given so far was done within the time.
  bool wait_until_written(std::chrono::milliseconds patience) const { return work_.wait_until_done(patience); }
  // The run is ending: waits until the deadline, or an earlier one given before.
  bool finish_by(std::chrono::steady_clock::time_point deadline) { return work_.finish_by(deadline); }

 private:
  std::shared_ptr<PlaceFileSystem> files_;
  std::shared_ptr<AppLog> log_;
  SerialWork work_;
};

}  // namespace kestal
