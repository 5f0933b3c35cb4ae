#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "keys/key_codes.h"

namespace kestal {

// A map keyed by the forwarded keys, in fixed storage: only forwarded keys are ever held or
// swallowed, and the hook procedure must not allocate to update it. Iteration runs in
// ascending key order. Keys that are not forwarded are never stored.
template <class T>
class ForwardedKeyMap {
 public:
  T* find(VirtualKey key) {
    const auto index = forwarded_index(key);
    return index && slots_[*index] ? &*slots_[*index] : nullptr;
  }
  const T* find(VirtualKey key) const {
    const auto index = forwarded_index(key);
    return index && slots_[*index] ? &*slots_[*index] : nullptr;
  }
  bool contains(VirtualKey key) const { return find(key) != nullptr; }

  // False, with nothing stored, for a key that is not forwarded.
  bool set(VirtualKey key, T value) {
    const auto index = forwarded_index(key);
    if (!index) return false;
    slots_[*index] = value;
    return true;
  }
  bool erase(VirtualKey key) {
    const auto index = forwarded_index(key);
    if (!index || !slots_[*index]) return false;
    slots_[*index].reset();
    return true;
  }
  void clear() { slots_.fill(std::nullopt); }
  bool empty() const {
    for (const auto& slot : slots_) {
      if (slot) return false;
    }
    return true;
  }

  // Calls visit(key, value) for every entry, in ascending key order.
  template <class Visit>
  void for_each(Visit visit) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i]) visit(forwarded_keys[i], *slots_[i]);
    }
  }
  template <class Visit>
  void for_each(Visit visit) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i]) visit(forwarded_keys[i], *slots_[i]);
    }
  }

  bool operator==(const ForwardedKeyMap&) const = default;

 private:
  std::array<std::optional<T>, forwarded_keys.size()> slots_{};
};

// A set of forwarded keys; adding any other key changes nothing, since only forwarded keys
// can be held.
class ForwardedKeySet {
 public:
  ForwardedKeySet() = default;
  ForwardedKeySet(std::initializer_list<VirtualKey> keys) {
    for (auto key : keys) add(key);
  }
  void add(VirtualKey key) {
    if (const auto index = forwarded_index(key)) bits_ |= static_cast<std::uint8_t>(1u << *index);
  }
  bool contains(VirtualKey key) const {
    const auto index = forwarded_index(key);
    return index && (bits_ & (1u << *index)) != 0;
  }
  bool empty() const { return bits_ == 0; }

 private:
  std::uint8_t bits_ = 0;
};

}  // namespace kestal
