#pragma once
#include <compare>
#include <string>
#include <string_view>

namespace kestal {

// Which platform's rules a path follows: Windows takes both slashes as separators, drive
// letters and \\server roots, and joins with a backslash.
enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle native_path_style = PathStyle::windows;
#else
inline constexpr PathStyle native_path_style = PathStyle::posix;
#endif

// A file-system path kept as UTF-8 text, with the few operations the app needs, each behaving
// as std::filesystem::path does. std::filesystem drags the whole of locales and streams into
// the Windows program (about 700 KiB), so paths are plain text here and reach the system
// through the file-system functions.
template <PathStyle Style>
class BasicFilePath {
 public:
  BasicFilePath() = default;
  // Text converts without a word, as in folder / "logs"; all text here is UTF-8.
  BasicFilePath(const char* utf8) : text_(utf8) {}
  BasicFilePath(std::string_view utf8) : text_(utf8) {}
  explicit BasicFilePath(std::string utf8) : text_(std::move(utf8)) {}
#ifdef _WIN32
  // The system's UTF-16 text, as the Win32 rim has it.
  BasicFilePath(const wchar_t* utf16) : BasicFilePath(std::wstring_view(utf16)) {}
  BasicFilePath(std::wstring_view utf16);
  explicit BasicFilePath(const std::wstring& utf16) : BasicFilePath(std::wstring_view(utf16)) {}
  // The path as the system's wide functions take it.
  std::wstring wstring() const;
#endif

  const std::string& utf8() const { return text_; }
  bool empty() const { return text_.empty(); }

  // The last component; empty when the path ends in a separator or is a root alone.
  BasicFilePath filename() const;
  // The path with its last component and the separators before it removed; a root alone, or a
  // path with no separator after its root, keeps just its root (which may be empty).
  BasicFilePath parent_path() const;
  BasicFilePath root_name() const;
  bool has_filename() const { return !filename().empty(); }
  bool has_relative_path() const;
  bool has_root_directory() const;
  bool is_absolute() const;

  // Joins as std::filesystem does: an absolute right side replaces the left, one separator is
  // added only where the left has a last component.
  BasicFilePath& operator/=(const BasicFilePath& more);
  BasicFilePath& operator+=(std::string_view text) {
    text_ += text;
    return *this;
  }
  friend BasicFilePath operator/(BasicFilePath left, const BasicFilePath& right) { return left /= right; }

  // Component by component, so "a//b" equals "a/b" and, on Windows, "a/b" equals "a\b".
  int compare(const BasicFilePath& other) const;
  friend bool operator==(const BasicFilePath& a, const BasicFilePath& b) { return a.compare(b) == 0; }
  friend std::strong_ordering operator<=>(const BasicFilePath& a, const BasicFilePath& b) {
    return a.compare(b) <=> 0;
  }

 private:
  std::string text_;
};

extern template class BasicFilePath<PathStyle::windows>;
extern template class BasicFilePath<PathStyle::posix>;

using FilePath = BasicFilePath<native_path_style>;

}  // namespace kestal
