#include "update/https_get.h"

#include <ada.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "sys/wide_text.h"
#include "update/request_watchdog.h"

namespace kestal::win {
namespace {

// "{what} failed (error {n})", with the thread's last error read right after the failing call.
std::string failed(std::string_view what, DWORD error) {
  return std::string(what) + " failed (error " + std::to_string(error) + ")";
}

// The parser only says that an address is wrong; the one fault worth naming is found here.
std::string url_fault(const std::string& url) {
  static const auto base = ada::parse<ada::url_aggregator>("https://base.invalid/");
  if (base && ada::parse<ada::url_aggregator>(url, &*base)) return "relative URL without a base";
  return "invalid URL";
}

struct Target {
  std::wstring host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
  std::wstring object;
};

UpdateResult<Target> parse_target(const std::string& url) {
  const auto parsed = ada::parse<ada::url_aggregator>(url, nullptr);
  if (!parsed) return UpdateError{"bad address " + url + ": " + url_fault(url)};
  if (parsed->type != ada::scheme::type::HTTPS) return UpdateError{"updates come over https only (" + url + ")"};
  if (!parsed->has_hostname() || parsed->get_hostname().empty()) return UpdateError{"no host in " + url};

  Target target;
  target.host = to_wide(parsed->get_hostname());
  // The parser leaves the port out when it is the scheme's default, and rejects ports above 65535.
  if (const std::string_view port = parsed->get_port(); !port.empty()) {
    unsigned value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    target.port = static_cast<INTERNET_PORT>(value);
  }
  std::string object(parsed->get_pathname());
  if (parsed->has_search()) {
    // get_search() is empty for a bare "?", which still belongs to the address.
    const std::string_view search = parsed->get_search();
    object += search.empty() ? std::string_view("?") : search;
  }
  target.object = to_wide(object);
  return target;
}

// The length the response announced, when it announced one.
std::optional<std::uint64_t> announced_length(const WinHttpApi& api, HINTERNET request) {
  wchar_t text[32] = {};
  DWORD size = sizeof text;
  if (!api.query_headers(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                         WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  const std::string digits = to_utf8(std::wstring_view(text, size / sizeof(wchar_t)));
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string user_agent_for(std::string_view app_version) { return "kestal-app/" + std::string(app_version); }

UpdateResult<std::uint16_t> https_get(const HttpsClient& client, const std::string& url, std::uint64_t cap,
                                      const DownloadLimits& limits, const BodySink& sink, const HeadSink& head) {
  auto parsed = parse_target(url);
  if (auto* error = std::get_if<UpdateError>(&parsed)) return *error;
  const Target& target = std::get<Target>(parsed);
  const WinHttpApi& api = *client.api;

  // Declared root first so that the owners close request, then connection, then root.
  const std::wstring agent = to_wide(client.user_agent);
  InternetHandle root(api, api.open(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0));
  if (!root) {
    // Windows before 8.1 knows no automatic proxy; the older default still reaches the site.
    root = InternetHandle(api, api.open(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!root) return UpdateError{failed("WinHttpOpen", ::GetLastError())};

  const HttpsTimeouts& t = client.timeouts;
  api.set_timeouts(root.get(), t.resolve, t.connect, t.send, t.receive);  // defaults are no worse

  InternetHandle connection(api, api.connect(root.get(), target.host.c_str(), target.port, 0));
  if (!connection) return UpdateError{failed("WinHttpConnect", ::GetLastError())};

  const HINTERNET opened = api.open_request(connection.get(), L"GET", target.object.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (!opened) return UpdateError{failed("WinHttpOpenRequest", ::GetLastError())};
  // From here on the limits hold: whatever fails once one is reached failed because of it.
  RequestWatchdog request(api, opened, limits);
  auto stopped_or = [&request](UpdateError error) {
    if (auto why = request.limit_reached()) return UpdateError{download_stopped_message(*why)};
    return error;
  };

  if (!api.send_request(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    return stopped_or({"Couldn't reach the download site (" + failed("the request", ::GetLastError()) + ")."});
  }
  if (!api.receive_response(request.get(), nullptr)) {
    return stopped_or({"The download site didn't answer (" + failed("the response", ::GetLastError()) + ")."});
  }
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!api.query_headers(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                         WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
    return stopped_or({failed("reading the status", ::GetLastError())});
  }
  const auto announced = announced_length(api, request.get());
  // A body announced beyond the cap is refused before any of it is read.
  if (announced && *announced > cap) return UpdateError{url + " is larger than any Kestal download: refusing it."};
  if (head) head(static_cast<std::uint16_t>(status), announced);

  std::vector<char> buffer(read_buffer_size);
  std::uint64_t total = 0;
  for (;;) {
    // Each read asks only for what has come: Wine's WinHttpReadData waits until it can fill the
    // whole buffer (Windows' returns what it has), and a read that waits for a trickle to fill
    // 64 KiB would outlast every limit. On Windows this is the documented order of calls.
    DWORD available = 0;
    if (!api.query_data_available(request.get(), &available)) {
      return stopped_or({download_stopped_message(failed("reading", ::GetLastError()))});
    }
    if (auto why = request.limit_reached()) return UpdateError{download_stopped_message(*why)};
    DWORD got = 0;
    if (available > 0 &&
        !api.read_data(request.get(), buffer.data(), std::min<DWORD>(available, read_buffer_size), &got)) {
      return stopped_or({download_stopped_message(failed("reading", ::GetLastError()))});
    }
    if (got == 0) break;
    request.received(got);
    if (auto why = request.limit_reached()) return UpdateError{download_stopped_message(*why)};
    total += got;
    if (total > cap) return UpdateError{url + " is larger than any Kestal download: refusing it."};
    if (auto refused = sink(std::string_view(buffer.data(), got))) return *refused;
  }
  // A connection that drops mid-body can end the reads as if the body were complete; a body
  // shorter than announced is that lost connection, not a whole file.
  if (announced && total < *announced) {
    return stopped_or({download_stopped_message(failed("reading", ERROR_WINHTTP_CONNECTION_ERROR))});
  }
  if (auto why = request.limit_reached()) return UpdateError{download_stopped_message(*why)};
  return static_cast<std::uint16_t>(status);
}

}  // namespace kestal::win
