#include "core/fakes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>

#include "files/file_system.h"

namespace kestal::test {

std::vector<std::string> entry_names(const FilePath& folder) {
  std::vector<std::string> names;
  for (const FilePath& entry : folder_entries(folder)) names.push_back(entry.filename().utf8());
  // Sorted so that tests do not depend on the order of the listing.
  std::sort(names.begin(), names.end());
  return names;
}

TempFolder::TempFolder() {
  // ctest runs tests side by side, each in a process of its own whose counter starts at 0: the
  // name also takes randomness, and a folder that is already there is never taken as one's own,
  // since its owner would remove it under this test.
  static std::atomic<int> counter{0};
  static std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string name = "kestal-test-" + std::to_string(stamp) + "-" + std::to_string(random()) + "-" +
                             std::to_string(counter++);
    std::error_code error;
    if (std::filesystem::create_directory(base / name, error)) {
      path_ = file_path(base) / FilePath(name);
      return;
    }
    if (error) throw std::runtime_error("the test's temporary folder could not be made: " + error.message());
  }
}

TempFolder::~TempFolder() { remove_tree(path_); }

}  // namespace kestal::test
