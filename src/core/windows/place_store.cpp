#include "windows/place_store.h"

#include <algorithm>
#include <limits>
#include <string>

#include "files/file_path.h"

namespace kestal {
namespace {

constexpr std::string_view main_failure = "window place not saved: ";
constexpr std::string_view pc_failure = "PC window place not saved: ";

std::int32_t saturating_add(std::int32_t value, std::int32_t offset) {
  const std::int64_t sum = std::int64_t{value} + offset;
  return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::optional<WindowPlace> place_to_save(const WindowGeometry& window, const std::optional<WindowPlace>& stored) {
  if (window.full_screen || window.minimized) return std::nullopt;
  if (window.maximized) {
    // A maximized window keeps the restored place saved before, so un-maximizing after a restart
    // brings it back there.
    if (!stored) return std::nullopt;
    WindowPlace place = *stored;
    place.maximized = true;
    return place;
  }
  const double scale = window.scale_factor > 0 ? window.scale_factor : 1;
  return WindowPlace{window.outer_x, window.outer_y, window.inner_width / scale, window.inner_height / scale, false};
}

PlaceStore::PlaceStore(PlaceFileSystem& files, std::optional<FilePath> data_dir, AppLog& log, PlaceWrites* writes)
    : files_(files), data_dir_(std::move(data_dir)), log_(log), writes_(writes), memory_(std::make_shared<PlaceMemory>()) {
  if (!data_dir_) return;
  for (const std::string_view name : {main_place_file, pc_place_file, pc_places_file}) {
    const FilePath file = *data_dir_ / FilePath(name);
    memory_->load(file, read_utf8_place_file(files_, file));
  }
}

std::optional<std::string> PlaceStore::read_text(std::string_view name) {
  if (!data_dir_) return std::nullopt;
  return memory_->text(*data_dir_ / FilePath(name));
}

std::optional<WindowPlace> PlaceStore::read_place(std::string_view name) {
  const auto text = read_text(name);
  if (!text) return std::nullopt;
  return parse_place(*text);
}

std::optional<WindowPlace> PlaceStore::read_main_place() { return read_place(main_place_file); }

std::optional<WindowPlace> PlaceStore::read_pc_place() { return read_place(pc_place_file); }

std::vector<PcPlace> PlaceStore::read_pc_places() {
  const auto text = read_text(pc_places_file);
  if (!text) return {};
  return parse_pc_places(*text);
}

std::optional<WindowPlace> PlaceStore::choose_pc_place(std::optional<std::string_view> pid,
                                                       std::size_t open_pc_windows,
                                                       std::span<const MonitorRect> monitors) {
  if (pid) {
    const std::vector<PcPlace> places = read_pc_places();
    if (const WindowPlace* own = find_pc_place(places, *pid); own && place_fits(*own, monitors)) return *own;
  }
  auto last = read_pc_place();
  if (!last) return std::nullopt;
  const auto offset = static_cast<std::int32_t>(std::min(open_pc_windows, cascade_steps)) * cascade_step;
  last->x = saturating_add(last->x, offset);
  last->y = saturating_add(last->y, offset);
  if (!place_fits(*last, monitors)) return std::nullopt;
  return last;
}

void PlaceStore::write(std::string_view name, std::string_view content, std::string_view failure_prefix) {
  const FilePath file = *data_dir_ / FilePath(name);
  const std::uint64_t number = memory_->hand_over(file, std::string(content));
  if (writes_) {
    writes_->write(memory_, file, std::string(content), number, std::string(failure_prefix));
    return;
  }
  write_in_step(files_, *memory_, log_, file, std::string(content), number, std::string(failure_prefix));
}

void PlaceStore::save_main_place(const WindowGeometry& window) {
  if (window.full_screen || window.minimized) return;
  const auto stored = read_main_place();
  const auto place = place_to_save(window, stored);
  if (!place || !data_dir_) return;
  if (place == stored) {
    memory_->save_skipped(*data_dir_ / FilePath(main_place_file));
    return;
  }
  write(main_place_file, format_place(*place), main_failure);
}

std::optional<WindowPlace> PlaceStore::stored_pc_place(std::optional<std::string_view> pid) {
  const std::vector<PcPlace> places = read_pc_places();
  if (const WindowPlace* own = pid ? find_pc_place(places, *pid) : nullptr) return *own;
  return read_pc_place();
}

void PlaceStore::save_pc_place(std::optional<std::string_view> pid, const WindowGeometry& window, bool closing) {
  std::vector<PcPlace> places = read_pc_places();
  const WindowPlace* own = pid ? find_pc_place(places, *pid) : nullptr;
  const std::optional<WindowPlace> stored = own ? std::optional<WindowPlace>(*own) : read_pc_place();
  const auto place = place_to_save(window, stored);
  if (!place || !data_dir_) return;
  if (pid && own && *own == *place) {
    memory_->save_skipped(*data_dir_ / FilePath(pc_places_file));
  } else if (pid && put_pc_place(places, *pid, *place)) {
    write(pc_places_file, format_pc_places(places), pc_failure);
  }
  if (closing) write(pc_place_file, format_place(*place), pc_failure);
}

void PlaceStore::finish_writes(std::chrono::steady_clock::time_point deadline) {
  if (writes_) writes_->finish_by(deadline);
}

}  // namespace kestal
