/*
 * Builds the JavaScript that replays a forwarded key in a page as a KeyboardEvent sent to its
 * window object. A key that is not forwarded gives an empty script.
 */
#include "keys/key_script.h"

#include <array>

namespace kestal {
namespace {

// Rows must stand in the order of forwarded_keys, as the index found there picks the row; two
// swapped rows would still compile and send wrong names.
constexpr std::array<KeyNames, forwarded_keys.size()> names_by_index{{
    {"Tab", "Tab"},
    {"Escape", "Escape"},
    {" ", "Space"},
    {"Meta", "MetaLeft"},
    {"Meta", "MetaRight"},
    {"F4", "F4"},
}};

constexpr std::string_view flag(bool on) { return on ? "true" : "false"; }

}  // namespace

std::optional<KeyNames> key_names(VirtualKey key) {
  const auto index = forwarded_index(key);
  if (!index) return std::nullopt;
  return names_by_index[*index];
}

std::string key_script(KeyEventType type, VirtualKey key, bool ctrl, bool alt, bool shift, bool meta) {
  const auto names = key_names(key);
  if (!names) return {};
  // The names go between quotes unescaped, so none may contain a quote or a backslash.
  const std::string_view parts[] = {
      "window.dispatchEvent(new KeyboardEvent(\"",
      type == KeyEventType::KeyDown ? "keydown" : "keyup",
      "\",{key:\"",
      names->key,
      "\",code:\"",
      names->code,
      "\",ctrlKey:",
      flag(ctrl),
      ",altKey:",
      flag(alt),
      ",shiftKey:",
      flag(shift),
      ",metaKey:",
      flag(meta),
      ",bubbles:true,cancelable:true}))",
  };
  std::size_t size = 0;
  for (auto part : parts) size += part.size();
  std::string script;
  script.reserve(size);
  for (auto part : parts) script.append(part);
  return script;
}

}  // namespace kestal
