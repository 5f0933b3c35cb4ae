// Feeds arbitrary bytes to the configuration line reader, as table, key and text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "local/service_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)kestal::config_value(input, "server", "bind");
  (void)kestal::config_value(input, "auth", "db_path");
  (void)kestal::config_value(input, "", "");
  // The first two lines choose table and key, so that matches deep in the text are reached too.
  const auto first = input.find('\n');
  if (first != std::string_view::npos) {
    const auto rest = input.substr(first + 1);
    const auto second = rest.find('\n');
    if (second != std::string_view::npos) (void)kestal::config_value(rest.substr(second + 1), input.substr(0, first), rest.substr(0, second));
  }
  return 0;
}
