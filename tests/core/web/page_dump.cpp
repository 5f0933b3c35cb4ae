// Prints the local pages and the page scripts exactly as the program builds them, for the
// page-script tests that run them in Chromium.
//   kestal_page_dump starting | failure [log path] | window-open | ipc-channel
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "web/local_pages.h"
#include "web/page_scripts.h"

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  std::string text;
  if (what == "starting") {
    text = kestal::starting_page();
  } else if (what == "failure") {
    text = kestal::failure_page(argc > 2 ? std::optional<std::string>(argv[2]) : std::nullopt, KESTAL_SITE);
  } else if (what == "window-open") {
    text = kestal::window_open_script();
  } else if (what == "ipc-channel") {
    text = kestal::ipc_channel_script();
  } else {
    std::fputs("usage: kestal_page_dump starting | failure [log path] | window-open | ipc-channel\n", stderr);
    return 2;
  }
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
