#include "local/local_key.h"

#include <algorithm>

#include "local/service_config.h"
#include "local/service_location.h"
#include "local/text_file.h"
#include "text/unicode_white_space.h"
#include "files/file_path.h"

namespace kestal {
namespace {

// The folder of the configured database, its last component removed as written; none when
// that leaves nothing. A root alone has no parent, and a trailing separator ends no component.
std::optional<FilePath> database_folder(const std::string& db_path) {
  const auto path = FilePath(db_path);
  if (!path.has_relative_path()) return std::nullopt;
  auto folder = path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
  if (folder.empty()) return std::nullopt;
  return folder;
}

}  // namespace

bool is_hex64(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<FilePath> key_file_path(const Environment& env) {
  if (auto file = env.get("KESTAL_LOCAL_KEY_FILE"); file && !file->empty()) return FilePath(*file);
  const auto dir = data_dir(env);
  if (!dir) return std::nullopt;
  if (const auto config = read_config(env)) {
    if (const auto db_path = config_value(*config, "auth", "db_path")) {
      if (const auto folder = database_folder(*db_path)) return *folder / "local-key";
    }
  }
  return *dir / "state" / "local-key";
}

std::optional<std::string> local_key(const Environment& env) {
  const auto file = key_file_path(env);
  if (!file) return std::nullopt;
  const auto text = read_utf8_file(*file);
  if (!text) return std::nullopt;
  const auto key = trim_unicode_white_space(*text);
  if (!is_hex64(key)) return std::nullopt;
  return std::string(key);
}

}  // namespace kestal
