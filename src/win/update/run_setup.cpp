#include "update/run_setup.h"

#include <memory>
#include <string>
#include <vector>

#include "sys/unique_handle.h"
#include "sys/system_error_text.h"
#include "update/sha256_hex.h"
#include "update/update_preparation.h"

namespace kestal::win {
namespace {

// A process attribute list naming the only handles the child may inherit.
class InheritOnly {
 public:
  explicit InheritOnly(HANDLE handle) : handle_(handle) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_ = std::make_unique<unsigned char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.get());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      error_ = ::GetLastError();
      return;
    }
    list_ = list;
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof handle_, nullptr,
                                     nullptr)) {
      error_ = ::GetLastError();
    }
  }
  ~InheritOnly() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }
  DWORD error() const { return error_; }

 private:
  HANDLE handle_;  // the list points at this member
  std::unique_ptr<unsigned char[]> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

}  // namespace

UpdateResult<HeldSetup> hold_setup(const FilePath& setup, std::string_view signed_hash) {
  // Reading is all others may do; DELETE sharing stays out, so it cannot be renamed away either.
  // CreateProcessW opens the image for reading and execution sharing read and delete, which
  // this handle's read access allows.
  UniqueFile file(::CreateFileW(setup.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return UpdateError{"Couldn't keep the download: " + system_error_text(::GetLastError())};
  // Between the download and this open anyone could have changed the file; from here on nobody
  // can, so these are the bytes that will run.
  Sha256 hash;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return UpdateError{"Couldn't keep the download: " + system_error_text(::GetLastError())};
    }
    if (got == 0) break;
    hash.add(std::string_view(buffer.data(), got));
  }
  if (!same_digest(hash.finish_hex(), signed_hash)) return UpdateError{damaged_download_message()};
  return HeldSetup{setup, std::move(file)};
}

std::uint32_t wait_for_setup(const UniqueHandle& process) {
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 1;
  if (!::GetExitCodeProcess(process.get(), &code)) return 1;
  return code;
}

UpdateResult<UniqueHandle> start_setup(const HeldSetup& held) {
  const FilePath& setup = held.path;
  // The child can only be given standard handles it inherits.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueFile null_device(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!null_device) return UpdateError{"Couldn't start the setup: " + system_error_text(::GetLastError())};

  // Only the null device: any other inheritable handle the app holds at this moment (another
  // thread may have made one) stays out of the setup.
  const InheritOnly inherit(null_device.get());
  if (inherit.error() != ERROR_SUCCESS) {
    return UpdateError{"Couldn't start the setup: " + system_error_text(inherit.error())};
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_device.get();
  startup.StartupInfo.hStdOutput = null_device.get();
  startup.StartupInfo.hStdError = null_device.get();
  startup.lpAttributeList = inherit.list();

  // The program is named on its own and quoted on the command line, so a folder with spaces in
  // its name can never start some other program that shares the folder's first word.
  const std::wstring program = setup.wstring();
  std::wstring line = L"\"" + program + L"\"";
  for (const std::wstring_view argument : setup_arguments) {
    line += L' ';
    line += argument;
  }

  DWORD error = ERROR_SUCCESS;
  for (const DWORD flags : {setup_flags_first, setup_flags_second}) {
    std::vector<wchar_t> command(line.begin(), line.end());  // CreateProcessW may write into it
    command.push_back(L'\0');
    PROCESS_INFORMATION started{};
    if (::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, flags | EXTENDED_STARTUPINFO_PRESENT,
                         nullptr, nullptr, &startup.StartupInfo, &started)) {
      UniqueHandle process(started.hProcess);
      UniqueHandle thread(started.hThread);
      return process;
    }
    error = ::GetLastError();
  }
  return UpdateError{"Couldn't start the setup: " + system_error_text(error)};
}

}  // namespace kestal::win
