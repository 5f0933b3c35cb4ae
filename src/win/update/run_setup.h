#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include "files/file_path.h"
#include <optional>
#include <string_view>

#include "sys/unique_handle.h"
#include "update/update_error.h"

namespace kestal::win {

// What the setup is told: install without a window or a question, and as an update.
inline constexpr std::array<std::wstring_view, 4> setup_arguments = {L"/VERYSILENT", L"/SUPPRESSMSGBOXES",
                                                                     L"/NORESTART", L"/UPDATE=1"};

// The setup outlives the app, which it closes and replaces: first out of any job the app runs
// in, and, where the job forbids that, inside it.
inline constexpr DWORD setup_flags_first = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_BREAKAWAY_FROM_JOB;
inline constexpr DWORD setup_flags_second = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;

// The kept setup, open so that others may only read it: nobody can write, replace, move or
// delete it while this lives, and its bytes have been hashed again through this handle.
struct HeldSetup {
  FilePath path;
  UniqueFile file;
};

// Opens the kept setup sharing read only and checks that its bytes still hash to what the
// signed sums list; anything else there is refused as a damaged download.
UpdateResult<HeldSetup> hold_setup(const FilePath& setup, std::string_view signed_hash);

// Starts the held setup with the null device as its standard handles; the caller keeps the
// hold until this has returned, and the setup's process handle after it.
UpdateResult<UniqueHandle> start_setup(const HeldSetup& setup);

// Waits for the setup without a time limit (it usually closes the app first) and gives its
// exit code, 1 when the code cannot be read.
std::uint32_t wait_for_setup(const UniqueHandle& process);

}  // namespace kestal::win
