/*
 * Turns the text a page posts into a typed message for its window, and builds the script that goes
 * the other way. Matching is exact and case-sensitive, and unknown text becomes Ignored rather
 * than an error.
 */
#include "windows/page_messages.h"

#include <algorithm>

namespace kestal {
namespace {

constexpr std::string_view open_prefix = "open:";
constexpr std::size_t local_value_length = 64;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

MainPageMessage read_main_page_message(std::string_view text) {
  if (text == "retry") return page_message::Retry{};
  if (text.starts_with(open_prefix)) return page_message::Open{std::string(text.substr(open_prefix.size()))};
  return page_message::Ignored{};
}

PcPageMessage read_pc_page_message(std::string_view text) {
  if (text == "keys:on") return page_message::Keys{true};
  if (text == "keys:off") return page_message::Keys{false};
  if (text.starts_with(open_prefix)) return page_message::Open{std::string(text.substr(open_prefix.size()))};
  return page_message::Ignored{};
}

std::string local_value_script(std::string_view value) {
  // Hex digits hold no quote or backslash, so the value fits into the quoted JavaScript string
  // without escaping.
  if (value.size() != local_value_length || !std::ranges::all_of(value, is_hex_digit)) return {};
  return "try{localStorage.setItem('rl_local','" + std::string(value) + "')}catch(e){}";
}

}  // namespace kestal
