#include "update/sums_file.h"

#include "text/unicode_white_space.h"

namespace kestal {
namespace {

std::optional<std::string> lowercase_hash(std::string_view field) {
  if (field.size() != 64) return std::nullopt;
  std::string hash;
  for (char c : field) {
    if (c >= 'A' && c <= 'F') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return std::nullopt;
    }
    hash.push_back(c);
  }
  return hash;
}

}  // namespace

std::optional<std::string> sums_entry(std::string_view sums, std::string_view name) {
  while (!sums.empty()) {
    const std::size_t end = sums.find('\n');
    std::string_view line = sums.substr(0, end);
    sums = end == std::string_view::npos ? std::string_view{} : sums.substr(end + 1);

    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto space = find_unicode_white_space(line);
    if (!space) continue;
    std::string_view rest = trim_leading_unicode_white_space(line.substr(space->position + space->length));
    if (!rest.empty() && rest.front() == '*') rest.remove_prefix(1);
    if (rest == name) return lowercase_hash(line.substr(0, space->position));
  }
  return std::nullopt;
}

}  // namespace kestal
