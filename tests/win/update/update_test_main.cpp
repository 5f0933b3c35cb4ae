// The updater's Wine test program. It doubles as a helper process:
//   --run-setup-in-job LIMIT SETUP   runs the setup from inside a job with those limit flags
//   --try-to-write FILE / --try-to-move FILE   exit with 0 if the file could be opened for
//                                    writing / renamed, else with the system's error number
//   --trust-test-ca DER              adds the CA run-tests.sh made to the prefix's root store
//   --distrust-test-ca DER           takes it out again
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>
#include <wincrypt.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "sys/unique_handle.h"
#include "files/file_system.h"
#include "kept_setup_start.h"

namespace {

int run_setup_in_job(DWORD limit_flags, const wchar_t* setup) {
  kestal::win::UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = limit_flags;
  if (!job || !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !::AssignProcessToJobObject(job.get(), ::GetCurrentProcess())) {
    return 3;
  }
  return kestal::test::run_setup(kestal::FilePath(setup)) ? 1 : 0;
}

// What another program of the user gets when it tries to change a file: 0 when it could, else
// the system's error number.
int try_to_write(const wchar_t* file) {
  kestal::win::UniqueFile opened(::CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return opened ? 0 : static_cast<int>(::GetLastError());
}

int try_to_move(const wchar_t* file) {
  const std::wstring away = std::wstring(file) + L".moved";
  if (!::MoveFileExW(file, away.c_str(), 0)) return static_cast<int>(::GetLastError());
  ::MoveFileExW(away.c_str(), file, 0);
  return 0;
}

// Trusts or stops trusting a test CA machine-wide in the prefix. Run as a process of its own:
// WinHTTP in a process that is already running may not see a root added meanwhile.
int set_ca_trust(const wchar_t* der_path, bool trusted) {
  std::ifstream in(std::filesystem::path(der_path), std::ios::binary);
  const std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (der.empty()) return 3;
  HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  if (!store) return 4;
  bool done = false;
  if (trusted) {
    done = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  } else if (PCCERT_CONTEXT wanted =
                 ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()))) {
    PCCERT_CONTEXT found =
        ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
    done = found && ::CertDeleteCertificateFromStore(found);  // frees `found` either way
    ::CertFreeCertificateContext(wanted);
  }
  ::CertCloseStore(store, 0);
  return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int wargc = 0;
  LPWSTR* wargv = ::CommandLineToArgvW(::GetCommandLineW(), &wargc);
  if (wargv && wargc == 4 && std::wcscmp(wargv[1], L"--run-setup-in-job") == 0) {
    return run_setup_in_job(static_cast<DWORD>(std::wcstoul(wargv[2], nullptr, 10)), wargv[3]);
  }
  if (wargv && wargc == 3 && std::wcscmp(wargv[1], L"--try-to-write") == 0) return try_to_write(wargv[2]);
  if (wargv && wargc == 3 && std::wcscmp(wargv[1], L"--try-to-move") == 0) return try_to_move(wargv[2]);
  if (wargv && wargc == 3 && std::wcscmp(wargv[1], L"--trust-test-ca") == 0) return set_ca_trust(wargv[2], true);
  if (wargv && wargc == 3 && std::wcscmp(wargv[1], L"--distrust-test-ca") == 0) return set_ca_trust(wargv[2], false);
  ::LocalFree(wargv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
