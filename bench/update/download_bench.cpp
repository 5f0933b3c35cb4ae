// Streams one body to disk through the setup download path and reports, as name=value lines:
// the process's peak working set at start, after a 1 MiB warm-up download (which loads WinHTTP
// and TLS) and after the big one, the time taken, the digest, and the time the same SHA-256 code
// takes to hash the written file again in 64 KiB pieces.
//   kestal_bench_download.exe SITE BYTES FILE   (SITE serves /t/size/BYTES)
#include <windows.h>

#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sys/unique_handle.h"
#include "files/file_system.h"
#include "sys/wide_text.h"
#include "update/sha256_hex.h"
#include "update/winhttp_downloads.h"

namespace {

std::uint64_t peak_working_set() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kestal_bench_download SITE BYTES FILE\n");
    return 2;
  }
  const std::string site_url = kestal::win::to_utf8(argv[1]);
  const std::string url = site_url + "/t/size/" + kestal::win::to_utf8(argv[2]);
  const kestal::FilePath file(argv[3]);

  const std::uint64_t at_start = peak_working_set();
  kestal::win::WinHttpDownloads site("bench");
  if (std::holds_alternative<kestal::UpdateError>(site.download_setup(site_url + "/t/size/1048576", file))) {
    std::fprintf(stderr, "the warm-up download failed\n");
    return 1;
  }
  const std::uint64_t before = peak_working_set();
  auto start = std::chrono::steady_clock::now();
  const auto digest = site.download_setup(url, file);
  const double download_seconds = seconds_since(start);
  const std::uint64_t after = peak_working_set();
  if (auto* error = std::get_if<kestal::UpdateError>(&digest)) {
    std::fprintf(stderr, "download failed: %s\n", error->message.c_str());
    return 1;
  }

  // The download path's hashing alone: the same code over the file, 64 KiB at a time.
  kestal::win::UniqueFile in(::CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in) return 1;
  std::vector<char> buffer(65'536);
  kestal::Sha256 hash;
  std::uint64_t bytes = 0;
  start = std::chrono::steady_clock::now();
  DWORD got = 0;
  while (::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    hash.add(std::string_view(buffer.data(), got));
    bytes += got;
  }
  const std::string rehashed = hash.finish_hex();
  const double hash_seconds = seconds_since(start);

  std::printf("bytes=%llu\n", static_cast<unsigned long long>(bytes));
  std::printf("peak_start=%llu\n", static_cast<unsigned long long>(at_start));
  std::printf("peak_before=%llu\npeak_after=%llu\n", static_cast<unsigned long long>(before),
              static_cast<unsigned long long>(after));
  std::printf("download_seconds=%.3f\n", download_seconds);
  std::printf("digest=%s\nrehashed=%s\n", std::get<std::string>(digest).c_str(), rehashed.c_str());
  std::printf("hash_seconds=%.3f\n", hash_seconds);
  return 0;
}
