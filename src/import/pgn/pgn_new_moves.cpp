#include "import/pgn/pgn_new_moves.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "import/pgn/pgn_new_move_insert.h"

namespace vbm {

namespace {

// A gathered move keeps its games (24 bits, stopping at the largest) and its earliest ply (8
// bits, stopping at 255) in the value, flags and weight bytes of its slot.
constexpr std::uint32_t kMostGames = (std::uint32_t{1} << 24) - 1;
constexpr int kLatestPly = 255;

std::uint32_t Packed(const BookEntry& e) {
  std::uint32_t v;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&e) + 8, 4);
  return v;
}
std::uint32_t GamesOf(const BookEntry& e) { return Packed(e) & kMostGames; }
int PlyOf(const BookEntry& e) { return static_cast<int>(Packed(e) >> 24); }
void Set(BookEntry& e, std::uint64_t games, int ply) {
  const std::uint32_t v = static_cast<std::uint32_t>(std::min<std::uint64_t>(games, kMostGames)) |
                          (static_cast<std::uint32_t>(std::clamp(ply, 0, kLatestPly)) << 24);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&e) + 8, &v, 4);
}

}  // namespace

bool PgnNewMoves::Add(std::uint64_t key, int ply) {
  const auto spare = static_cast<std::size_t>(std::max(book_.spareSlotCount(), 0));
  if (used_ >= nextCompaction_ || used_ == spare) Compact();
  if (used_ == spare) return false;
  BookEntry& e = book_.spareSlots()[used_++];
  const EntryKey k = EntryKeyOfNumber(key);
  std::memcpy(e.key, k.data(), 8);
  Set(e, 1, ply);
  highWater_ = std::max(highWater_, used_);
  return true;
}

void PgnNewMoves::Compact() {
  BookEntry* const slots = book_.spareSlots();
  const std::size_t before = used_;
  SortEntriesByKey(slots, used_);
  // The book's sorted entries are walked alongside; staged ones of an enclosing batch are looked up.
  const bool sortedBook = book_.stagedCount() == 0;
  std::int32_t at = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < used_;) {
    const std::uint64_t key = KeyNumber(slots[i]);
    std::uint64_t games = 0;
    int ply = kLatestPly;
    std::size_t j = i;
    for (; j < used_ && KeyNumber(slots[j]) == key; ++j) {
      games += GamesOf(slots[j]);
      ply = std::min(ply, PlyOf(slots[j]));
    }
    bool inBook;
    if (sortedBook) {
      while (at < book_.entryCount() && KeyNumber(book_[at]) < key) ++at;
      inBook = at < book_.entryCount() && KeyNumber(book_[at]) == key;
    } else {
      inBook = book_.FindEntry(EntryKeyOfNumber(key)) >= 0;
    }
    if (!inBook) {
      slots[kept] = slots[i];
      Set(slots[kept], games, ply);
      ++kept;
    }
    i = j;
  }
  used_ = kept;
  // Each compaction sorts everything gathered: after one that found few repeats (distinct games)
  // the next waits until the slots run out or the memory limit asks for one.
  nextCompaction_ =
      8 * kept > 7 * before ? std::numeric_limits<std::size_t>::max() : std::max(kFewestBeforeCompacting, 2 * kept);
}

void PgnNewMoves::Drain(const std::function<void(const PgnNewMove&)>& f) {
  Compact();
  const BookEntry* const slots = book_.spareSlots();
  for (std::size_t i = 0; i < used_; ++i) {
    f(PgnNewMove{KeyNumber(slots[i]), GamesOf(slots[i]), static_cast<std::uint16_t>(PlyOf(slots[i]))});
  }
  used_ = 0;
  nextCompaction_ = kFewestBeforeCompacting;
}

std::int64_t PgnNewMoves::InsertIntoBook(std::vector<std::uint64_t>* inserted) {
  Compact();
  const auto total = static_cast<std::int64_t>(used_);
  // An eighth at a time: each chunk moves the entries above its smallest key once more, and its
  // keys take 8 bytes a move beside the book. Staged entries of an enclosing batch are merged in
  // by single insertions that would write over the slots: then every key is taken out first.
  constexpr std::size_t kSmallestChunk = std::size_t{1} << 16;
  const std::size_t chunk = book_.stagedCount() == 0 ? std::max(kSmallestChunk, used_ / 8) : used_;
  std::vector<std::uint64_t> keys;
  for (std::size_t taken = 0; taken < static_cast<std::size_t>(total);) {
    // The smallest keys left lie at the start of the spare slots, which move up with every chunk.
    const BookEntry* const slots = book_.spareSlots();
    const std::size_t n = std::min(chunk, static_cast<std::size_t>(total) - taken);
    keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = KeyNumber(slots[i]);
    InsertMarkedNew(book_, keys, inserted);
    taken += n;
  }
  used_ = 0;
  nextCompaction_ = kFewestBeforeCompacting;
  return total;
}

}  // namespace vbm
