/*
 * Sends the restart registration through a replaceable function pointer, which starts out as the
 * system's call and returns to it on null.
 */
#include "app/restart_registration.h"

namespace kestal::win {
namespace {

HRESULT system_registrar(PCWSTR command_line, DWORD flags) { return ::RegisterApplicationRestart(command_line, flags); }

RestartRegistrar registrar = &system_registrar;

}  // namespace

void set_restart_registrar(RestartRegistrar chosen) { registrar = chosen ? chosen : &system_registrar; }

void register_for_restart() { (void)registrar(restart_command_line, 0); }

}  // namespace kestal::win
