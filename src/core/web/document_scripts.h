#pragma once
#include <string>
#include <string_view>

namespace kestal {

// The platform runs document-creation scripts in child frames too; this wraps a script so
// that it runs only in the main frame, in a scope of its own.
std::string main_frame_only(std::string_view script);

}  // namespace kestal
