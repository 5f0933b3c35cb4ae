#pragma once
#include <windows.h>

#include <optional>
#include <string>

namespace kestal::test {

// Sets one variable of this process's environment (which started children inherit) and puts
// the old value back when it goes.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::wstring name, const std::wstring& value) : name_(std::move(name)) {
    std::wstring old(32768, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name_.c_str(), old.data(), static_cast<DWORD>(old.size()));
    if (n > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
      old.resize(n);
      old_ = old;
    }
    ::SetEnvironmentVariableW(name_.c_str(), value.c_str());
  }
  ~ScopedEnvironment() { ::SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

}  // namespace kestal::test
