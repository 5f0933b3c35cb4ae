#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestal {

// Virtual-key codes as the system numbers them.
using VirtualKey = std::uint32_t;

namespace vk {
inline constexpr VirtualKey tab = 9;
inline constexpr VirtualKey escape = 27;
inline constexpr VirtualKey space = 32;
inline constexpr VirtualKey left_windows = 91;
inline constexpr VirtualKey right_windows = 92;
inline constexpr VirtualKey f4 = 115;
}  // namespace vk

// The only keys ever taken from the system and handed to a page, in ascending code order.
inline constexpr std::array<VirtualKey, 6> forwarded_keys{vk::tab,           vk::escape,        vk::space,
                                                          vk::left_windows, vk::right_windows, vk::f4};

// The position of a forwarded key in `forwarded_keys`; none for every other key.
constexpr std::optional<std::size_t> forwarded_index(VirtualKey key) {
  for (std::size_t i = 0; i < forwarded_keys.size(); ++i) {
    if (forwarded_keys[i] == key) return i;
  }
  return std::nullopt;
}

constexpr bool is_windows_key(VirtualKey key) { return key == vk::left_windows || key == vk::right_windows; }

// The modifiers read for one key event.
struct KeyModifiers {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool operator==(const KeyModifiers&) const = default;
};

// Whether a key-down of this key, with these modifiers, is one Windows would act on itself.
constexpr bool is_captured(VirtualKey key, KeyModifiers modifiers) {
  switch (key) {
    case vk::left_windows:
    case vk::right_windows:
      return true;
    case vk::tab:
    case vk::space:
    case vk::f4:
      return modifiers.alt;
    case vk::escape:
      return modifiers.ctrl || modifiers.alt;
    default:
      return false;
  }
}

}  // namespace kestal
