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
  index_ = KeyIndex{};
  sealed_ = true;
}

std::int32_t PgnBuffer::Touch(const Hash8& key) {
  bool inserted = false;
  const std::int32_t index = index_.FindOrInsert(KeyOf(key), size(), inserted);
  if (inserted) {
    PgnPositionRecord r;
    r.key = key;
    records_.push_back(r);
    sealed_ = false;
  }
  return index;
}

void PgnBuffer::Reserve(std::size_t more) {
  records_.reserve(records_.size() + more);
  index_.Reserve(records_.size() + more);
}

void PgnBuffer::Seal() {
  if (sealed_) return;
  // Sorted through (key, index) pairs, so each record moves once; the index then learns the new
  // places in one pass over its table.
  std::vector<KeyedIndex> order(records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) order[i] = {KeyOf(records_[i].key), static_cast<std::int32_t>(i)};
  SortByKey(order);
  std::vector<PgnPositionRecord> sorted(records_.size());
  std::vector<std::int32_t> newPlace(records_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    sorted[i] = records_[static_cast<std::size_t>(order[i].index)];
    newPlace[static_cast<std::size_t>(order[i].index)] = static_cast<std::int32_t>(i);
  }
  records_.swap(sorted);
  index_.ForEachValue([&newPlace](std::int32_t& v) { v = newPlace[static_cast<std::size_t>(v)]; });
  sealed_ = true;
}

std::int32_t PgnBuffer::Find(const Hash8& key) const { return index_.Find(KeyOf(key)); }

void PgnBuffer::Add(const PgnBuffer& other) {
  if (&other == this) {
    const PgnBuffer copy = other;
    Add(copy);
    return;
  }
  for (const PgnPositionRecord& r : other.records_) {
    PgnPositionRecord& mine = records_[static_cast<std::size_t>(Touch(r.key))];
    for (int i = 0; i < 4; ++i) mine.resultCounts[i] += r.resultCounts[i];
    mine.searchDepth = std::max(mine.searchDepth, r.searchDepth);
    mine.valueSum += r.valueSum;
    mine.valueCount += r.valueCount;
    mine.expectedScoreSum += r.expectedScoreSum;
  }
  Seal();
}

}  // namespace vbm
