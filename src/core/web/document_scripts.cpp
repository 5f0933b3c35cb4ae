#include "web/document_scripts.h"

namespace kestal {

std::string main_frame_only(std::string_view script) {
  std::string wrapped = "(function(){\nif (window !== window.top) return;\n";
  wrapped += script;
  // A line comment at the end of the script must not swallow the closing brace.
  wrapped += "\n})();\n";
  return wrapped;
}

}  // namespace kestal
