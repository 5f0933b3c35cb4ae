/*
 * Reads version numbers from text, writes them out and orders them. The first line of a version
 * file goes through the same parser as any other text: it strips what surrounds the version,
 * splits off the label and then reads three numbers. Text that breaks a rule gives none, not a
 * partly filled version.
 */
#include "ground/version.h"

#include <charconv>
#include <tuple>

#include "text/unicode_white_space.h"

namespace kestal {
namespace {

constexpr std::size_t longest_version_text = 64;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_label_character(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
}

// With the digits checked first, from_chars can fail only on overflow: 18446744073709551616 gives
// none, while "007" reads as 7.
std::optional<std::uint64_t> parse_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string version_text(const Version& version) {
  std::string text =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  if (version.pre) text += "-" + *version.pre;
  return text;
}

std::optional<Version> parse_version(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  // The limit counts build metadata, which is cut afterwards, but not the "v" or the outer white
  // space.
  if (text.empty() || text.size() > longest_version_text) return std::nullopt;
  // Cut before the label is looked for, so the dash in "1.2.3+a-b" starts no label.
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);

  Version version;
  std::string_view core = text;
  // The first mark splits the text, so "1.2.3-rc-1" has the label "rc-1".
  if (auto dash = text.find_first_of("-~"); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    const std::string_view label = text.substr(dash + 1);
    if (label.empty()) return std::nullopt;
    for (char c : label) {
      if (!is_label_character(c)) return std::nullopt;
    }
    version.pre = std::string(label);
  }

  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    auto number = parse_number(core.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    if (!last) core.remove_prefix(dot + 1);
  }
  return version;
}

std::optional<Version> version_from_file(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return parse_version(line);
}

bool is_newer(const Version& a, const Version& b) {
  const auto triple_a = std::tie(a.major, a.minor, a.patch);
  const auto triple_b = std::tie(b.major, b.minor, b.patch);
  // Labels matter only between equal numbers: 1.2.4-rc.1 is newer than 1.2.3.
  if (triple_a != triple_b) return triple_a > triple_b;
  return !a.pre && b.pre;
}

bool is_same_version(const Version& a, const Version& b) { return a == b; }

}  // namespace kestal
