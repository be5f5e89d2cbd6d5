#include "platform/key_index.h"

#include <algorithm>
#include <bit>

namespace vbm {

namespace {
constexpr std::size_t kMinSlots = 16;
}

void KeyIndex::Clear() {
  for (Slot& s : slots_) s = Slot{};
  count_ = 0;
}

std::size_t KeyIndex::Probe(std::uint64_t key) const {
  std::size_t i = Home(key);
  while (slots_[i].value != kMissing && slots_[i].key != key) i = (i + 1) & mask_;
  return i;
}

std::int32_t KeyIndex::Find(std::uint64_t key) const {
  if (count_ == 0) return kMissing;
  return slots_[Probe(key)].value;
}

void KeyIndex::Reserve(std::size_t keys) {
  std::size_t slots = kMinSlots;
  while (slots < 2 * keys) slots *= 2;
  if (slots > slots_.size()) Rehash(slots);
}

void KeyIndex::GrowForOneMore() {
  if (2 * (count_ + 1) > slots_.size()) Rehash(std::max(kMinSlots, 2 * slots_.size()));
}

std::int32_t KeyIndex::FindOrInsert(std::uint64_t key, std::int32_t value, bool& inserted) {
  GrowForOneMore();
  Slot& s = slots_[Probe(key)];
  inserted = s.value == kMissing;
  if (inserted) {
    s.key = key;
    s.value = value;
    ++count_;
  }
  return s.value;
}

void KeyIndex::Set(std::uint64_t key, std::int32_t value) {
  GrowForOneMore();
  Slot& s = slots_[Probe(key)];
  if (s.value == kMissing) ++count_;
  s.key = key;
  s.value = value;
}

bool KeyIndex::Erase(std::uint64_t key) {
  if (count_ == 0) return false;
  std::size_t hole = Probe(key);
  if (slots_[hole].value == kMissing) return false;
  // Backward shift: later keys of the probe run move into the hole when their home allows it,
  // so no tombstones are needed and lookups stay short.
  for (std::size_t next = (hole + 1) & mask_; slots_[next].value != kMissing; next = (next + 1) & mask_) {
    const std::size_t home = Home(slots_[next].key);
    // The key may fill the hole when the hole lies on its way from home to where it stands.
    if (((next - home) & mask_) >= ((next - hole) & mask_)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = Slot{};
  --count_;
  return true;
}

void KeyIndex::Rehash(std::size_t slotCount) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slotCount, Slot{});
  mask_ = slotCount - 1;
  shift_ = 64 - std::countr_zero(slotCount);
  for (const Slot& s : old) {
    if (s.value != kMissing) slots_[Probe(s.key)] = s;
  }
}

}  // namespace vbm
