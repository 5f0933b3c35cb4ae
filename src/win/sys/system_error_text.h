#pragma once
#include <windows.h>

#include <string>

namespace kestal::win {

// The system's description of an error code with its number: "Access is denied (error 5)".
std::string system_error_text(DWORD code);

}  // namespace kestal::win
