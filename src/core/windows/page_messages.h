#pragma once
#include <string>
#include <string_view>
#include <variant>

namespace kestal {

// What a page asked of its window with window.ipc.postMessage.
namespace page_message {
struct Retry {};                 // "retry": start the local service again
struct Open {                    // "open:{address}": route the address
  std::string address;
};
struct Keys {                    // "keys:on" / "keys:off": capture Win, Alt+Tab and the like
  bool on = false;
};
struct Ignored {};
}  // namespace page_message

using MainPageMessage = std::variant<page_message::Retry, page_message::Open, page_message::Ignored>;
using PcPageMessage = std::variant<page_message::Keys, page_message::Open, page_message::Ignored>;

MainPageMessage read_main_page_message(std::string_view text);
PcPageMessage read_pc_page_message(std::string_view text);

// The script that hands the web app its new local value, or an empty script when the value is
// not exactly 64 hexadecimal characters: nothing else is ever put inside the page's script.
std::string local_value_script(std::string_view value);

}  // namespace kestal
