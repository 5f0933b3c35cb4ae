/*
 * Stands in for the app's ports in tests, without real dialogs, services or browsers. The fakes
 * record calls in public fields, and tests set other public fields to choose the answers. Nothing
 * is locked, so a fake shared between threads needs outside care.
 */
#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/std_paths.h"
#include "ground/app_ports.h"
#include "files/file_system.h"
#include "ground/environment.h"

namespace kestal::test {

class FakeEnvironment final : public Environment {
 public:
  FakeEnvironment() = default;
  FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> vars) : vars_(vars) {}
  // A variable set to an empty string is returned as such; only a name that was not set gives
  // nullopt.
  std::optional<std::string> get(std::string_view name) const override {
    auto it = vars_.find(std::string(name));
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& name, const std::string& value) { vars_[name] = value; }

 private:
  std::map<std::string, std::string> vars_;
};

class RecordingLog final : public AppLog {
 public:
  void write(std::string_view message) override { lines.emplace_back(message); }
  // The deadline is ignored. Three writes, a finish, one more write and another finish leave
  // finished_at as 3, 4.
  void finish_writes(std::chrono::steady_clock::time_point) override { finished_at.push_back(lines.size()); }
  std::vector<std::string> lines;
  // How many lines there were each time the log was asked to finish its writes.
  std::vector<std::size_t> finished_at;
};

// Equality covers all four fields, so a test can compare a whole recorded box at once.
struct Box {
  std::optional<WindowId> owner;
  std::string caption;
  std::string text;
  unsigned style = 0;
  bool operator==(const Box&) const = default;
};

class RecordingDialogs final : public Dialogs {
 public:
  int message_box(std::optional<WindowId> owner, std::string_view caption, std::string_view text,
                  unsigned style) override {
    // The box is recorded before while_open runs, so the callback can see it in boxes. If the
    // callback opens another box, open reaches 2. The answer is read last, which lets the callback
    // still choose it.
    boxes.push_back({owner, std::string(caption), std::string(text), style});
    ++open;
    if (while_open) while_open();
    --open;
    return answer;
  }
  std::vector<Box> boxes;
  // What happens while the box is up; `open` counts the boxes up at once.
  std::function<void()> while_open;
  int open = 0;
  int answer = box_button::ok;
};

// Time stands still until advance is called or at is set. It starts 1000 hours after the clock's
// epoch, so somewhat earlier times are still positive.
class ManualClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return at; }
  void advance(std::chrono::milliseconds by) { at += by; }
  std::chrono::steady_clock::time_point at{std::chrono::hours(1000)};
};

// The keyboard's timers with a deadline the test sets; counts how often they ran.
class FakeKeyTimers final : public KeyTimers {
 public:
  // Running the timers does not clear the deadline; it stays due until the test changes it.
  std::optional<std::chrono::steady_clock::time_point> next_key_deadline() override { return deadline; }
  void run_key_timers() override { ++runs; }
  std::optional<std::chrono::steady_clock::time_point> deadline;
  int runs = 0;
};

// Starts no workers: the calls are counted or their arguments kept. By default the service is
// unhealthy, yet its start script launches.
class FakeLocalService final : public LocalService {
 public:
  bool check_health() override {
    ++health_checks;
    return healthy;
  }
  bool launch_start_script() override {
    ++launches;
    return script_launches;
  }
  void start_watcher(bool launched) override { watchers.push_back(launched); }
  void start_quit_worker() override { ++quit_workers; }
  void start_disconnect_worker(const Controller& controller) override { disconnects.push_back(controller); }
  void start_update_request_worker() override { ++update_requests; }
  std::string url_with_ticket(std::string_view address) override {
    // The ticket goes into the fragment: with ticket T, "page" becomes "page#kestal-local=T" and
    // "page#x" becomes "page#x&kestal-local=T". Without a ticket the address comes back unchanged.
    return ticket ? std::string(address) + (std::string_view(address).find('#') == std::string_view::npos ? "#" : "&") +
                        "kestal-local=" + *ticket
                  : std::string(address);
  }
  std::optional<std::string> claim_local() override {
    // Counted even when there is no value to hand out.
    ++claims;
    return local_value;
  }
  std::optional<std::string> output_log_path() override { return log_path; }

  bool healthy = false;
  bool script_launches = true;
  int health_checks = 0;
  int launches = 0;
  std::vector<bool> watchers;
  int quit_workers = 0;
  std::vector<Controller> disconnects;
  int update_requests = 0;
  std::optional<std::string> ticket;
  std::optional<std::string> local_value;
  int claims = 0;
  std::optional<std::string> log_path;
};

// Browser and app openings go to separate lists, so a test can tell which way an address was
// opened.
class FakeShell final : public Shell {
 public:
  void open_in_browser(std::string_view address) override { opened.emplace_back(address); }
  void open_as_app(std::string_view address) override { opened_as_app.emplace_back(address); }
  std::vector<std::string> opened;
  std::vector<std::string> opened_as_app;
};

// The names in a folder, sorted; empty when it cannot be listed.
std::vector<std::string> entry_names(const FilePath& folder);

// A folder of its own under the system's temporary folder, removed again at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const FilePath& path() const { return path_; }

 private:
  FilePath path_;
};

}  // namespace kestal::test
