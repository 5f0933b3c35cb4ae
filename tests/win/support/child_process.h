#pragma once
#include <windows.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "sys/unique_handle.h"

namespace kestal::test {

// A program started by a test, killed when the test is done with it.
class ChildProcess {
 public:
  struct Options {
    // Variables set (or, with an empty optional, removed) in the child's environment.
    std::map<std::wstring, std::optional<std::wstring>> environment;
    bool capture_stdout = false;
    // Keeps the child's standard input open until close_stdin(), so it can wait on it.
    bool pipe_stdin = false;
  };

  ChildProcess(const std::wstring& command_line, const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  // The system's error number when the child could not be started.
  DWORD start_error() const { return start_error_; }
  DWORD process_id() const { return ::GetProcessId(process_.get()); }
  HANDLE process() const { return process_.get(); }
  // The exit code, or none when the child is still running after `wait`.
  std::optional<DWORD> wait_for_exit(std::chrono::milliseconds wait);
  // Everything the child wrote to standard output, read to its end.
  std::string read_stdout();
  // One line of standard output, without its line end; empty at the end of output.
  std::string read_stdout_line();
  void close_stdin() { stdin_write_.reset(); }
  void kill();

 private:
  win::UniqueHandle process_;
  win::UniqueHandle stdout_read_;
  win::UniqueHandle stdin_write_;
  DWORD start_error_ = 0;
};

// The running test program's own path.
std::wstring own_path();

// Quotes one argument for a Windows command line.
std::wstring quoted(const std::wstring& argument);

// A way a test program runs as a helper process of its own tests, chosen by its first argument.
// Registered by the test file that starts it; the result is the process's exit code.
using ChildMode = int (*)();
bool register_child_mode(const wchar_t* flag, ChildMode mode);
// The mode registered for the flag, if any.
ChildMode child_mode(const wchar_t* flag);

}  // namespace kestal::test
