#pragma once
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <memory>
#include "files/file_path.h"
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ground/app_ports.h"
#include "windows/pc_place_list.h"
#include "windows/place_files.h"
#include "windows/place_memory.h"
#include "windows/place_writes.h"
#include "windows/window_place.h"

namespace kestal {

// How far each further PC window opens below and right of the last one, and the most steps taken.
inline constexpr std::int32_t cascade_step = 32;
inline constexpr std::size_t cascade_steps = 8;

// The three place files in the data directory. Without a data directory nothing is read or written.
// The files are read once, when the store is made; from then on places come from memory, kept
// in step with what is written, so the loop thread never waits for the disk on a window's
// opening or a save.
class PlaceStore {
 public:
  // Without `writes`, every write is done before the save returns.
  PlaceStore(PlaceFileSystem& files, std::optional<FilePath> data_dir, AppLog& log, PlaceWrites* writes = nullptr);

  std::optional<WindowPlace> read_main_place();
  std::optional<WindowPlace> read_pc_place();
  std::vector<PcPlace> read_pc_places();

  // The PC's own place when it fits; else the last closed PC window's place, moved down the
  // cascade for each window already open, when that fits; else none.
  std::optional<WindowPlace> choose_pc_place(std::optional<std::string_view> pid, std::size_t open_pc_windows,
                                             std::span<const MonitorRect> monitors);

  // The place stored for a PC window: its PC's own when it has one, else the last closed PC
  // window's.
  std::optional<WindowPlace> stored_pc_place(std::optional<std::string_view> pid);

  // Also used for a PC window that sits in the main window slot.
  void save_main_place(const WindowGeometry& window);
  void save_pc_place(std::optional<std::string_view> pid, const WindowGeometry& window, bool closing);
  // Waits for the writes on their way until the deadline: the process may be ended at any
  // moment now.
  void finish_writes(std::chrono::steady_clock::time_point deadline);

 private:
  std::optional<WindowPlace> read_place(std::string_view name);
  std::optional<std::string> read_text(std::string_view name);
  void write(std::string_view name, std::string_view content, std::string_view failure_prefix);

  PlaceFileSystem& files_;
  std::optional<FilePath> data_dir_;
  AppLog& log_;
  PlaceWrites* writes_;
  std::shared_ptr<PlaceMemory> memory_;
};

// The place a window in this state leaves behind; none when it must not be saved (full screen,
// minimized, or maximized with no earlier place whose restored size it could keep).
std::optional<WindowPlace> place_to_save(const WindowGeometry& window, const std::optional<WindowPlace>& stored);

}  // namespace kestal
