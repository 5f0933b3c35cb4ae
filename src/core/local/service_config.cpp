/*
 * Looks up settings in kestal.toml by scanning its lines from top to bottom. service_port gets the
 * text from read_config, lets config_value find the bind string and takes the port from its end; a
 * step that yields nothing leads to the default port. Nothing is cached, so each call reads the
 * file again.
 */
#include "local/service_config.h"

#include "local/service_location.h"
#include "local/text_file.h"
#include "text/unicode_white_space.h"
#include "text/unsigned_decimal.h"

namespace kestal {
namespace {

// A double-quoted value: backslash escapes of which only \n and \t mean something, the rest
// give the next character itself. Whatever follows the closing quote is ignored.
std::optional<std::string> basic_string(std::string_view text) {
  std::string value;
  for (std::size_t at = 1; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') return value;
    if (c != '\\') {
      value += c;
      continue;
    }
    // A backslash at the very end has nothing to escape and leaves the string unclosed, so there
    // is no value.
    if (++at == text.size()) return std::nullopt;
    const char escaped = text[at];
    value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
  }
  return std::nullopt;
}

// A single-quoted value, taken as written up to the next single quote.
std::optional<std::string> literal_string(std::string_view text) {
  const auto close = text.find('\'', 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(1, close - 1));
}

// The opening quote picks the reader. Bare values such as 9091 or true give none.
std::optional<std::string> string_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '"') return basic_string(text);
  if (text.front() == '\'') return literal_string(text);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_config(const Environment& env) {
  auto dir = data_dir(env);
  if (!dir) return std::nullopt;
  return read_utf8_file(*dir / "kestal.toml");
}

std::optional<std::string> config_value(std::string_view text, std::string_view table, std::string_view key) {
  std::string_view current_table;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    line = trim_unicode_white_space(line);
    if (line.starts_with('[')) {
      // Both [server] and [[server]] give the name server: all leading brackets are skipped and
      // the first closing one ends it.
      const auto name_start = line.find_first_not_of('[');
      std::string_view name = name_start == std::string_view::npos ? std::string_view{} : line.substr(name_start);
      name = name.substr(0, name.find(']'));
      current_table = trim_unicode_white_space(name);
      continue;
    }
    // Commented-out lines need no case of their own: in # bind = "x" the key reads as # bind,
    // which does not equal bind.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (current_table != table) continue;
    if (trim_unicode_white_space(line.substr(0, equals)) != key) continue;
    return string_value(trim_unicode_white_space(line.substr(equals + 1)));
  }
  return std::nullopt;
}

std::uint16_t service_port(const Environment& env) {
  const auto config = read_config(env);
  if (!config) return default_service_port;
  const auto bind = config_value(*config, "server", "bind");
  if (!bind) return default_service_port;
  const auto colon = bind->rfind(':');
  const std::string_view digits =
      colon == std::string::npos ? std::string_view(*bind) : std::string_view(*bind).substr(colon + 1);
  return parse_u16_decimal(digits).value_or(default_service_port);
}

}  // namespace kestal
