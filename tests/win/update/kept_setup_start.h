#pragma once
#include <optional>
#include <string>

#include "files/file_system.h"
#include "sys/unique_handle.h"
#include "update/run_setup.h"
#include "update/sha256_hex.h"

namespace kestal::test {

// Starts a setup as the installer does, held and hashed again, with the hash of the bytes the
// file holds now standing for the signed one; the process handle goes to `process` if given.
inline std::optional<UpdateError> run_setup(const FilePath& setup, win::UniqueHandle* process = nullptr) {
  const std::string listed = sha256_hex(read_whole_file(setup).value_or(""));
  auto held = win::hold_setup(setup, listed);
  if (auto* error = std::get_if<UpdateError>(&held)) return *error;
  auto started = win::start_setup(std::get<win::HeldSetup>(held));
  if (auto* error = std::get_if<UpdateError>(&started)) return *error;
  if (process) *process = std::move(std::get<win::UniqueHandle>(started));
  return std::nullopt;
}

}  // namespace kestal::test
