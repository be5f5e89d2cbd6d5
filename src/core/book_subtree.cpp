#include "core/book_subtree.h"

#include <vector>

#include "chess/hash.h"
#include "chess/move_keys.h"
#include "chess/movegen.h"
#include "chess/moves.h"

namespace vbm {
namespace {

// Up to this many entries a position's moves are found from the entries' key bytes, as the book
// walk finds them; beyond it all moves are generated.
constexpr std::int32_t kKeyedRangeLimit = 16;

}  // namespace

std::int64_t CountBookMovesBelow(const Book& book, const Position& pos, std::int32_t excluded) {
  std::vector<bool> reached(static_cast<std::size_t>(book.entryCount()), false);
  if (excluded >= 0 && excluded < book.entryCount()) reached[static_cast<std::size_t>(excluded)] = true;
  std::int64_t count = 0;
  std::vector<Position> pending{pos};
  std::vector<std::uint16_t> keys;
  std::vector<std::uint16_t> words;
  MoveList all;
  while (!pending.empty()) {
    const Position here = pending.back();
    pending.pop_back();
    const Hash8 hash = ComputePositionHash(here);
    const Book::PositionEntries range = book.FindPositionEntries(hash);
    // Entries staged by an open batch lie outside every range: then every move is looked up.
    if (range.empty() && book.stagedCount() == 0) continue;
    words.clear();
    if (book.stagedCount() == 0 && range.end - range.first <= kKeyedRangeLimit) {
      keys.clear();
      for (std::int32_t i = range.first; i < range.end; ++i)
        keys.push_back(static_cast<std::uint16_t>(book[i].key[6] << 8 | book[i].key[7]));
      MovesWithKeyBytes(here, keys, words);
    } else {
      GenerateMoves(here, all);
      for (int i = 0; i < all.moveCount; ++i) words.push_back(all[i].word());
    }
    for (const std::uint16_t word : words) {
      const std::int32_t entry = book.FindEntryInRange(range, MakeEntryKey(hash, ComputeMoveHash(here, word)));
      if (entry < 0 || reached[static_cast<std::size_t>(entry)]) continue;
      reached[static_cast<std::size_t>(entry)] = true;
      ++count;
      pending.push_back(here);
      ApplyMove(pending.back(), MoveFromWord(word));
    }
  }
  return count;
}

std::string DeleteQuestion(std::int64_t movesBelow) {
  return "Delete this move? The " + std::to_string(movesBelow) + " book moves below it will be unreachable.";
}

}  // namespace vbm
