#include "windows/place_writes.h"

#include <utility>

#include "ground/end_of_run.h"

namespace kestal {

PlaceWrites::PlaceWrites(std::shared_ptr<PlaceFileSystem> files, std::shared_ptr<AppLog> log,
                         SerialWork::ThreadStart start, std::chrono::milliseconds linger)
    : files_(std::move(files)), log_(std::move(log)), work_(std::move(start), linger) {}

PlaceWrites::~PlaceWrites() { finish_by(std::chrono::steady_clock::now() + end_patience); }

void PlaceWrites::write(std::shared_ptr<PlaceMemory> memory, const FilePath& file, std::string content,
                        std::uint64_t number, std::string failure_prefix) {
  work_.add([files = files_, log = log_, memory = std::move(memory), file, content = std::move(content), number,
             failure_prefix = std::move(failure_prefix)] {
    write_in_step(*files, *memory, *log, file, content, number, failure_prefix);
  });
}

}  // namespace kestal
