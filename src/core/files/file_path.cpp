/*
 * Works out where a path's root ends each time it is asked, and answers every question about the
 * path from those offsets. Only the text is stored, so a join or an append leaves nothing else to
 * update. Splitting, joining and comparing share one scanner, layout(), which keeps their idea of
 * a root the same. Comparison goes on to split the rest into components, while filename and parent
 * search backwards from the end.
 */
#include "files/file_path.h"

#include <cstddef>
#include <vector>

#include "text/utf8_text.h"

namespace kestal {
namespace {

template <PathStyle Style>
constexpr bool is_separator(char c) {
  return c == '/' || (Style == PathStyle::windows && c == '\\');
}

template <PathStyle Style>
constexpr char preferred_separator() {
  return Style == PathStyle::windows ? '\\' : '/';
}

// Where the root name ("C:", "\\server") and the root directory after it end.
struct Layout {
  // Offsets into the text, with root_name_end never past root_end. Equal offsets mean no root
  // directory: "C:\logs" gives 2 and 3, "C:logs" gives 2 and 2.
  std::size_t root_name_end = 0;
  std::size_t root_end = 0;
};

template <PathStyle Style>
Layout layout(std::string_view text) {
  Layout parts;
  if constexpr (Style == PathStyle::windows) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (text.size() >= 2 && letter(text[0]) && text[1] == ':') {
      // Exactly two leading separators and then a name make a server root, so "\\nas\x" gives 5
      // here and 6 for root_end. With a third separator there is no name, and the whole run counts
      // as root directory.
      parts.root_name_end = 2;
    } else if (text.size() >= 3 && is_separator<Style>(text[0]) && is_separator<Style>(text[1]) &&
               !is_separator<Style>(text[2])) {
      std::size_t end = 2;
      while (end < text.size() && !is_separator<Style>(text[end])) ++end;
      parts.root_name_end = end;
    }
  }
  parts.root_end = parts.root_name_end;
  while (parts.root_end < text.size() && is_separator<Style>(text[parts.root_end])) ++parts.root_end;
  return parts;
}

// Where the last component starts.
template <PathStyle Style>
std::size_t filename_start(std::string_view text, const Layout& parts) {
  // Stopping at the root keeps a drive out of the name: "C:a" gives 2, so its last component is
  // "a".
  std::size_t start = text.size();
  while (start > parts.root_end && !is_separator<Style>(text[start - 1])) --start;
  return start;
}

// The components after the root; a trailing separator gives an empty last one.
template <PathStyle Style>
std::vector<std::string_view> components(std::string_view text, std::size_t from) {
  std::vector<std::string_view> found;
  std::size_t i = from;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && !is_separator<Style>(text[end])) ++end;
    found.push_back(text.substr(i, end - i));
    if (end == text.size()) break;
    while (end < text.size() && is_separator<Style>(text[end])) ++end;
    // The empty last component makes "a/" differ from "a" and sort after it.
    if (end == text.size()) found.emplace_back();
    i = end;
  }
  return found;
}

int compare_text(std::string_view a, std::string_view b) {
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Root names compare with every separator taken as the same one.
template <PathStyle Style>
int compare_root_names(std::string_view a, std::string_view b) {
  // Letter case counts, so "c:" and "C:" are different roots, while "//nas" and "\\nas" are the
  // same.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const char x = is_separator<Style>(a[i]) ? '/' : a[i];
    const char y = is_separator<Style>(b[i]) ? '/' : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

template <PathStyle Style>
BasicFilePath<Style> BasicFilePath<Style>::filename() const {
  const Layout parts = layout<Style>(text_);
  if (parts.root_end == text_.size()) return {};
  return BasicFilePath(std::string_view(text_).substr(filename_start<Style>(text_, parts)));
}

template <PathStyle Style>
BasicFilePath<Style> BasicFilePath<Style>::parent_path() const {
  const Layout parts = layout<Style>(text_);
  if (parts.root_end == text_.size()) return *this;
  // For "a//b" the name starts at 3 and both separators are dropped, leaving "a". The root's own
  // separator stays, so the parent of "C:\a" is "C:\".
  std::size_t end = filename_start<Style>(text_, parts);
  while (end > parts.root_end && is_separator<Style>(text_[end - 1])) --end;
  return BasicFilePath(std::string_view(text_).substr(0, end));
}

template <PathStyle Style>
BasicFilePath<Style> BasicFilePath<Style>::root_name() const {
  return BasicFilePath(std::string_view(text_).substr(0, layout<Style>(text_).root_name_end));
}

template <PathStyle Style>
bool BasicFilePath<Style>::has_relative_path() const {
  return layout<Style>(text_).root_end < text_.size();
}

template <PathStyle Style>
bool BasicFilePath<Style>::has_root_directory() const {
  const Layout parts = layout<Style>(text_);
  return parts.root_end > parts.root_name_end;
}

template <PathStyle Style>
bool BasicFilePath<Style>::is_absolute() const {
  const Layout parts = layout<Style>(text_);
  const bool root_directory = parts.root_end > parts.root_name_end;
  // Windows needs both parts: "\logs" still depends on the current drive, and "C:logs" on that
  // drive's current folder.
  return Style == PathStyle::windows ? root_directory && parts.root_name_end > 0 : root_directory;
}

template <PathStyle Style>
BasicFilePath<Style>& BasicFilePath<Style>::operator/=(const BasicFilePath& more) {
  const Layout theirs = layout<Style>(more.text_);
  const std::string_view their_root_name = std::string_view(more.text_).substr(0, theirs.root_name_end);
  // A different drive replaces the left side even when the right is relative: "C:\base" joined
  // with "D:x" is "D:x", but with "C:x" it is "C:\base\x".
  if (more.is_absolute() ||
      (theirs.root_name_end > 0 && compare_root_names<Style>(their_root_name, root_name().text_) != 0)) {
    return *this = more;
  }
  const std::string_view rest = std::string_view(more.text_).substr(theirs.root_name_end);
  if (theirs.root_end > theirs.root_name_end) {
    // Only the left's root name survives a right side that starts at the root: "C:\base" joined
    // with "\x" gives "C:\x".
    text_.resize(layout<Style>(text_).root_name_end);
  } else if (has_filename()) {
    // No separator follows a bare drive, since "C:" joined with "x" must stay drive-relative as
    // "C:x". An empty right side still adds one, turning "a" into "a\" on Windows.
    text_ += preferred_separator<Style>();
  }
  text_ += rest;
  return *this;
}

template <PathStyle Style>
int BasicFilePath<Style>::compare(const BasicFilePath& other) const {
  const Layout mine = layout<Style>(text_);
  const Layout theirs = layout<Style>(other.text_);
  const std::string_view a = text_;
  const std::string_view b = other.text_;
  if (const int order = compare_root_names<Style>(a.substr(0, mine.root_name_end), b.substr(0, theirs.root_name_end)))
    return order;
  const bool a_rooted = mine.root_end > mine.root_name_end;
  const bool b_rooted = theirs.root_end > theirs.root_name_end;
  // Only the presence of a root directory counts, not its length, so "///a" equals "/a" in the
  // POSIX style.
  if (a_rooted != b_rooted) return a_rooted ? 1 : -1;
  const auto a_parts = components<Style>(a, mine.root_end);
  const auto b_parts = components<Style>(b, theirs.root_end);
  // Whole components decide before length does: "a/b" sorts before "a-b" because "a" is a prefix
  // of "a-b", although plain text order would put '-' before '/'.
  for (std::size_t i = 0; i < a_parts.size() && i < b_parts.size(); ++i) {
    if (const int order = compare_text(a_parts[i], b_parts[i])) return order;
  }
  return a_parts.size() == b_parts.size() ? 0 : (a_parts.size() < b_parts.size() ? -1 : 1);
}

#ifdef _WIN32
// The constructor below reads wchar_t units as char16_t, which needs both to have the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

template <PathStyle Style>
BasicFilePath<Style>::BasicFilePath(std::wstring_view utf16)
    : text_(utf8_from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()))) {}

template <PathStyle Style>
std::wstring BasicFilePath<Style>::wstring() const {
  const std::u16string units = utf16_from_utf8(text_);
  return std::wstring(units.begin(), units.end());
}
#endif

// The member templates are defined in this source only, so a style without an instantiation here
// would fail to link.
template class BasicFilePath<PathStyle::windows>;
template class BasicFilePath<PathStyle::posix>;

}  // namespace kestal
