#include "setup_record.h"
#include "files/file_system.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

namespace kestal::test {

std::optional<SetupRecord> wait_for_setup_record(const FilePath& file, std::chrono::seconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!path_exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    ::Sleep(50);
  }
  SetupRecord record;
  std::ifstream in(std::filesystem::path(file.wstring()), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "module") record.module = value;
    if (key == "arg") record.arguments.push_back(value);
    if (key == "stdin") record.stdin_kind = value;
    if (key == "stdout") record.stdout_kind = value;
    if (key == "stderr") record.stderr_kind = value;
    if (key == "in_job") record.in_job = value == "1";
    if (key == "cwd") record.cwd = value;
    if (key == "pid") record.process_id = std::stoul(value);
    if (key == "tid") record.thread_id = std::stoul(value);
    if (key == "inherited") record.inherited_test_handle = value == "1";
  }
  return record;
}

}  // namespace kestal::test
