#pragma once
#include <cstdint>
#include <string>

#include "update/update_error.h"

namespace kestal {

// A small text file as the site answered it, whatever the status.
struct FetchedText {
  std::uint16_t status = 0;
  std::string text;  // the body as UTF-8, invalid sequences replaced by U+FFFD

  bool operator==(const FetchedText&) const = default;
};

// Fetches small text files over HTTPS. A failure is a transport failure; any HTTP status,
// 404 included, is an answer.
class TextFetcher {
 public:
  virtual ~TextFetcher() = default;
  virtual UpdateResult<FetchedText> fetch_text(const std::string& url) = 0;
};

}  // namespace kestal
