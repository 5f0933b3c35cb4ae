#pragma once
#include "files/file_path.h"
#include <optional>
#include <string>
#include <string_view>

#include "ground/environment.h"

namespace kestal {

// Exactly 64 characters, each 0-9 or a-f: the shape of the local key, of tickets and of local values.
bool is_hex64(std::string_view text);

// Where the local service keeps its key: KESTAL_LOCAL_KEY_FILE when set, else local-key beside
// the database named by auth.db_path, else state\local-key in the data directory.
std::optional<FilePath> key_file_path(const Environment& env);

// The local key, read afresh on every call so that a key rewritten by a restarted service is
// used at once; none when the file is missing or does not hold exactly one well-formed key.
std::optional<std::string> local_key(const Environment& env);

}  // namespace kestal
