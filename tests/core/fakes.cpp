/*
 * Lists folders for comparison and gives each test a temporary folder that is deleted with its
 * object.
 */
#include "core/fakes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The counter keeps folders apart when two are made within one clock tick.
  path_ = file_path(std::filesystem::temp_directory_path()) /
          FilePath("kestal-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  make_folders(path_);
}

TempFolder::~TempFolder() { remove_tree(path_); }

}  // namespace kestal::test
