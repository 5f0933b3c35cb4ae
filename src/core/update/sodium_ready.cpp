#include "update/sodium_ready.h"

#include <sodium.h>

namespace kestal {

bool sodium_ready() {
  // A function-local static runs sodium_init exactly once, even when threads race to it.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace kestal
