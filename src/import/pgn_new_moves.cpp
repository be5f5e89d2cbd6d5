#include "import/pgn_new_moves.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "import/pgn_new_move_insert.h"

namespace vbm {

namespace {

// A gathered move keeps its games in the value, flags and weight bytes of its slot.
std::uint32_t GamesOf(const BookEntry& e) {
  std::uint32_t games;
  std::memcpy(&games, reinterpret_cast<const std::uint8_t*>(&e) + 8, 4);
  return games;
}
void SetGames(BookEntry& e, std::uint32_t games) { std::memcpy(reinterpret_cast<std::uint8_t*>(&e) + 8, &games, 4); }

}  // namespace

bool PgnNewMoves::Add(std::uint64_t key) {
  const auto spare = static_cast<std::size_t>(std::max(book_.spareSlotCount(), 0));
  if (used_ >= nextCompaction_ || used_ == spare) Compact();
  if (used_ == spare) return false;
  BookEntry& e = book_.spareSlots()[used_++];
  const EntryKey k = EntryKeyOfNumber(key);
  std::memcpy(e.key, k.data(), 8);
  SetGames(e, 1);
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
    std::size_t j = i;
    for (; j < used_ && KeyNumber(slots[j]) == key; ++j) games += GamesOf(slots[j]);
    bool inBook;
    if (sortedBook) {
      while (at < book_.entryCount() && KeyNumber(book_[at]) < key) ++at;
      inBook = at < book_.entryCount() && KeyNumber(book_[at]) == key;
    } else {
      inBook = book_.FindEntry(EntryKeyOfNumber(key)) >= 0;
    }
    if (!inBook) {
      slots[kept] = slots[i];
      SetGames(slots[kept],
               static_cast<std::uint32_t>(std::min<std::uint64_t>(games, std::numeric_limits<std::uint32_t>::max())));
      ++kept;
    }
    i = j;
  }
  used_ = kept;
  // Each compaction sorts everything gathered: after one that found few repeats (distinct
  // games) the next waits longer.
  nextCompaction_ = std::max(kFewestBeforeCompacting, kept * (4 * kept > 3 * before ? 4 : 2));
}

void PgnNewMoves::Drain(const std::function<void(const PgnNewMove&)>& f) {
  Compact();
  const BookEntry* const slots = book_.spareSlots();
  for (std::size_t i = 0; i < used_; ++i) f(PgnNewMove{KeyNumber(slots[i]), GamesOf(slots[i])});
  used_ = 0;
  nextCompaction_ = kFewestBeforeCompacting;
}

std::int64_t PgnNewMoves::InsertIntoBook() {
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
    InsertMarkedNew(book_, keys);
    taken += n;
  }
  used_ = 0;
  nextCompaction_ = kFewestBeforeCompacting;
  return total;
}

}  // namespace vbm
