#pragma once
#include "files/file_path.h"
#include <optional>
#include <string>

namespace kestal {

// The whole content of a regular file when it is valid UTF-8; none when the file is missing,
// is not a regular file, cannot be read or is not UTF-8. Nothing is skipped, not even a
// byte-order mark.
std::optional<std::string> read_utf8_file(const FilePath& file);

}  // namespace kestal
