#include "local/reply_json.h"

#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>

namespace kestal {
namespace {

// Follows the parser's events and keeps only scalar members of the top-level object; nested
// values are tracked by a depth count alone.
class TopLevelMembers final : public nlohmann::json::json_sax_t {
 public:
  ReplyMembers members;

  bool null() override { return scalar(ReplyMembers::Other{}); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t) override { return scalar(ReplyMembers::Other{}); }
  bool number_unsigned(number_unsigned_t) override { return scalar(ReplyMembers::Other{}); }
  bool number_float(number_float_t, const string_t&) override { return scalar(ReplyMembers::Other{}); }
  bool string(string_t& value) override { return scalar(std::move(value)); }
  bool binary(binary_t&) override { return scalar(ReplyMembers::Other{}); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) top_is_object_ = true;
    return open();
  }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (in_top_object()) key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

 private:
  bool in_top_object() const { return top_is_object_ && depth_ == 1; }
  bool scalar(ReplyMembers::Value value) {
    if (in_top_object()) members.set(std::move(key_), std::move(value));
    return true;
  }
  bool open() {
    if (in_top_object()) members.set(key_, ReplyMembers::Other{});
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  bool top_is_object_ = false;
  std::size_t depth_ = 0;  // 1 while among the top-level value's own members or elements
  std::string key_;
};

}  // namespace

std::optional<std::string> ReplyMembers::string(std::string_view name) const {
  auto it = members_.find(name);
  if (it == members_.end()) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
  return std::nullopt;
}

std::optional<bool> ReplyMembers::boolean(std::string_view name) const {
  auto it = members_.find(name);
  if (it == members_.end()) return std::nullopt;
  if (const auto* flag = std::get_if<bool>(&it->second)) return *flag;
  return std::nullopt;
}

std::optional<ReplyMembers> read_reply_members(std::string_view body) {
  // The parser would skip a leading byte-order mark, but it is not JSON white space.
  if (body.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  TopLevelMembers handler;
  try {
    // Strict: the whole body must be one value, with nothing but white space after it.
    if (!nlohmann::json::sax_parse(body, &handler, nlohmann::json::input_format_t::json, true)) return std::nullopt;
  } catch (const std::exception&) {
    // The parser reports syntax through the handler; anything thrown (out of memory) is unreadable too.
    return std::nullopt;
  }
  return std::move(handler.members);
}

}  // namespace kestal
