#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestal {

// The top-level members of a JSON reply body. Only strings and booleans are ever read, so
// every other kind (numbers, null, arrays, objects) is kept as a mere "something else".
class ReplyMembers {
 public:
  struct Other {
    bool operator==(const Other&) const = default;
  };
  using Value = std::variant<Other, bool, std::string>;

  std::optional<std::string> string(std::string_view name) const;
  std::optional<bool> boolean(std::string_view name) const;

  // A later member of the same name replaces an earlier one.
  void set(std::string name, Value value) { members_[std::move(name)] = std::move(value); }

 private:
  std::map<std::string, Value, std::less<>> members_;
};

// The members of a body that is exactly one JSON value (white space around it allowed); a
// value that is not an object has no members. None when the body is not one complete JSON
// value. Nesting of any depth is checked but never built, so no body can exhaust the stack.
std::optional<ReplyMembers> read_reply_members(std::string_view body);

}  // namespace kestal
