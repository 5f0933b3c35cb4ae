#include "tray/signin_screen_copy.h"

#include "files/file_system.h"
#include "text/command_line_argument.h"

namespace kestal {
namespace {

// ERROR_PATH_NOT_FOUND, for a system folder the system gave without saying why.
constexpr std::uint32_t error_path_not_found = 3;

constexpr const char* run_setup_again = "Run the Kestal setup again at this PC to update the sign-in screen.";

SigninCopyOutcome failure(std::string message) {
  return {SigninCopyOutcome::Kind::Failed, std::move(message)};
}

}  // namespace

FilePath powershell_path(const FilePath& system_folder) {
  return system_folder / "WindowsPowerShell" / "v1.0" / "powershell.exe";
}

std::string powershell_parameters(std::string_view script, std::string_view config, std::string_view program_folder) {
  return "-NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -File " + always_quoted_argument(script) +
         " -MachinePart -OwnerConfig " + always_quoted_argument(config) + " -SourceDir " +
         always_quoted_argument(program_folder);
}

SigninCopyOutcome update_signin_screen(const Environment& env, const FilePath& program_folder,
                                       ElevatedRunner& runner) {
  const std::string appdata = env.get("APPDATA").value_or("");
  if (appdata.empty()) return failure("Kestal's settings folder wasn't found.");
  const FilePath config = FilePath(appdata) / "Kestal" / "kestal.toml";
  // Without the program's own folder the script would be looked for in whatever folder is
  // current, and an administrator must never be asked to run a script from there.
  if (program_folder.empty()) return failure(run_setup_again);
  const FilePath script = program_folder / "install.ps1";
  if (!path_exists(script) || !path_exists(config)) return failure(run_setup_again);

  // A relative folder would be looked up from whatever folder is current.
  const SystemFolder system = runner.system_folder();
  if (system.path.empty() || !system.path.is_absolute()) {
    return failure("Couldn't ask for an administrator (error " +
                   std::to_string(system.error ? system.error : error_path_not_found) + ").");
  }
  const ElevatedRun run = runner.run_elevated(
      powershell_path(system.path), powershell_parameters(script.utf8(), config.utf8(), program_folder.utf8()),
      system.path);
  switch (run.kind) {
    case ElevatedRun::Kind::refused:
      if (run.error == error_cancelled) return {SigninCopyOutcome::Kind::Cancelled, ""};
      return failure("Couldn't ask for an administrator (error " + std::to_string(run.error) + ").");
    case ElevatedRun::Kind::no_process:
      return failure("Windows didn't say how it went.");
    case ElevatedRun::Kind::ended:
      break;
  }
  const std::uint32_t code = run.exit_code.value_or(1);
  if (code == 0) return {SigninCopyOutcome::Kind::Updated, ""};
  return failure("It stopped with code " + std::to_string(code) + ". " + run_setup_again);
}

}  // namespace kestal
