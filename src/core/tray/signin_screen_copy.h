#pragma once
#include <cstdint>
#include "files/file_path.h"
#include <optional>
#include <string>
#include <string_view>

#include "ground/application_event.h"
#include "ground/environment.h"

namespace kestal {

// The system's error number for a user who said No to the administrator prompt (ERROR_CANCELLED).
inline constexpr std::uint32_t error_cancelled = 1223;

// How asking Windows to run a program with administrator rights went.
struct ElevatedRun {
  enum class Kind {
    ended,       // it ran and ended; exit_code is none when it could not be read
    refused,     // the shell call failed; error is the system's last error
    no_process,  // the shell call succeeded but gave no process to wait for
  };
  Kind kind = Kind::ended;
  std::uint32_t error = 0;
  std::optional<std::uint32_t> exit_code;
};

// Where the system's own programs are (System32), as the system says: never taken from the
// environment, which any program of the user can set. `path` is empty when the system could
// not say, with its error number in `error`.
struct SystemFolder {
  FilePath path;
  std::uint32_t error = 0;
};

// Runs a program elevated ("runas"), hidden, in the given working folder and with no owner
// window, and waits for it to end without a time limit. Called on a worker thread.
class ElevatedRunner {
 public:
  virtual ~ElevatedRunner() = default;
  virtual SystemFolder system_folder() = 0;
  virtual ElevatedRun run_elevated(const FilePath& program, std::string_view parameters,
                                   const FilePath& working_folder) = 0;
};

// Windows PowerShell in the system folder.
FilePath powershell_path(const FilePath& system_folder);

// PowerShell's parameters for the installer script's machine part. Every path is quoted so
// that it reaches the script whole, a folder at a drive's root ("E:\") included.
std::string powershell_parameters(std::string_view script, std::string_view config, std::string_view program_folder);

// Brings the sign-in screen's copy up to date by running install.ps1 from the program folder
// elevated, with the user's kestal.toml from %APPDATA%\Kestal, through the PowerShell of the
// system folder, which is also its working folder. Blocks until the script ends.
SigninCopyOutcome update_signin_screen(const Environment& env, const FilePath& program_folder,
                                       ElevatedRunner& runner);

}  // namespace kestal
