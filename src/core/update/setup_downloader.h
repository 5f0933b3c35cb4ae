#pragma once
#include "files/file_path.h"
#include <string>

#include "update/update_error.h"
#include "update/update_watch.h"

namespace kestal {

// Downloads the setup into a file (created or truncated) while hashing it. The result is the
// SHA-256 of the body as 64 lowercase hexadecimal digits, given only for status 200 with the
// file safely on disk. It never deletes the file, even after a failure. The watch hears of a body
// the site answered with 200, as it arrives.
class SetupDownloader {
 public:
  virtual ~SetupDownloader() = default;
  virtual UpdateResult<std::string> download_setup(const std::string& url, const FilePath& file,
                                                   UpdateWatch& watch) = 0;
  UpdateResult<std::string> download_setup(const std::string& url, const FilePath& file) {
    UpdateWatch nobody;
    return download_setup(url, file, nobody);
  }
};

}  // namespace kestal
