#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestal {

// The pages the main window shows without the local service: complete HTML documents handed
// to the web view as text, in the web app's colours for the dark and the light theme.

// The page template with {title} and {body} inserted as they are: callers pass constants or
// escaped text.
std::string page_html(std::string_view title, std::string_view body);

// Shown while the local service is not yet known to answer.
std::string starting_page();

// Shown when the local service did not start: where its output log is (when known), where to
// get the setup again (`site`, the product site's address), and a Try again button that sends
// "retry".
std::string failure_page(const std::optional<std::string>& log_path, std::string_view site);

// Text made safe to show inside an element or a quoted attribute.
std::string escape_html(std::string_view text);

}  // namespace kestal
