#include "import/pgn_buffer.h"

#include <algorithm>

#include "book/book_entry.h"

namespace vbm {

namespace {

// The key as a number whose order is the unsigned byte order of the key.
std::uint64_t KeyOf(const Hash8& h) { return KeyNumber(h.data()); }

}  // namespace

void PgnBuffer::Reset() {
  records_.clear();
  records_.shrink_to_fit();
  index_.clear();
  sealed_ = true;
}

std::int32_t PgnBuffer::Touch(const Hash8& key) {
  const auto [it, inserted] = index_.try_emplace(KeyOf(key), size());
  if (inserted) {
    PgnPositionRecord r;
    r.key = key;
    records_.push_back(r);
    sealed_ = false;
  }
  return it->second;
}

void PgnBuffer::Seal() {
  if (sealed_) return;
  std::sort(records_.begin(), records_.end(),
            [](const PgnPositionRecord& a, const PgnPositionRecord& b) { return KeyOf(a.key) < KeyOf(b.key); });
  RebuildIndex();
  sealed_ = true;
}

void PgnBuffer::RebuildIndex() {
  index_.clear();
  index_.reserve(records_.size());
  for (std::int32_t i = 0; i < size(); ++i) index_.emplace(KeyOf(records_[static_cast<std::size_t>(i)].key), i);
}

std::int32_t PgnBuffer::Find(const Hash8& key) const {
  const auto it = index_.find(KeyOf(key));
  return it == index_.end() ? -1 : it->second;
}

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
