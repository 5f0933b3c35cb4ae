// Feeds arbitrary bytes to the reply parser, and any body it finds to the JSON member reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "local/desk_api.h"
#include "local/http_exchange.h"
#include "local/reply_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto reply = kestal::parse_reply(input)) {
    (void)kestal::error_message(reply->status, reply->body);
  }
  if (const auto members = kestal::read_reply_members(input)) {
    (void)members->string("message");
    (void)members->boolean("controlling");
  }
  return 0;
}
