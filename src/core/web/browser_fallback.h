#pragma once
#include "files/file_path.h"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ground/app_ports.h"
#include "ground/environment.h"

namespace kestal {

// The address as the shell may be handed it: only http and https addresses, in the parser's
// form, so that what the shell opens is what was checked. The shell's "open" verb on any other
// scheme or on a path would run a program.
std::optional<std::string> browser_address(std::string_view address);

// Where Microsoft Edge may be installed, in the order to try: under ProgramFiles(x86),
// ProgramFiles and LOCALAPPDATA; a variable that is missing or empty gives no candidate.
std::vector<FilePath> edge_candidates(const Environment& env);

// Starting programs for browser app windows.
class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  virtual bool is_regular_file(const FilePath& file) = 0;
  // Starts the program with this one argument without waiting for it; true when it started.
  virtual bool start(const FilePath& program, std::string_view argument) = 0;
};

// Opens the address in an Edge app window ("--app={address}") from the first candidate that
// exists; with no Edge, or when that one does not start, in the default browser.
void open_as_app(std::string_view address, const Environment& env, ProgramStarter& starter, Shell& shell);

}  // namespace kestal
