#include "local/win_local_service.h"

#include <windows.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/last_chance.h"
#include "app/worker_threads.h"
#include "local/desk_api.h"
#include "local/desk_status_source.h"
#include "local/service_location.h"
#include "local/service_workers.h"
#include "local/start_script.h"
#include "local/update_refresh.h"
#include "sys/exe_dir.h"
#include "sys/process_environment.h"
#include "sys/unique_handle.h"
#include "sys/wide_text.h"
#include "files/file_system.h"

namespace kestal::win {
namespace {

WorkerTiming real_timing() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

EventPoster poster(EventProxy proxy) {
  return [proxy = std::move(proxy)](ApplicationEvent ev) { return proxy.post(std::move(ev)); };
}

FilePath folder_from(UINT (*get)(LPWSTR, UINT)) {
  std::wstring buffer(MAX_PATH, L'\0');
  const UINT n = get(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  return FilePath(to_utf8(buffer));
}

bool is_file(const FilePath& file) { return is_regular_file(file); }

}  // namespace

bool WinLocalRequests::check_health() {
  const ProcessEnvironment env;
  return kestal::check_health(DeskService{system_loopback_network(), env, port_});
}

std::optional<std::string> WinLocalRequests::page_ticket() {
  const ProcessEnvironment env;
  return kestal::page_ticket(DeskService{system_loopback_network(), env, port_});
}

std::optional<std::string> WinLocalRequests::claim_local() {
  const ProcessEnvironment env;
  return kestal::claim_local(DeskService{system_loopback_network(), env, port_});
}

bool WinLocalRequests::launch_start_script() {
  const auto program_folder = exe_dir();
  const auto script = start_script_path(program_folder);
  if (!is_file(script)) return false;
  const auto path_variable = ProcessEnvironment{}.get("PATH").value_or("");
  const auto host = find_script_host(program_folder, folder_from(::GetSystemDirectoryW),
                                     folder_from(::GetWindowsDirectoryW), path_variable, is_file);
  if (!host) return false;
  const std::wstring command_line =
      to_wide(quote_argument(host->utf8()) + " " + quote_argument(script.utf8()));
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const std::wstring program = host->wstring();
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  // The script host is never watched; only the health check tells whether the start worked.
  UniqueHandle process(info.hProcess), thread(info.hThread);
  return true;
}

void WinLocalService::start_quit_worker() {
  start_one_event_thread(
      worker_threads(), "quit worker", proxy_,
      [port = port_]() -> std::optional<WorkerOutcome> {
        const ProcessEnvironment env;
        const DeskService service{system_loopback_network(), env, port};
        return run_quit([&] { return quit_service(service); }, [&] { return kestal::check_health(service); },
                        real_timing());
      },
      quit_failed());
}

void WinLocalService::start_disconnect_worker(const Controller& controller) {
  start_one_event_thread(
      worker_threads(), "disconnect worker", proxy_,
      [port = port_, controller]() -> std::optional<WorkerOutcome> {
        const ProcessEnvironment env;
        return run_disconnect(disconnect(DeskService{system_loopback_network(), env, port}, controller));
      },
      disconnect_failed());
}

void WinLocalService::start_update_request_worker() {
  start_one_event_thread(
      worker_threads(), "update request worker", proxy_,
      [port = port_]() -> std::optional<WorkerOutcome> {
        const ProcessEnvironment env;
        return run_update_request(start_update(DeskService{system_loopback_network(), env, port}));
      },
      update_request_failed());
}

const WorkerThreads& WinLocalService::worker_threads() { return win::worker_threads(); }

WorkerTiming WinLocalService::worker_timing() { return real_timing(); }

std::optional<std::string> WinLocalService::output_log_path() {
  const auto path = service_log_path(ProcessEnvironment{});
  if (!path) return std::nullopt;
  return path->utf8();
}

void start_status_poller(std::uint16_t port, EventProxy proxy) {
  start_thread("status poller", [port, post = poster(std::move(proxy))] {
    const ProcessEnvironment env;
    DeskStatusSource source(DeskService{system_loopback_network(), env, port});
    run_status_poller(source, post, update_refresh_requested,
                      [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
  });
}

}  // namespace kestal::win
