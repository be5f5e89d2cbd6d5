#include "import/pgn_new_moves.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vbm {

namespace {

// Slots are compacted when they reach twice what the last compaction left, but not below this.
constexpr std::size_t kFewestBeforeCompacting = std::size_t{1} << 18;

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
  if (used_ >= std::max(2 * compacted_, kFewestBeforeCompacting) || used_ == spare) Compact();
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
  std::sort(slots, slots + used_, [](const BookEntry& a, const BookEntry& b) { return KeyNumber(a) < KeyNumber(b); });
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
  compacted_ = kept;
}

void PgnNewMoves::Drain(const std::function<void(const PgnNewMove&)>& f) {
  Compact();
  const BookEntry* const slots = book_.spareSlots();
  for (std::size_t i = 0; i < used_; ++i) f(PgnNewMove{KeyNumber(slots[i]), GamesOf(slots[i])});
  used_ = 0;
  compacted_ = 0;
}

std::vector<std::uint64_t> PgnNewMoves::TakeKeys() {
  Compact();
  std::vector<std::uint64_t> keys(used_);
  const BookEntry* const slots = book_.spareSlots();
  for (std::size_t i = 0; i < used_; ++i) keys[i] = KeyNumber(slots[i]);
  used_ = 0;
  compacted_ = 0;
  return keys;
}

}  // namespace vbm
