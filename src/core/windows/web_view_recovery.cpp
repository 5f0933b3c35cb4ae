#include "windows/web_view_recovery.h"

#include <algorithm>
#include <string>
#include <utility>

#include "windows/failure_recovery.h"
#include "windows/main_window.h"
#include "windows/pc_windows.h"
#include "windows/place_store.h"

namespace kestal {
namespace {

using Failures = std::vector<std::chrono::steady_clock::time_point>;

LogicalSize default_pc_place_size(WindowScope& w) { return default_pc_size(w.ports.desktop.primary_monitor()); }

// The PC window is replaced by a new one on its address, where the old one was; its place is
// not saved and its page gets no last word.
void rebuild_pc_window(WindowScope& w, WindowId id) {
  auto& windows = w.state.pc_windows;
  const auto old = std::ranges::find_if(windows, [&](const WebWindow& window) { return window.id() == id; });
  Failures failures = std::move(old->failures);
  const std::string url = old->url;
  const auto pid = old->pid ? std::optional<std::string_view>(*old->pid) : std::nullopt;
  const auto at = rebuilt_place(old->window->geometry(), w.ports.places.stored_pc_place(pid),
                                default_pc_place_size(w), w.ports.desktop.monitors());
  // The old window goes for good: the keyboard must not keep it focused or capturing.
  w.ports.keys.window_closed(id);
  windows.erase(old);
  auto made = create_pc_window(w, url, at);
  if (auto* error = std::get_if<std::string>(&made)) {
    w.shared.log.write(with_error(no_pc_window_again, *error));
    w.shared.shell.open_in_browser(url);
    return;
  }
  auto& rebuilt = windows.emplace_back(std::move(std::get<WebWindow>(made)));
  rebuilt.failures = std::move(failures);
}

ServiceStart rebuild_main_window(WindowScope& w) {
  auto& main = w.state.main_window;
  Failures failures = std::move(main->failures);
  // A reach-only main window is a PC window, but its place is the main window's.
  const LogicalSize size =
      w.state.reach_only ? default_pc_place_size(w) : LogicalSize{main_window_width, main_window_height};
  const auto at = rebuilt_place(main->window->geometry(), w.ports.places.read_main_place(), size,
                                w.ports.desktop.monitors());
  w.ports.keys.window_closed(main->id());
  main.reset();
  const ServiceStart start = show_main_window(w, at);
  if (main) main->failures = std::move(failures);
  return start;
}

// The box is modal to its owner only; should failures of the same window be handled while it
// is up, they show no second one.
void show_give_up_box(WindowScope& w, WindowId id) {
  auto& open = w.state.give_up_boxes;
  if (std::ranges::find(open, id) != open.end()) return;
  open.push_back(id);
  struct Closed {
    std::vector<WindowId>& open;
    WindowId id;
    ~Closed() { std::erase(open, id); }
  } closed{open, id};
  w.shared.dialogs.message_box(w.state.main_window_id(), gave_up_caption, gave_up_text, box_style::warning);
}

}  // namespace

ServiceStart recover_web_view(WindowScope& w, WindowId id, std::uint32_t kind) {
  WebWindow* window = find_window(w.state, id);
  if (!window) return ServiceStart::NotNeeded;
  const auto now = w.shared.clock.now();
  const auto signed_kind = static_cast<std::int32_t>(kind);
  FailureDecision decision;
  // A busy page is reported again every few seconds while it lasts; the episode was counted at
  // its first report, and counts once more only when the reload did not bring the page back.
  if (repeats_unresponsive(kind, now, window->last_busy)) {
    const auto reloaded = window->busy_reloaded;
    if (!reloaded || now - *reloaded < hung_page_rebuild_after) return ServiceStart::NotNeeded;
    window->busy_reloaded.reset();
    decision = decide_still_unresponsive(now, window->failures);
  } else {
    decision = decide_failure(signed_kind, now, window->failures);
    if (kind == render_process_unresponsive) {
      window->busy_reloaded = decision == FailureDecision::Reload ? std::optional(now) : std::nullopt;
    }
  }
  w.shared.log.write(failure_log_line(signed_kind, decision));
  switch (decision) {
    case FailureDecision::Reload:
      if (const auto error = window->webview->reload()) w.shared.log.write(std::string(reload_failed) + error->message);
      return ServiceStart::NotNeeded;
    case FailureDecision::Recreate:
      if (w.state.main_window_id() == id) return rebuild_main_window(w);
      rebuild_pc_window(w, id);
      return ServiceStart::NotNeeded;
    case FailureDecision::GiveUp:
      show_give_up_box(w, id);
      return ServiceStart::NotNeeded;
    case FailureDecision::Nothing:
      return ServiceStart::NotNeeded;
  }
  return ServiceStart::NotNeeded;
}

ServiceStart web_view_build_failed(WindowScope& w, WindowId id, std::string_view error) {
  if (w.state.main_window_id() == id) return main_window_build_failed(w, error);
  pc_window_build_failed(w, id, error, no_pc_window_again);
  return ServiceStart::NotNeeded;
}

}  // namespace kestal
