#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "windows/window_place.h"

namespace kestal {

// The place of one PC's window, keyed by the pid of its pairing address.
struct PcPlace {
  std::string key;
  WindowPlace place;
  friend bool operator==(const PcPlace&, const PcPlace&) = default;
};

// How many PCs keep a place; the least recently saved drops out beyond it.
inline constexpr std::size_t max_pc_places = 32;

// The lines "{key} {place}" of the PC place file in file order. Lines with a bad key, a bad place
// or a key already taken are skipped; at most 32 are kept.
std::vector<PcPlace> parse_pc_places(std::string_view text);

// The whole PC place file: one "{key} {place}\n" per entry.
std::string format_pc_places(const std::vector<PcPlace>& places);

// The entry for the key, compared exactly.
const WindowPlace* find_pc_place(const std::vector<PcPlace>& places, std::string_view key);

// Moves the key's place to the front, cutting the list to 32. False, and the list untouched,
// when the key could not be read back.
bool put_pc_place(std::vector<PcPlace>& places, std::string_view key, const WindowPlace& place);

}  // namespace kestal
