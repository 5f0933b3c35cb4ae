#pragma once
#include "files/file_path.h"
#include <string>

#include "update/update_error.h"

namespace kestal {

// Downloads the setup into a file (created or truncated) while hashing it. The result is the
// SHA-256 of the body as 64 lowercase hexadecimal digits, given only for status 200 with the
// file safely on disk. It never deletes the file, even after a failure.
class SetupDownloader {
 public:
  virtual ~SetupDownloader() = default;
  virtual UpdateResult<std::string> download_setup(const std::string& url, const FilePath& file) = 0;
};

}  // namespace kestal
