// The built program file carries icon group 1, the manifest and the version resource, and
// imports only what a start with the tray alone needs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sys/unique_handle.h"
#include "sys/wide_text.h"

namespace kestal {
namespace {

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

class ProgramFile : public ::testing::Test {
 protected:
  void SetUp() override {
    module_.reset(::LoadLibraryExW(KESTAL_APP_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module_) << "cannot open the program file, error " << ::GetLastError();
  }
  std::string resource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = ::FindResourceW(module_.get(), name, type);
    if (!found) return {};
    HGLOBAL loaded = ::LoadResource(module_.get(), found);
    const auto* bytes = static_cast<const char*>(::LockResource(loaded));
    return std::string(bytes, ::SizeofResource(module_.get(), found));
  }
  win::UniqueModule module_;
};

TEST_F(ProgramFile, IconGroupOneHoldsEightSizesOf32Bits) {
  const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
  ASSERT_GE(group.size(), sizeof(GroupIconHeader));
  const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
  ASSERT_EQ(header->count, 8);
  ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + 8 * sizeof(GroupIconEntry));
  const auto* entries = reinterpret_cast<const GroupIconEntry*>(group.data() + sizeof(GroupIconHeader));
  std::set<int> sizes;
  for (int k = 0; k < 8; ++k) {
    const int size = entries[k].width == 0 ? 256 : entries[k].width;
    EXPECT_EQ(entries[k].height, entries[k].width);
    EXPECT_EQ(entries[k].bit_count, 32);
    sizes.insert(size);
    const std::string image = resource(RT_ICON, MAKEINTRESOURCEW(entries[k].id));
    EXPECT_EQ(image.size(), entries[k].bytes) << "image " << size;
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 48, 64, 128, 256}));
  // The icon loads at the small size as the tray will ask for it.
  win::UniqueIcon small(static_cast<HICON>(::LoadImageW(module_.get(), MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0)));
  EXPECT_TRUE(small);
}

TEST_F(ProgramFile, ManifestAsksForCommonControlsSixAndPerMonitorDpi) {
  const std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  for (const char* part : {R"(name="Kestal.App")", R"(version="1.0.0.0")", R"(type="win32")",
                           R"(processorArchitecture="*")", R"(name="Microsoft.Windows.Common-Controls")",
                           R"(version="6.0.0.0")", R"(publicKeyToken="6595b64144ccf1df")",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", ">true/pm<", ">PerMonitorV2<"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

std::wstring version_string(const std::vector<char>& info, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  if (!::VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return L"(missing)";
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST_F(ProgramFile, VersionResourceNamesTheProgram) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(KESTAL_APP_EXE, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(KESTAL_APP_EXE, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(KESTAL_APP_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, patch));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(minor, major));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, patch));
  const std::wstring version = win::to_wide(KESTAL_APP_VERSION);
  const struct {
    const wchar_t* name;
    std::wstring value;
  } strings[] = {
      {L"CompanyName", L"Kestal"},         {L"FileDescription", L"Kestal"},
      {L"ProductName", L"Kestal"},         {L"InternalName", L"kestal-app"},
      {L"OriginalFilename", L"kestal-app.exe"}, {L"FileVersion", version},
      {L"ProductVersion", version},
  };
  for (const auto& s : strings) EXPECT_EQ(version_string(info, s.name), s.value) << win::to_utf8(s.name);
}

// The names of the libraries in the program file's import table, in lower case.
std::set<std::string> imported_libraries(const wchar_t* program) {
  std::ifstream file(program, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto at = [&](std::size_t offset, std::size_t size) {
    return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
  };
  std::set<std::string> names;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0, sizeof(IMAGE_DOS_HEADER)));
  if (!dos) return names;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(at(dos->e_lfanew, sizeof(IMAGE_NT_HEADERS64)));
  if (!nt || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return names;
  const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
      at(dos->e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader,
         nt->FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER)));
  if (!sections) return names;
  // Where an address of the loaded image lies in the file.
  const auto file_offset = [&](DWORD rva) -> std::size_t {
    for (WORD k = 0; k < nt->FileHeader.NumberOfSections; ++k) {
      const auto& section = sections[k];
      if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData) {
        return section.PointerToRawData + (rva - section.VirtualAddress);
      }
    }
    return bytes.size();
  };
  const DWORD table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (std::size_t k = 0;; ++k) {
    const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
        at(file_offset(table) + k * sizeof(IMAGE_IMPORT_DESCRIPTOR), sizeof(IMAGE_IMPORT_DESCRIPTOR)));
    if (!entry || entry->Name == 0) break;
    const std::size_t name_at = file_offset(entry->Name);
    if (name_at >= bytes.size()) break;
    std::string name(bytes.data() + name_at, strnlen(bytes.data() + name_at, bytes.size() - name_at));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    names.insert(name);
  }
  return names;
}

// COM, Common Controls, WinHTTP and the window manager's functions load when a web view, a
// dialog, a download or a window first needs them; imported, they would load at every start at
// sign-in.
TEST(ProgramImports, OnlyWhatAStartWithTheTrayAloneNeeds) {
  const auto imports = imported_libraries(KESTAL_APP_EXE);
  ASSERT_TRUE(imports.count("kernel32.dll")) << "the import table was not read";
  for (const char* later : {"ole32.dll", "oleaut32.dll", "comctl32.dll", "winhttp.dll", "webview2loader.dll", "dwmapi.dll"}) {
    EXPECT_FALSE(imports.count(later)) << later << " is imported";
  }
}

}  // namespace
}  // namespace kestal
