#pragma once
#include "web/browser_fallback.h"

namespace kestal::win {

// Starts Edge for app windows: a file check and a process start that is never waited for.
class WinProgramStarter final : public ProgramStarter {
 public:
  bool is_regular_file(const FilePath& file) override;
  bool start(const FilePath& program, std::string_view argument) override;
};

}  // namespace kestal::win
