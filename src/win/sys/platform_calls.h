// The calls to Windows whose effect Wine does not show: a foreground grant, a shell verb, the raw
// input registration, the crash filter, write-through moves and flushes. Each is made as it is;
// when a test build has given a sink, its arguments are written down first, so that a test can
// see what Windows was asked.
#pragma once
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace kestal::win::platform {

// Takes one line per call; called from any thread, so it must be safe to call from several at once.
using CallSink = void (*)(const std::string& line);
// Null writes nothing down (the shipped program never sets one).
void set_call_sink(CallSink sink);
// Whether a sink takes the lines: the lines are only made then.
bool calls_recorded();
// Hands one line to the sink, if there is one.
void note_call(const std::string& line);

// "AllowSetForegroundWindow {process}"
BOOL AllowSetForegroundWindow(DWORD process);
// "ShellExecuteExW verb={verb} file={file} parameters={parameters} show={n}"
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
// "RegisterRawInputDevices page={n} usage={n} flags=0x{hex} target={window class or -}", per device
BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size);
// "SetUnhandledExceptionFilter set" or "SetUnhandledExceptionFilter cleared"
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// "MoveFileExW {from} -> {to} flags=0x{hex}"
BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags);
// "FlushFileBuffers {the file's path}"
BOOL FlushFileBuffers(HANDLE file);

}  // namespace kestal::win::platform
