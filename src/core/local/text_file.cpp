#include "local/text_file.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

#include "text/utf8_text.h"

namespace kestal {

std::optional<std::string> read_utf8_file(const std::filesystem::path& file) {
  // A directory opens without complaint on some systems and then reads as empty; a pipe or
  // device could block forever.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    // The stream buffer reports read errors by throwing, and a file too large to hold ends
    // in bad_alloc; both count as unreadable.
    return std::nullopt;
  }
}

}  // namespace kestal
