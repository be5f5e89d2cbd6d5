/*
 * Keeps per-position game evidence either as a sorted vector of items or as an encoded body, and
 * reads the body through a cursor that decodes one position at a time. Find jumps into the body by
 * its sample table and decodes forward from there. With merges another ascending list into a new
 * plain vector, and Assign replaces the contents only when the keys strictly rise.
 */
#include "book/book_stats.h"

#include <algorithm>
#include <limits>

#include "book/book_entry.h"
#include "book/stats_codec.h"

namespace vbm {

namespace {

// Adds without wrapping and stops at the type's maximum; for an 8-bit unsigned T, 250 + 10 finds
// room 5 and gives 255.
template <class T>
T Saturated(T a, T b) {
  const T room = std::numeric_limits<T>::max() - a;
  return b > room ? std::numeric_limits<T>::max() : static_cast<T>(a + b);
}

}  // namespace

void PositionEvidence::Add(const PositionEvidence& other) {
  games = Saturated(games, other.games);
  whiteWins = Saturated(whiteWins, other.whiteWins);
  draws = Saturated(draws, other.draws);
  blackWins = Saturated(blackWins, other.blackWins);
  eloSum = Saturated(eloSum, other.eloSum);
  eloCount = Saturated(eloCount, other.eloCount);
  // A year is a latest, not a count, so merging takes the larger one.
  latestYear = std::max(latestYear, other.latestYear);
}

BookStats::BookStats(std::shared_ptr<const EncodedStats> encoded) : encoded_(std::move(encoded)) {}

BookStats::Cursor::Cursor(const BookStats& stats) : stats_(stats) {
  // Without a body at_ stays unset and Next reads items_ by index instead.
  if (stats.encoded_) at_ = stats.encoded_->body.get();
}

bool BookStats::Cursor::Next(Item& item) {
  if (index_ >= stats_.size()) return false;
  // Advanced before decoding, so index_ == 1 marks the first position for DecodePosition.
  ++index_;
  if (!stats_.encoded_) {
    item = stats_.items_[index_ - 1];
    return true;
  }
  // The body was checked when it was read.
  bool canonical = true;
  const std::uint8_t* end = stats_.encoded_->body.get() + stats_.encoded_->bodyBytes;
  if (DecodePosition(at_, end, index_ == 1, key_, item.second, canonical) != PositionFault::kNone) {
    // After a fault every later call returns false as well.
    index_ = stats_.size();
    return false;
  }
  // key_ is passed in and out, so each position decodes from the key the one before it left.
  item.first = key_;
  return true;
}

std::vector<BookStats::Item> BookStats::Items() const {
  if (!encoded_) return items_;
  std::vector<Item> items;
  items.reserve(size());
  Cursor cursor(*this);
  for (Item item; cursor.Next(item);) items.push_back(item);
  return items;
}

bool operator==(const BookStats& a, const BookStats& b) {
  if (a.size() != b.size()) return false;
  // Otherwise both sides are walked in step, so an encoded copy and a decoded copy of the same
  // items compare equal.
  if (!a.encoded_ && !b.encoded_) return a.items_ == b.items_;
  BookStats::Cursor ca(a), cb(b);
  BookStats::Item ia, ib;
  while (ca.Next(ia)) {
    if (!cb.Next(ib) || ia != ib) return false;
  }
  return !cb.Next(ib);
}

std::optional<PositionEvidence> BookStats::Find(const Hash8& position) const {
  return Find(KeyNumber(position.data()));
}

std::optional<PositionEvidence> BookStats::Find(std::uint64_t key) const {
  if (encoded_) {
    const EncodedStats& enc = *encoded_;
    // This is the first sample above key; the one before it opens the only stretch that can hold
    // key, and none before it means key is below them all.
    auto sample = std::upper_bound(enc.samples.begin(), enc.samples.end(), key,
                                   [](std::uint64_t k, const EncodedStats::Sample& s) { return k < s.key; });
    if (sample == enc.samples.begin()) return std::nullopt;
    --sample;
    const std::uint8_t* at = enc.body.get() + sample->offset;
    const std::uint8_t* end = enc.body.get() + enc.bodyBytes;
    std::uint64_t distance = 0;
    if (!PeekKeyDistance(at, end, distance)) return std::nullopt;
    std::uint64_t found = sample->key - distance;
    bool canonical = true;
    PositionEvidence e;
    // With kSampleEvery = 16, sample 2 covers positions 32 to 47; the last stretch is cut at
    // count.
    const std::size_t first = static_cast<std::size_t>(sample - enc.samples.begin()) * EncodedStats::kSampleEvery;
    const std::size_t last = std::min(enc.count, first + EncodedStats::kSampleEvery);
    for (std::size_t i = first; i < last; ++i) {
      // Keys rise through the body, so passing key proves it is absent.
      if (DecodePosition(at, end, i == 0, found, e, canonical) != PositionFault::kNone || found > key) break;
      if (found == key) return e;
    }
    return std::nullopt;
  }
  const auto it = std::lower_bound(items_.begin(), items_.end(), key,
                                   [](const Item& item, std::uint64_t k) { return item.first < k; });
  if (it == items_.end() || it->first != key) return std::nullopt;
  return it->second;
}

BookStats BookStats::With(const std::vector<Item>& more) const {
  // Statistics read from a file are decoded here, on the first import into them.
  BookStats sum;
  sum.items_.reserve(size() + more.size());
  Cursor cursor(*this);
  Item item;
  bool have = cursor.Next(item);
  auto b = more.begin();
  while (have || b != more.end()) {
    // A two-way merge by key; an equal key adds its evidence into one item, so keys {1,3} with
    // {3,5} give 1, 3, 5.
    if (b == more.end() || (have && item.first < b->first)) {
      sum.items_.push_back(item);
      have = cursor.Next(item);
    } else if (!have || b->first < item.first) {
      sum.items_.push_back(*b++);
    } else {
      item.second.Add((b++)->second);
      sum.items_.push_back(item);
      have = cursor.Next(item);
    }
  }
  return sum;
}

bool BookStats::Assign(std::vector<Item> items) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    // A duplicate or falling pair rejects the list and leaves the stats unchanged.
    if (items[i - 1].first >= items[i].first) return false;
  }
  items_ = std::move(items);
  encoded_.reset();
  return true;
}

}  // namespace vbm
