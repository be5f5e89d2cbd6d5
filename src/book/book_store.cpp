#include "book/book_store.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "platform/radix_sort.h"

namespace vbm {

namespace {

// Below this size a range is finished by insertion sort.
constexpr std::int64_t kInsertionSortSize = 16;
// Ranges at least this large report progress; smaller ones are too quick to be worth a label.
constexpr std::int64_t kProgressRangeSize = 65'536;
// A position's entries are stepped over up to this many; a longer range is searched for its end.
constexpr std::int32_t kRangeSteps = 64;

// A function object rather than a function pointer, so that std::sort and the heap functions inline it.
struct KeyLessOrder {
  bool operator()(const BookEntry& a, const BookEntry& b) const { return KeyNumber(a) < KeyNumber(b); }
};
constexpr KeyLessOrder KeyLess{};

// First index in [0, count) whose key is not below `key`.
std::int32_t LowerBound(const BookEntry* entries, std::int32_t count, std::uint64_t key) {
  std::int32_t lo = 0;
  std::int32_t hi = count;
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (KeyNumber(entries[mid]) < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

void InsertionSort(BookEntry* a, std::int64_t lo, std::int64_t hi) {
  for (std::int64_t i = lo + 1; i <= hi; ++i) {
    const BookEntry moving = a[i];
    const std::uint64_t key = KeyNumber(moving);
    std::int64_t j = i - 1;
    while (j >= lo && KeyNumber(a[j]) > key) {
      a[j + 1] = a[j];
      --j;
    }
    a[j + 1] = moving;
  }
}

void SortThree(BookEntry& a, BookEntry& b, BookEntry& c) {
  if (KeyLess(b, a)) std::swap(a, b);
  if (KeyLess(c, b)) {
    std::swap(b, c);
    if (KeyLess(b, a)) std::swap(a, b);
  }
}

// Quicksort with a median-of-three pivot. Only the smaller part is sorted by recursion (the larger
// one by the loop), so the stack stays within log2(n) frames; past `depthLimit` partitions a range
// falls back to heap sort, so no input order can make it quadratic.
void IntroSort(BookEntry* a, std::int64_t lo, std::int64_t hi, int depthLimit, const SortProgress& progress) {
  while (hi - lo + 1 > kInsertionSortSize) {
    if (progress && hi - lo + 1 >= kProgressRangeSize) progress(lo, hi);
    if (depthLimit == 0) {
      std::make_heap(a + lo, a + hi + 1, KeyLess);
      std::sort_heap(a + lo, a + hi + 1, KeyLess);
      return;
    }
    --depthLimit;

    // After SortThree, a[lo] <= pivot <= a[hi]; the pivot is parked at hi - 1 and both scans stop
    // on keys equal to it, which splits runs of equal keys evenly.
    const std::int64_t mid = lo + (hi - lo) / 2;
    SortThree(a[lo], a[mid], a[hi]);
    std::swap(a[mid], a[hi - 1]);
    const std::uint64_t pivot = KeyNumber(a[hi - 1]);
    std::int64_t i = lo;
    std::int64_t j = hi - 1;
    for (;;) {
      while (KeyNumber(a[++i]) < pivot) {
      }
      while (pivot < KeyNumber(a[--j])) {
      }
      if (i >= j) break;
      std::swap(a[i], a[j]);
    }
    std::swap(a[i], a[hi - 1]);

    // The pivot now sits at i: [lo, i - 1] and [i + 1, hi] remain.
    if (i - lo < hi - i) {
      IntroSort(a, lo, i - 1, depthLimit, progress);
      lo = i + 1;
    } else {
      IntroSort(a, i + 1, hi, depthLimit, progress);
      hi = i - 1;
    }
  }
  InsertionSort(a, lo, hi);
}

}  // namespace

void SortEntriesByKey(BookEntry* a, std::size_t count) {
  constexpr std::size_t kFew = std::size_t{1} << 12;
  if (count < kFew) {
    std::sort(a, a + count, KeyLess);
    return;
  }
  // Each record goes to the group of its key's top bits, swapped along a cycle of places.
  constexpr int kBits = 12;
  const auto group = [](const BookEntry& e) { return static_cast<std::size_t>(KeyNumber(e) >> (64 - kBits)); };
  std::vector<std::size_t> start((std::size_t{1} << kBits) + 1, 0);
  for (std::size_t i = 0; i < count; ++i) ++start[group(a[i]) + 1];
  for (std::size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (std::size_t g = 0; g + 1 < start.size(); ++g) {
    while (next[g] < start[g + 1]) {
      BookEntry e = a[next[g]];
      for (std::size_t h = group(e); h != g; h = group(e)) std::swap(e, a[next[h]++]);
      a[next[g]++] = e;
    }
  }
  // The groups are sorted on two threads, each taking about half of the records.
  const std::size_t groups = start.size() - 1;
  const std::size_t middle =
      static_cast<std::size_t>(std::lower_bound(start.begin(), start.end() - 1, count / 2) - start.begin());
  const auto sortGroups = [&](std::size_t from, std::size_t to) {
    for (std::size_t g = from; g < to; ++g) std::sort(a + start[g], a + start[g + 1], KeyLess);
  };
  std::future<void> upper = std::async(std::launch::async, sortGroups, middle, groups);
  sortGroups(0, middle);
  upper.get();
}

namespace {
constexpr std::size_t kSmallPagesBytes = std::size_t{8} << 20;
}  // namespace

void Book::FreeDeleter::operator()(BookEntry* p) const { std::free(p); }

Book::Book(std::int32_t capacity) { Reset(capacity); }

void Book::Reset(std::int32_t capacity) {
  if (capacity < 0) capacity = 0;
  // calloc hands out untouched zero pages for a large block, so the full 10,000,000-entry array
  // costs memory only where entries are actually written.
  entries_.reset();
  auto* block = static_cast<BookEntry*>(std::calloc(static_cast<std::size_t>(capacity) + 1, sizeof(BookEntry)));
  if (block == nullptr) throw std::bad_alloc();
  // The walks look positions up all over the array: a large book is held in 2 MB pages. The first
  // few megabytes keep small pages, so that a small book takes no more memory than it fills.
  const std::size_t bytes = (static_cast<std::size_t>(capacity) + 1) * sizeof(BookEntry);
  if (bytes > kSmallPagesBytes) {
    AdviseHugePages(reinterpret_cast<std::uint8_t*>(block) + kSmallPagesBytes, bytes - kSmallPagesBytes);
  }
  entries_.reset(block);
  capacity_ = capacity;
  entryCount_ = 0;
  sortedCount_ = 0;
  batchDepth_ = 0;
  staged_.Clear();
  InvalidateIndex();
  DropFollowed();
}

int Book::CompareKeys(const std::uint8_t* a, const std::uint8_t* b) {
  for (int i = 0; i < 8; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? 0 : 1;
  }
  return 2;
}

void Book::BuildIndex() const {
  constexpr std::uint32_t kBuckets = 1u << kIndexBits;
  bucketStart_.resize(kBuckets + 1);
  const BookEntry* a = entries_.get();
  std::int32_t i = 0;
  for (std::uint32_t p = 0; p <= kBuckets; ++p) {
    while (i < sortedCount_ && (KeyNumber(a[i]) >> (64 - kIndexBits)) < p) ++i;
    bucketStart_[p] = i;
  }
  indexValid_ = true;
}

void Book::ShiftIndex(std::uint64_t key, std::int32_t delta) {
  if (!indexValid_) return;
  // Buckets above the key's own start behind the inserted or removed entry.
  for (std::size_t p = (key >> (64 - kIndexBits)) + 1; p < bucketStart_.size(); ++p) bucketStart_[p] += delta;
}

std::int32_t Book::GuessInBucket(std::uint64_t key, std::int32_t lo, std::int32_t hi) {
  const std::uint64_t offset = (key << kIndexBits) >> 40;  // the next 24 bits of the key
  return lo + static_cast<std::int32_t>((offset * static_cast<std::uint64_t>(hi - lo)) >> 24);
}

std::int32_t Book::LowerBoundSorted(std::uint64_t key) const {
  const BookEntry* a = entries_.get();
  if (sortedCount_ < kIndexMinEntries) return LowerBound(a, sortedCount_, key);
  if (!indexValid_) BuildIndex();
  const std::uint64_t p = key >> (64 - kIndexBits);
  std::int32_t lo = bucketStart_[p];
  std::int32_t hi = bucketStart_[p + 1];
  if (hi - lo > 8) {
    // The key's place if the bucket's keys were spread evenly, then outwards in doubling steps
    // until the key is bracketed: [lo, hi) holds the answer throughout.
    const std::int32_t guess = GuessInBucket(key, lo, hi);
    if (KeyNumber(a[guess]) < key) {
      lo = guess + 1;
      for (std::int32_t step = 1; guess + step < hi; step *= 2) {
        if (KeyNumber(a[guess + step]) >= key) {
          hi = guess + step;
          break;
        }
        lo = guess + step + 1;
      }
    } else {
      hi = guess;
      for (std::int32_t step = 1; guess - step >= lo; step *= 2) {
        if (KeyNumber(a[guess - step]) < key) {
          lo = guess - step + 1;
          break;
        }
        hi = guess - step;
      }
    }
  }
  return lo + LowerBound(a + lo, hi - lo, key);
}

std::int32_t Book::FindEntry(const EntryKey& key) const {
  const std::uint64_t k = KeyNumber(key);
  // Only [0, sortedCount_) is searched, so the slot after the last entry never matches.
  const std::int32_t pos = LowerBoundSorted(k);
  if (pos < sortedCount_ && KeyNumber(entries_[pos]) == k) return pos;
  return staged_.Find(k);
}

std::int32_t Book::FindInsertPosition(const EntryKey& key) const { return LowerBoundSorted(KeyNumber(key)); }

void Book::PrefetchPositionEntries(const Hash8& position) const {
  if (!indexValid_ || sortedCount_ < kIndexMinEntries) return;
  const std::uint64_t key = KeyNumber(MakeEntryKey(position, Hash8{}));
  const std::uint64_t p = key >> (64 - kIndexBits);
  const std::int32_t lo = bucketStart_[p];
  const std::int32_t hi = bucketStart_[p + 1];
  // Where LowerBoundSorted starts looking, and the lines on either side that its search and the
  // position's further entries may need.
  const std::int32_t at = hi - lo > 8 ? GuessInBucket(key, lo, hi) : lo;
  __builtin_prefetch(&entries_[std::max(at - 5, 0)]);
  __builtin_prefetch(&entries_[at]);
  __builtin_prefetch(&entries_[std::min(at + 5, sortedCount_ - 1)]);
}

void Book::PrefetchPositionIndex(const Hash8& position) const {
  if (!indexValid_ || sortedCount_ < kIndexMinEntries) return;
  const std::uint64_t key = KeyNumber(MakeEntryKey(position, Hash8{}));
  __builtin_prefetch(&bucketStart_[key >> (64 - kIndexBits)]);
}

Book::PositionEntries Book::FindPositionEntries(const Hash8& position) const {
  const std::uint64_t first = KeyNumber(MakeEntryKey(position, Hash8{}));
  const std::uint64_t last = first | 0xFFFF;
  PositionEntries range;
  range.first = LowerBoundSorted(first);
  // A position has a few dozen entries at most in a real book: step over them, and search only
  // when the range goes on longer.
  std::int32_t end = range.first;
  const std::int32_t stepLimit = std::min(sortedCount_, range.first + kRangeSteps);
  while (end < stepLimit && KeyNumber(entries_[end]) <= last) ++end;
  if (end == stepLimit && end < sortedCount_ && KeyNumber(entries_[end]) <= last) {
    // The position 0xFFFFFFFFFFFF has no next key to search for: its range runs to the end.
    end = last == ~std::uint64_t{0} ? sortedCount_ : LowerBoundSorted(last + 1);
  }
  range.end = end;
  return range;
}

std::int32_t Book::FindEntryInRange(const PositionEntries& range, const EntryKey& key) const {
  const std::uint64_t k = KeyNumber(key);
  const std::int32_t pos = range.first + LowerBound(entries_.get() + range.first, range.end - range.first, k);
  if (pos < range.end && KeyNumber(entries_[pos]) == k) return pos;
  return staged_.Find(k);
}

std::int32_t Book::Insert(const EntryKey& key, std::uint8_t flags) {
  if (full()) return -1;
  BookEntry entry{};
  std::memcpy(entry.key, key.data(), 8);
  entry.value = kNoValue;
  entry.flags = flags;
  entry.weight = 1;

  ++layoutVersion_;
  if (inBatch()) {
    const std::int32_t index = entryCount_;
    entries_[index] = entry;
    staged_.Set(KeyNumber(key), index);
    ++entryCount_;
    return index;
  }

  const std::int32_t pos = FindInsertPosition(key);
  // Outside a batch nothing is staged, so pos..entryCount_ - 1 is the whole tail; the spare slot
  // at capacity_ makes room for the shift even when one place is left.
  std::memmove(&entries_[pos + 1], &entries_[pos], static_cast<std::size_t>(entryCount_ - pos) * sizeof(BookEntry));
  entries_[pos] = entry;
  ShiftIndex(KeyNumber(key), 1);
  if (followed_ != nullptr && *followed_ >= pos && *followed_ < entryCount_) ++*followed_;
  ++entryCount_;
  ++sortedCount_;
  return pos;
}

bool Book::InsertSortedNew(const std::vector<std::uint64_t>& keys, std::uint8_t flags, std::uint8_t weight) {
  if (stagedCount() > 0 || keys.size() > static_cast<std::size_t>(capacity_ - entryCount_)) return false;
  if (keys.empty()) return true;
  BookEntry* const a = entries_.get();
  const auto added = static_cast<std::int32_t>(keys.size());
  // The followed entry moves up by the number of new keys below its own.
  if (followed_ != nullptr && *followed_ >= 0 && *followed_ < entryCount_) {
    const std::uint64_t followedKey = KeyNumber(a[*followed_]);
    *followed_ += static_cast<std::int32_t>(std::lower_bound(keys.begin(), keys.end(), followedKey) - keys.begin());
  }
  // From the top down, so that every entry moves at most once and only upwards.
  std::int64_t i = entryCount_ - 1;
  std::int64_t j = added - 1;
  std::int64_t out = entryCount_ + added - 1;
  while (j >= 0) {
    const std::uint64_t k = keys[static_cast<std::size_t>(j)];
    if (i >= 0 && KeyNumber(a[i]) > k) {
      a[out--] = a[i--];
      continue;
    }
    BookEntry& e = a[out--];
    e = BookEntry{};
    const EntryKey key = EntryKeyOfNumber(k);
    std::memcpy(e.key, key.data(), 8);
    e.value = kNoValue;
    e.flags = flags;
    e.weight = weight;
    --j;
  }
  entryCount_ += added;
  sortedCount_ = entryCount_;
  InvalidateIndex();
  return true;
}

void Book::DeleteEntry(std::int32_t index) {
  ++layoutVersion_;
  std::optional<std::uint64_t> stagedKey;
  if (index >= sortedCount_) stagedKey = KeyNumber(entries_[index]);
  if (index < sortedCount_) ShiftIndex(KeyNumber(entries_[index]), -1);
  std::memmove(&entries_[index], &entries_[index + 1],
               static_cast<std::size_t>(entryCount_ - index - 1) * sizeof(BookEntry));
  --entryCount_;
  if (index < sortedCount_) --sortedCount_;
  // Inside a batch the staged entries above the deleted one moved down with the rest.
  if (!staged_.empty()) {
    if (stagedKey) staged_.Erase(*stagedKey);
    staged_.ForEachValue([index](std::int32_t& v) {
      if (v > index) --v;
    });
  }
}

std::int32_t Book::Compact(const std::function<bool(std::int32_t)>& keep) {
  MergeStaged();
  InvalidateIndex();
  std::int32_t kept = 0;
  const std::int32_t followed = followed_ != nullptr ? *followed_ : -1;
  std::int32_t newFollowed = -1;
  for (std::int32_t i = 0; i < entryCount_; ++i) {
    // keep(i) may look at entry i: writes only ever go to indexes below i.
    if (!keep(i)) continue;
    if (kept != i) entries_[kept] = entries_[i];
    if (i == followed) newFollowed = kept;
    ++kept;
  }
  const std::int32_t removed = entryCount_ - kept;
  entryCount_ = kept;
  sortedCount_ = kept;
  // The followed index follows its record, or is gone with it.
  if (followed >= 0) *followed_ = newFollowed;
  return removed;
}

void Book::SortBook(std::int32_t low, std::int32_t high, const SortProgress& progress) {
  if (low < 0 || high <= low) return;
  InvalidateIndex();
  const std::int64_t n = static_cast<std::int64_t>(high) - low + 1;
  // Large ranges report from inside the sort; a small one still shows its range once.
  if (progress && n < kProgressRangeSize) progress(low, high);
  int depthLimit = 0;
  for (std::int64_t m = n; m > 1; m >>= 1) depthLimit += 2;
  IntroSort(entries_.get(), low, high, depthLimit, progress);
}

void Book::SortStable() {
  MergeStaged();
  InvalidateIndex();
  std::stable_sort(entries_.get(), entries_.get() + entryCount_, KeyLess);
}

std::int32_t Book::RemoveDuplicateKeys() {
  if (entryCount_ < 2) return 0;
  std::int32_t kept = 1;
  for (std::int32_t i = 1; i < entryCount_; ++i) {
    if (KeyNumber(entries_[i]) == KeyNumber(entries_[kept - 1])) continue;
    if (kept != i) entries_[kept] = entries_[i];
    ++kept;
  }
  const std::int32_t removed = entryCount_ - kept;
  if (removed == 0) return 0;
  InvalidateIndex();
  entryCount_ = kept;
  sortedCount_ = kept;
  DropFollowed();  // its record may have moved
  return removed;
}

bool Book::IsSorted() const {
  for (std::int32_t i = 1; i < entryCount_; ++i) {
    if (KeyNumber(entries_[i - 1]) > KeyNumber(entries_[i])) return false;
  }
  return true;
}

bool Book::PrepareLoad(std::int32_t n) {
  if (n < 0 || n > capacity_) return false;
  InvalidateIndex();
  staged_.Clear();
  batchDepth_ = 0;
  entryCount_ = n;
  sortedCount_ = n;
  DropFollowed();
  return true;
}

void Book::BeginBatch() { ++batchDepth_; }

void Book::EndBatch() {
  if (batchDepth_ == 0) return;
  if (--batchDepth_ == 0) MergeStaged();
}

void Book::MergeStaged() {
  if (sortedCount_ == entryCount_) {
    staged_.Clear();
    return;
  }
  BookEntry* const a = entries_.get();
  const std::int32_t sorted = sortedCount_;
  const std::int32_t total = entryCount_;

  // Remember where the followed entry belongs among equal keys so it can be found after the merge.
  const bool trackFollowed = followed_ != nullptr && *followed_ >= 0 && *followed_ < total;
  std::uint64_t followedKey = 0;
  std::int32_t rankAmongEqual = 0;
  if (trackFollowed) {
    followedKey = KeyNumber(a[*followed_]);
    const std::int32_t first = LowerBound(a, sorted, followedKey);
    if (*followed_ < sorted) {
      rankAmongEqual = *followed_ - first;
    } else {
      // Staged entries land behind sorted ones of the same key.
      std::int32_t past = first;
      while (past < sorted && KeyNumber(a[past]) == followedKey) ++past;
      rankAmongEqual = past - first;
    }
  }

  // The staged run is sorted through (key, index) pairs into a buffer, then merged with the
  // sorted entries from the top down. Sorted entries below the smallest staged key never move.
  std::vector<KeyedIndex> order(static_cast<std::size_t>(total - sorted));
  for (std::int32_t i = sorted; i < total; ++i) order[static_cast<std::size_t>(i - sorted)] = {KeyNumber(a[i]), i};
  SortByKey(order);
  std::vector<BookEntry> run(order.size());
  for (std::size_t j = 0; j < order.size(); ++j) run[j] = a[order[j].index];
  std::int64_t i = sorted - 1;
  std::int64_t j = static_cast<std::int64_t>(run.size()) - 1;
  std::int64_t out = total - 1;
  while (j >= 0) {
    if (i >= 0 && KeyNumber(a[i]) > KeyNumber(run[static_cast<std::size_t>(j)])) {
      a[out--] = a[i--];
    } else {
      a[out--] = run[static_cast<std::size_t>(j--)];
    }
  }
  sortedCount_ = total;
  staged_.Clear();
  InvalidateIndex();

  if (trackFollowed) *followed_ = LowerBound(a, total, followedKey) + rankAmongEqual;
}

}  // namespace vbm
