#include "support/child_process.h"

#include <vector>

namespace kestal::test {
namespace {

std::wstring environment_block(const std::map<std::wstring, std::optional<std::wstring>>& changes) {
  std::map<std::wstring, std::wstring> vars;
  if (LPWCH block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
      std::wstring entry(p);
      const auto eq = entry.find(L'=', 1);  // entries like "=C:=C:\" start with '='
      if (eq == std::wstring::npos) continue;
      vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : changes) {
    // Windows compares variable names without regard to case.
    for (auto it = vars.begin(); it != vars.end();) {
      it = _wcsicmp(it->first.c_str(), name.c_str()) == 0 ? vars.erase(it) : std::next(it);
    }
    if (value) vars[name] = *value;
  }
  std::wstring out;
  for (const auto& [name, value] : vars) {
    out += name + L"=" + value;
    out.push_back(L'\0');
  }
  out.push_back(L'\0');
  return out;
}

}  // namespace

std::wstring own_path() {
  std::wstring buffer(32768, L'\0');
  buffer.resize(::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
  return buffer;
}

std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

namespace {
std::map<std::wstring, ChildMode>& child_modes() {
  static std::map<std::wstring, ChildMode> modes;
  return modes;
}
}  // namespace

bool register_child_mode(const wchar_t* flag, ChildMode mode) { return child_modes().emplace(flag, mode).second; }

ChildMode child_mode(const wchar_t* flag) {
  const auto it = child_modes().find(flag);
  return it == child_modes().end() ? nullptr : it->second;
}

ChildProcess::ChildProcess(const std::wstring& command_line, const Options& options) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  win::UniqueHandle stdout_write, stdin_read;
  if (options.capture_stdout || options.pipe_stdin) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  }
  if (options.capture_stdout) {
    HANDLE read = nullptr, write = nullptr;
    ::CreatePipe(&read, &write, &inherit, 0);
    stdout_read_.reset(read);
    stdout_write.reset(write);
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    startup.hStdOutput = write;
  }
  if (options.pipe_stdin) {
    HANDLE read = nullptr, write = nullptr;
    ::CreatePipe(&read, &write, &inherit, 0);
    stdin_read.reset(read);
    stdin_write_.reset(write);
    ::SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    startup.hStdInput = read;
  }
  std::wstring env = environment_block(options.environment);
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  line.push_back(L'\0');
  PROCESS_INFORMATION info{};
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, env.data(), nullptr,
                       &startup, &info)) {
    process_.reset(info.hProcess);
    ::CloseHandle(info.hThread);
  } else {
    start_error_ = ::GetLastError();
  }
}

ChildProcess::~ChildProcess() { kill(); }

std::optional<DWORD> ChildProcess::wait_for_exit(std::chrono::milliseconds wait) {
  if (!process_) return std::nullopt;
  if (::WaitForSingleObject(process_.get(), static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(process_.get(), &code);
  return code;
}

std::string ChildProcess::read_stdout() {
  std::string out;
  if (!stdout_read_) return out;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(stdout_read_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  return out;
}

std::string ChildProcess::read_stdout_line() {
  std::string line;
  if (!stdout_read_) return line;
  char c = 0;
  DWORD got = 0;
  while (::ReadFile(stdout_read_.get(), &c, 1, &got, nullptr) && got == 1 && c != '\n') line.push_back(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void ChildProcess::kill() {
  if (!process_) return;
  if (::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), 5000);
  }
}

}  // namespace kestal::test
