#pragma once
#include <sodium.h>

#include <string>
#include <string_view>

namespace kestal {

// A SHA-256 computed piece by piece, so that a download can be hashed while it is written.
class Sha256 {
 public:
  Sha256();
  void add(std::string_view bytes);
  // 64 lowercase hexadecimal digits; call once, after the last add.
  std::string finish_hex();

 private:
  crypto_hash_sha256_state state_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace kestal
