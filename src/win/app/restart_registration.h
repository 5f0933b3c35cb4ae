#pragma once
#include <windows.h>

namespace kestal::win {

// What Windows is asked to start the program with after it ended the program (a setup that
// closed it through the Restart Manager, an update's restart) or after a crash or hang: the
// icon alone, as a start at sign-in brings it.
inline constexpr wchar_t restart_command_line[] = L"--background";

// Registers the running program for such a restart, for crashes, hangs, setups and update
// restarts alike. A refusal leaves the program as it was, so it is not reported.
void register_for_restart();

// RegisterApplicationRestart's shape; a test build may record the calls instead (null puts the
// system's back).
using RestartRegistrar = HRESULT (*)(PCWSTR command_line, DWORD flags);
void set_restart_registrar(RestartRegistrar registrar);

}  // namespace kestal::win
