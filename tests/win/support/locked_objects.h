// Named kernel objects as a copy run as administrator leaves them to a normal start: their
// security admits nobody this test runs as (an empty DACL), so opening them is refused.
#pragma once
#include <windows.h>

#include "sys/unique_handle.h"

namespace kestal::test {

class LockedSecurity {
 public:
  LockedSecurity() {
    ::InitializeAcl(&acl_, sizeof acl_, ACL_REVISION);
    ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor_, TRUE, &acl_, FALSE);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  LockedSecurity(const LockedSecurity&) = delete;
  LockedSecurity& operator=(const LockedSecurity&) = delete;
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  ACL acl_{};
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

inline win::UniqueHandle create_locked_mutex(const wchar_t* name) {
  LockedSecurity security;
  return win::UniqueHandle(::CreateMutexW(security.attributes(), FALSE, name));
}

inline win::UniqueHandle create_locked_event(const wchar_t* name) {
  LockedSecurity security;
  return win::UniqueHandle(::CreateEventW(security.attributes(), FALSE, FALSE, name));
}

}  // namespace kestal::test
