#pragma once
#include <string>
#include <string_view>

#include "keys/key_codes.h"

namespace kestal {

enum class KeyEventType { KeyDown, KeyUp };

// The DOM `key` and `code` a page receives for a forwarded key.
struct KeyNames {
  std::string_view key;
  std::string_view code;
};

// Names of a forwarded key; none for any other key, which is never forwarded.
std::optional<KeyNames> key_names(VirtualKey key);

// The one-line script that dispatches a synthetic keyboard event on the page's window.
// Empty for a key that is not forwarded. Builds the text with a single allocation, because the
// hook procedure calls it.
std::string key_script(KeyEventType type, VirtualKey key, bool ctrl, bool alt, bool shift, bool meta);

}  // namespace kestal
