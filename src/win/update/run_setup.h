#pragma once
#include <windows.h>

#include <array>
#include "files/file_path.h"
#include <optional>
#include <string_view>

#include "update/update_error.h"

namespace kestal::win {

// What the setup is told: install without a window or a question, and as an update.
inline constexpr std::array<std::wstring_view, 4> setup_arguments = {L"/VERYSILENT", L"/SUPPRESSMSGBOXES",
                                                                     L"/NORESTART", L"/UPDATE=1"};

// The setup outlives the app, which it closes and replaces: first out of any job the app runs
// in, and, where the job forbids that, inside it.
inline constexpr DWORD setup_flags_first = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_BREAKAWAY_FROM_JOB;
inline constexpr DWORD setup_flags_second = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;

// Starts the verified setup with the null device as its standard handles and returns at once;
// nothing waits for it or watches it. None on success, else a message for the user.
std::optional<UpdateError> run_setup(const FilePath& setup);

}  // namespace kestal::win
