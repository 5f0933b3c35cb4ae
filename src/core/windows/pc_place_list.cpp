/*
 * Reads, writes and updates the list of window places, one per key. Order carries meaning: saving
 * puts an entry at the front, and cutting takes from the back.
 */
#include "windows/pc_place_list.h"

#include <algorithm>

namespace kestal {

std::vector<PcPlace> parse_pc_places(std::string_view text) {
  std::vector<PcPlace> places;
  while (!text.empty() && places.size() < max_pc_places) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line break is still read: the whole rest becomes the line and the loop
    // then ends.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, space);
    const auto place = parse_place(line.substr(space + 1));
    // The first line for a key wins, which is the most recently saved one.
    if (!place || !is_place_key(key) || find_pc_place(places, key)) continue;
    places.push_back(PcPlace{std::string(key), *place});
  }
  return places;
}

std::string format_pc_places(const std::vector<PcPlace>& places) {
  std::string text;
  for (const PcPlace& entry : places) text += entry.key + ' ' + format_place(entry.place) + '\n';
  return text;
}

const WindowPlace* find_pc_place(const std::vector<PcPlace>& places, std::string_view key) {
  const auto found = std::find_if(places.begin(), places.end(), [&](const PcPlace& e) { return e.key == key; });
  return found == places.end() ? nullptr : &found->place;
}

bool put_pc_place(std::vector<PcPlace>& places, std::string_view key, const WindowPlace& place) {
  if (!is_place_key(key)) return false;
  // Removing the old entry first keeps keys unique. The key must not point into this list, as it
  // is copied only afterwards.
  std::erase_if(places, [&](const PcPlace& e) { return e.key == key; });
  places.insert(places.begin(), PcPlace{std::string(key), place});
  if (places.size() > max_pc_places) places.resize(max_pc_places);
  return true;
}

}  // namespace kestal
