/*
 * Implements the buffer's two views of the same records. Touch appends each new record and
 * registers it in the KeyIndex under its creation index. Seal sorts small (key, index) pairs, then
 * rewrites places_ and the index values so that indexes follow key order while the records stay
 * put. Add merges another buffer and reseals.
 */
#include "import/pgn_buffer.h"

#include <algorithm>

#include "book/book_entry.h"
#include "platform/radix_sort.h"

namespace vbm {

namespace {

// The key as a number whose order is the unsigned byte order of the key.
std::uint64_t KeyOf(const Hash8& h) { return KeyNumber(h.data()); }

}  // namespace

void PgnBuffer::Reset() {
  records_.clear();
  records_.shrink_to_fit();
  places_.clear();
  places_.shrink_to_fit();
  // An empty buffer counts as sealed.
  index_ = KeyIndex{};
  sealed_ = true;
}

void PgnBuffer::Reserve(std::size_t positions) {
  index_.Reserve(positions);
  records_.reserve(positions);
  places_.reserve(positions);
}

std::int32_t PgnBuffer::Touch(const Hash8& key) {
  bool inserted = false;
  // A new key gets index size(), and its places_ slot points at the record just appended.
  const std::int32_t index = index_.FindOrInsert(KeyOf(key), size(), inserted);
  if (inserted) {
    PgnPositionRecord r;
    r.key = key;
    places_.push_back(static_cast<std::int32_t>(records_.size()));
    records_.push_back(r);
    sealed_ = false;
  }
  return index;
}

void PgnBuffer::Seal() {
  if (sealed_) return;
  std::vector<KeyedIndex> order(records_.size());
  // E.g. indexes 0 and 1 with key numbers 9 and 4 sort to (4,1),(9,0).
  for (std::int32_t i = 0; i < size(); ++i) order[static_cast<std::size_t>(i)] = {KeyOf((*this)[i].key), i};
  SortByKey(order);
  std::vector<std::int32_t> places(places_.size());
  std::vector<std::int32_t> newIndex(places_.size());
  for (std::size_t n = 0; n < order.size(); ++n) {
    const auto old = static_cast<std::size_t>(order[n].index);
    // In that example places becomes [places_[1], places_[0]], and newIndex maps 1 to 0 and 0 to
    // 1.
    places[n] = places_[old];
    newIndex[old] = static_cast<std::int32_t>(n);
  }
  places_.swap(places);
  // Every stored index is renumbered, so Find returns the sorted index.
  index_.ForEachValue([&newIndex](std::int32_t& v) { v = newIndex[static_cast<std::size_t>(v)]; });
  sealed_ = true;
}

std::int32_t PgnBuffer::Find(const Hash8& key) const { return index_.Find(KeyOf(key)); }

void PgnBuffer::Add(const PgnBuffer& other) {
  // Adding a buffer to itself goes through a copy, because Touch would grow `other` while it is
  // walked.
  if (&other == this) {
    const PgnBuffer copy = other;
    Add(copy);
    return;
  }
  for (std::int32_t n = 0; n < other.size(); ++n) {
    const PgnPositionRecord& r = other[n];
    PgnPositionRecord& mine = (*this)[Touch(r.key)];
    for (int i = 0; i < 4; ++i) mine.resultCounts[i] += r.resultCounts[i];
    mine.searchDepth = std::max(mine.searchDepth, r.searchDepth);
    mine.valueSum += r.valueSum;
    mine.valueCount += r.valueCount;
    mine.expectedScoreSum += r.expectedScoreSum;
  }
  // Resealed so that indexes are sorted again after the new records.
  Seal();
}

}  // namespace vbm
