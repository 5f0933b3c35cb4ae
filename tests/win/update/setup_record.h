#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "files/file_path.h"

namespace kestal::test {

// What the stand-in setup wrote about how it was started.
struct SetupRecord {
  std::string module;
  std::vector<std::string> arguments;
  std::string stdin_kind, stdout_kind, stderr_kind;  // "null" or "other"
  bool in_job = false;
  std::string cwd;
  unsigned long process_id = 0;
  unsigned long thread_id = 0;
  bool inherited_test_handle = false;
};

// Waits up to `wait` for the stand-in's record to appear, then reads it.
std::optional<SetupRecord> wait_for_setup_record(const FilePath& file, std::chrono::seconds wait);

}  // namespace kestal::test
