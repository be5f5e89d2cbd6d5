// The in-memory book: one array of records sorted by key, searched by binary search.
//
// Batches: an import inserts hundreds of thousands of entries one at a time. Shifting the array
// for each would make it quadratic, so inside a batch new entries are appended behind the sorted
// part (found again through a hash index) and merged into place in one pass when the batch ends.
// Every index handed out stays valid until the batch ends; a followed index (FollowIndex) is
// carried across the merge. Outside a batch an insertion shifts the entries above it, as a single edit should.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "book/book_entry.h"
#include "platform/key_index.h"

namespace vbm {

// Progress of a sort: the range being sorted (low, high), reported now and then.
using SortProgress = std::function<void(std::int64_t low, std::int64_t high)>;

// Sorts `count` records by key where they stand (records of equal keys in no particular order):
// spread by the keys' top bits first, then the groups sorted on two threads. For an import's
// gathered entries.
void SortEntriesByKey(BookEntry* entries, std::size_t count);

class Book {
 public:
  static constexpr std::int32_t kDefaultCapacity = 10'000'000;

  explicit Book(std::int32_t capacity = kDefaultCapacity);

  // Empties the book and sets a new capacity; the array holds capacity + 1 zeroed slots.
  void Reset(std::int32_t capacity = kDefaultCapacity);

  std::int32_t capacity() const { return capacity_; }
  std::int32_t entryCount() const { return entryCount_; }
  bool full() const { return entryCount_ >= capacity_; }

  BookEntry& operator[](std::int32_t i) { return entries_[i]; }
  const BookEntry& operator[](std::int32_t i) const { return entries_[i]; }
  BookEntry* data() { return entries_.get(); }
  const BookEntry* data() const { return entries_.get(); }

  // 0 when a < b, 1 when a > b, 2 when equal; bytes compared as unsigned numbers.
  static int CompareKeys(const std::uint8_t* a, const std::uint8_t* b);

  // Index of the entry with this key, or -1.
  std::int32_t FindEntry(const EntryKey& key) const;
  std::int32_t FindEntry(const Hash8& position, const Hash8& move) const {
    return FindEntry(MakeEntryKey(position, move));
  }
  // Index at which the key belongs in the sorted part (0 .. sorted count).
  std::int32_t FindInsertPosition(const EntryKey& key) const;

  // The entries of one position: the key begins with the position's 6 hash bytes, so in the
  // sorted part they lie side by side in [first, end). A walk that looks up every move of a
  // position searches the index once for the range and then only the few entries inside it.
  struct PositionEntries {
    std::int32_t first = 0;
    std::int32_t end = 0;
    bool empty() const { return first == end; }
  };
  PositionEntries FindPositionEntries(const Hash8& position) const;
  // Starts loading where FindPositionEntries will look for the position, so that the cache miss
  // overlaps other work. Does nothing before the index is built.
  void PrefetchPositionEntries(const Hash8& position) const;
  // Starts loading what PrefetchPositionEntries reads first, a step before it.
  void PrefetchPositionIndex(const Hash8& position) const;
  // The index FindEntry gives for the key, looked for inside the range of its position (as
  // FindPositionEntries gave it with the book unchanged since, see layoutVersion); staged
  // entries of an open batch are looked up as FindEntry does.
  std::int32_t FindEntryInRange(const PositionEntries& range, const EntryKey& key) const;
  // Entries inserted in an open batch and not merged yet; they lie outside every range.
  std::int32_t stagedCount() const { return entryCount_ - sortedCount_; }
  // Counts the changes that move entries to other indexes or change which indexes are in use
  // (insertion, deletion, sorting, merging, loading), so that ranges and indexes held across
  // other work can be looked up again when it changed.
  std::uint64_t layoutVersion() const { return layoutVersion_; }

  // Inserts a new entry (weight 1, no value, the given flags) for a key known to be missing and
  // returns its index, or -1 when the book is full.
  std::int32_t Insert(const EntryKey& key, std::uint8_t flags);

  // Inserts entries for `keys` (ascending key numbers, none of them in the book) in one merge pass,
  // each with no value and the given flags and weight; the followed index is carried along. Needs no
  // staged entries and room for all of them: false (and nothing changed) otherwise.
  bool InsertSortedNew(const std::vector<std::uint64_t>& keys, std::uint8_t flags, std::uint8_t weight);

  // The unused slots above the entries (capacity - entryCount of them), for an import to gather
  // new entries in before it inserts them in one merge: anything that adds entries writes over
  // them. Using them costs no memory the book would not take once the entries are in.
  BookEntry* spareSlots() { return entries_.get() + entryCount_; }
  std::int32_t spareSlotCount() const { return capacity_ - entryCount_; }

  // Removes one entry; the entries above move down. The slot that falls out of use is not cleared.
  void DeleteEntry(std::int32_t index);

  // Keeps, in order, the entries for which keep(index) is true; returns how many were removed.
  std::int32_t Compact(const std::function<bool(std::int32_t)>& keep);

  // Sorts entries low..high ascending (bounded recursion, no quadratic case).
  void SortBook(std::int32_t low, std::int32_t high, const SortProgress& progress = {});

  // Sorts the whole book keeping records of equal keys in their present order.
  void SortStable();

  // True when no neighbouring pair is out of order (equal neighbours are fine).
  bool IsSorted() const;

  // In a sorted book, keeps the first record of each run of equal keys; returns how many went.
  std::int32_t RemoveDuplicateKeys();

  // Bulk load: makes room for n records at the start of the array and sets the count to n.
  // The caller fills data()[0..n) and then sorts when needed. Returns false when n > capacity.
  bool PrepareLoad(std::int32_t n);

  // Batches of insertions (see above). Nested calls are counted.
  void BeginBatch();
  void EndBatch();
  bool inBatch() const { return batchDepth_ > 0; }

  // An index the caller keeps into the book (an entry it shows or works on), carried to
  // its entry's new place by insertions, batch merges and Compact (-1 when Compact drops the
  // entry), and set to -1 by Reset, PrepareLoad and RemoveDuplicateKeys. DeleteEntry and the sorts
  // leave it alone: their callers look their entries up again. `index` (nullptr: none) must
  // outlive the book or be replaced; a moved book takes the pointer with it.
  void FollowIndex(std::int32_t* index) { followed_ = index; }

 private:
  void MergeStaged();
  void DropFollowed() {
    if (followed_ != nullptr) *followed_ = -1;
  }

  // Bucket index over the sorted part: bucketStart_[p] is the first sorted entry whose key begins
  // with the 16-bit prefix p. Keys are hashes, spread evenly, so a lookup starts at the place the
  // key's value suggests within its bucket and touches two or three cache lines instead of the
  // twenty-odd of a plain binary search over a large book. Built on demand, kept up to date by
  // single insertions and deletions, and dropped by anything that reorders the array.
  static constexpr int kIndexBits = 16;
  static constexpr std::int32_t kIndexMinEntries = 1 << 15;
  std::int32_t LowerBoundSorted(std::uint64_t key) const;
  // Where a key would lie in the bucket [lo, hi) if the bucket's keys were spread evenly.
  static std::int32_t GuessInBucket(std::uint64_t key, std::int32_t lo, std::int32_t hi);
  void BuildIndex() const;
  void ShiftIndex(std::uint64_t key, std::int32_t delta);
  // Every change of the entries' places drops the index and tells holders of ranges.
  void InvalidateIndex() {
    indexValid_ = false;
    ++layoutVersion_;
  }
  mutable std::vector<std::int32_t> bucketStart_;
  mutable bool indexValid_ = false;

  struct FreeDeleter {
    void operator()(BookEntry* p) const;
  };
  std::unique_ptr<BookEntry[], FreeDeleter> entries_;
  std::int32_t capacity_ = 0;
  std::int32_t entryCount_ = 0;
  std::int32_t sortedCount_ = 0;  // entries [0, sortedCount_) are in key order; the rest are staged
  std::uint64_t layoutVersion_ = 0;
  int batchDepth_ = 0;
  std::int32_t* followed_ = nullptr;  // see FollowIndex
  KeyIndex staged_;                   // key number -> index of a staged entry
};

}  // namespace vbm
