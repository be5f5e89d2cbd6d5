// A map from 64-bit keys to non-negative indexes, for the lookups an import makes once per move.
//
// Open addressing with linear probing in one flat array kept at most half full: a lookup is one
// multiply and, nearly always, one cache line, where a node-based map costs two or three misses
// and an allocation per insertion. Keys may take any value; values must be >= 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vbm {

class KeyIndex {
 public:
  static constexpr std::int32_t kMissing = -1;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Drops every key (the table keeps its size).
  void Clear();

  // Makes room for `keys` keys in all without growing again.
  void Reserve(std::size_t keys);

  // The value of `key`, or kMissing.
  std::int32_t Find(std::uint64_t key) const;

  // The value of `key`; when it is missing, `value` is stored for it and `inserted` set.
  std::int32_t FindOrInsert(std::uint64_t key, std::int32_t value, bool& inserted);

  // Starts loading the place where `key` would be found, ahead of a lookup of it.
  void Prefetch(std::uint64_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
  }

  // Stores `value` for `key`, replacing an old value.
  void Set(std::uint64_t key, std::int32_t value);

  // Removes `key`; false when it was missing.
  bool Erase(std::uint64_t key);

  // Calls f(value&) for every stored value; f may change values but not keys.
  template <class F>
  void ForEachValue(F&& f) {
    for (Slot& s : slots_) {
      if (s.value != kMissing) f(s.value);
    }
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::int32_t value = kMissing;
  };

  std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
  }
  // The slot holding `key`, or the empty slot where it would go.
  std::size_t Probe(std::uint64_t key) const;
  void Rehash(std::size_t slotCount);
  void GrowForOneMore();

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t count_ = 0;
};

}  // namespace vbm
