#include "test_site.h"

#include <windows.h>

#include <fstream>
#include <sstream>

#include "sys/process_environment.h"
#include "files/file_system.h"

namespace kestal::test {
namespace {

std::optional<TestSite> read_site() {
  const win::ProcessEnvironment env;
  const auto url = env.get("KESTAL_TEST_SITE");
  if (!url || url->empty()) return std::nullopt;
  TestSite site;
  site.url = *url;
  site.untrusted_url = env.get("KESTAL_TEST_UNTRUSTED_SITE").value_or("");
  site.plain_port = static_cast<std::uint16_t>(std::stoi(env.get("KESTAL_TEST_PLAIN_PORT").value_or("0")));
  site.closed_port = static_cast<std::uint16_t>(std::stoi(env.get("KESTAL_TEST_CLOSED_PORT").value_or("0")));
  site.update_key = env.get("KESTAL_TEST_UPDATE_KEY").value_or("");
  site.request_log = FilePath(env.get("KESTAL_TEST_REQUEST_LOG").value_or(""));
  site.setup_stand_in = FilePath(env.get("KESTAL_TEST_SETUP_STAND_IN").value_or(""));
  site.setup_bytes = std::stoull(env.get("KESTAL_TEST_SETUP_BYTES").value_or("0"));
  return site;
}

}  // namespace

const std::optional<TestSite>& test_site() {
  static const std::optional<TestSite> site = read_site();
  return site;
}

std::vector<std::string> TestSite::requests() const {
  std::vector<std::string> lines;
  std::ifstream in(std::filesystem::path(request_log.wstring()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string site_pattern(std::size_t size) {
  static constexpr std::string_view pattern = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-\n";
  std::string body;
  body.reserve(size);
  while (body.size() < size) body.append(pattern.substr(0, std::min(pattern.size(), size - body.size())));
  return body;
}

PostedEvents::PostedEvents()
    : wake_(::CreateEventW(nullptr, FALSE, FALSE, nullptr), ::CloseHandle),
      queue_(std::make_shared<EventQueue>([wake = wake_] { ::SetEvent(wake.get()); })) {}

PostedEvents::~PostedEvents() { queue_->close(); }

std::vector<ApplicationEvent> PostedEvents::take_all() {
  std::vector<ApplicationEvent> events;
  while (auto input = queue_->take()) {
    if (auto* event = std::get_if<ApplicationEvent>(&*input)) events.push_back(std::move(*event));
  }
  return events;
}

std::optional<ApplicationEvent> PostedEvents::wait_for_one(int seconds) {
  const DWORD deadline = ::GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  for (;;) {
    if (auto input = queue_->take()) {
      if (auto* event = std::get_if<ApplicationEvent>(&*input)) return std::move(*event);
      continue;
    }
    const DWORD now = ::GetTickCount();
    if (static_cast<int>(deadline - now) <= 0) return std::nullopt;
    ::WaitForSingleObject(wake_.get(), deadline - now);
  }
}

}  // namespace kestal::test
