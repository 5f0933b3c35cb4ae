#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/std_paths.h"
#include "ground/app_ports.h"
#include "files/file_system.h"
#include "ground/environment.h"

namespace kestal {

// A failed check on a file operation shows the system's words, not the object's bytes.
inline void PrintTo(const FileError& error, std::ostream* out) { *out << "FileError \"" << error.message << '"'; }

}  // namespace kestal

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

// The local service: the requests a worker makes are answered from the fields below and
// counted, and fail the test when one is made while `in_handler` says the loop's handler runs.
// Workers wait until the test runs them, as threads would answer later.
class FakeLocalService final : public LocalService {
 public:
  void start_quit_worker() override { ++quit_workers; }
  void start_disconnect_worker(const Controller& controller) override { disconnects.push_back(controller); }
  void start_update_request_worker() override { ++update_requests; }
  std::shared_ptr<LocalRequests> requests() override { return std::make_shared<Requests>(*this); }
  const WorkerThreads& worker_threads() override { return threads_; }
  // The workers' own clock, which only their sleeps move, so that a start watcher's 45 seconds
  // pass in no time.
  WorkerTiming worker_timing() override {
    return {[this] { return worker_now; }, [this](std::chrono::milliseconds pause) { worker_now += pause; }};
  }
  std::optional<std::string> output_log_path() override { return log_path; }

  // Runs the request workers started so far, oldest first, each posting its answer.
  void finish_workers() {
    auto started = std::move(workers);
    workers.clear();
    for (auto& work : started) work();
  }
  // Runs the start watchers started so far: each launches the script and watches the service.
  void finish_starts() {
    auto started = std::move(start_watchers);
    start_watchers.clear();
    for (auto& work : started) work();
  }

  bool healthy = false;
  bool script_launches = true;
  bool threads_start = true;   // threads for requests
  bool watchers_start = true;  // threads for start watchers
  bool in_handler = false;
  int health_checks = 0;
  int tickets = 0;
  int starts = 0;    // start watchers started
  int launches = 0;  // start script launches the watchers made
  std::vector<std::function<void()>> start_watchers;
  std::chrono::steady_clock::time_point worker_now{};
  int quit_workers = 0;
  std::vector<Controller> disconnects;
  int update_requests = 0;
  std::optional<std::string> ticket;
  std::optional<std::string> local_value;
  int claims = 0;
  std::optional<std::string> log_path;
  std::vector<std::function<void()>> workers;
  // Every request throws this, as one out of memory would.
  std::optional<std::string> requests_throw;
  std::vector<std::string> panic_lines;

 private:
  WorkerThreads threads_{[this](const char* name, std::function<void()> work) {
                           if (std::string_view(name) == "start watcher") {
                             if (!watchers_start) return false;
                             ++starts;
                             start_watchers.push_back(std::move(work));
                             return true;
                           }
                           if (!threads_start) return false;
                           workers.push_back(std::move(work));
                           return true;
                         },
                         [this](std::string_view line) { panic_lines.emplace_back(line); }};

  class Requests final : public LocalRequests {
   public:
    explicit Requests(FakeLocalService& service) : service_(service) {}
    bool check_health() override {
      service_.asked("a health check");
      ++service_.health_checks;
      service_.fail_if_asked_to();
      return service_.healthy;
    }
    std::optional<std::string> page_ticket() override {
      service_.asked("a ticket");
      ++service_.tickets;
      service_.fail_if_asked_to();
      return service_.ticket;
    }
    std::optional<std::string> claim_local() override {
      service_.asked("a claim");
      ++service_.claims;
      service_.fail_if_asked_to();
      return service_.local_value;
    }
    bool launch_start_script() override {
      service_.asked("a launch of the start script");
      ++service_.launches;
      return service_.script_launches;
    }

   private:
    FakeLocalService& service_;
  };

  void asked(const char* what) const {
    if (in_handler) ADD_FAILURE() << what << " was asked of the service inside the loop's handler";
  }
  // After the request was counted.
  void fail_if_asked_to() const {
    if (requests_throw) throw std::runtime_error(*requests_throw);
  }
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
// A folder of its own under the system's temporary folder, made afresh (never one that was
// there before, whatever other test processes make meanwhile) and removed with what it holds.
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
