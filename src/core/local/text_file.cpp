#include "local/text_file.h"

#include <new>

#include "text/utf8_text.h"
#include "files/file_system.h"

namespace kestal {

std::optional<std::string> read_utf8_file(const FilePath& file) {
  // A directory opens without complaint on some systems and then reads as empty; a pipe or
  // device could block forever.
  if (!is_regular_file(file)) return std::nullopt;
  try {
    auto text = read_whole_file(file);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return text;
  } catch (const std::bad_alloc&) {
    // A file too large to hold counts as unreadable.
    return std::nullopt;
  }
}

}  // namespace kestal
