#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/download_limits.h"
#include "update/update_error.h"
#include "update/winhttp_api.h"

namespace kestal::win {

// Largest bodies accepted, in bytes; a body of exactly the cap is accepted.
inline constexpr std::uint64_t text_file_cap = 65'536;
inline constexpr std::uint64_t setup_cap = 1'073'741'824;

// Every read asks for this much, into one zero-filled buffer allocated per request.
inline constexpr DWORD read_buffer_size = 65'536;

// Handed to WinHTTP for every request, in milliseconds. The receive time-out bounds each
// read, not the whole body.
struct HttpsTimeouts {
  int resolve = 15'000;
  int connect = 15'000;
  int send = 30'000;
  int receive = 60'000;
};

struct HttpsClient {
  std::string user_agent;
  HttpsTimeouts timeouts;
  const WinHttpApi* api = &system_winhttp();
  // How long the small files and the setup may take; tests make them short.
  DownloadLimits text_limits = text_file_limits;
  DownloadLimits setup_limits = setup_download_limits;
};

// "kestal-app/{version}"
std::string user_agent_for(std::string_view app_version);

// Takes each chunk of the body in order; a message ends the GET with that message.
using BodySink = std::function<std::optional<UpdateError>(std::string_view chunk)>;
// Hears the status and the body's announced length (none without one) before the first chunk.
using HeadSink = std::function<void(std::uint16_t status, std::optional<std::uint64_t> length)>;

// One blocking GET of an https address: the status, whatever it is, with the body streamed to
// the sink, or a message for the user. A GET that reaches one of its limits is ended by closing
// its request handle, with "The download stopped ({e}). Try again." naming the limit. Plain requests: no extra headers, no cookies, no
// authentication; redirects and certificate checks are WinHTTP's defaults.
UpdateResult<std::uint16_t> https_get(const HttpsClient& client, const std::string& url, std::uint64_t cap,
                                      const DownloadLimits& limits, const BodySink& sink, const HeadSink& head = {});

}  // namespace kestal::win
