#include "import/pgn_new_move_insert.h"

#include <map>
#include <vector>

#include "import/pgn_reader.h"

namespace vbm {

namespace {

// Tells, for keys in ascending order, whether the book has them: the sorted entries are walked
// alongside; entries staged by an enclosing batch are looked up.
class BookLookup {
 public:
  explicit BookLookup(const Book& book) : book_(book), sorted_(book.stagedCount() == 0) {}

  bool Has(std::uint64_t key) {
    if (!sorted_) return book_.FindEntry(EntryKeyOfNumber(key)) >= 0;
    while (at_ < book_.entryCount() && KeyNumber(book_[at_]) < key) ++at_;
    return at_ < book_.entryCount() && KeyNumber(book_[at_]) == key;
  }

 private:
  const Book& book_;
  const bool sorted_;
  std::int32_t at_ = 0;
};

// How many moves were played in how many games: a count per number of games, kept in an array
// for the usual small numbers.
class GamesHistogram {
 public:
  void Count(std::uint32_t games) {
    if (games < kSmall) {
      ++small_[games];
    } else {
      ++large_[games];
    }
  }

  // The fewest games a move needs to go in, and how many moves of exactly that many go in, when
  // `room` (> 0) moves are taken, most games first.
  struct Cut {
    std::uint32_t games = 0;
    std::int64_t takenAtCut = 0;
  };
  Cut CutFor(std::int64_t room) const {
    Cut cut;
    const auto take = [&](std::uint32_t games, std::int64_t moves) {
      if (room == 0 || moves == 0) return;
      cut.games = games;
      cut.takenAtCut = std::min(room, moves);
      room -= cut.takenAtCut;
    };
    for (auto it = large_.rbegin(); it != large_.rend(); ++it) take(it->first, it->second);
    for (std::uint32_t g = kSmall; g-- > 0;) take(g, small_[g]);
    return cut;
  }

 private:
  static constexpr std::uint32_t kSmall = 1024;
  std::vector<std::int64_t> small_ = std::vector<std::int64_t>(kSmall);
  std::map<std::uint32_t, std::int64_t> large_;
};

}  // namespace

NewMoveInsertion InsertNewMoves(Book& book, const NewMoveStream& moves) {
  NewMoveInsertion result;
  const std::int64_t room = book.capacity() - book.entryCount();
  std::vector<std::uint64_t> keys;
  GamesHistogram histogram;
  std::int64_t missing = 0;
  {
    BookLookup lookup(book);
    moves([&](const PgnNewMove& m) {
      if (lookup.Has(m.key)) return;
      if (missing < room) keys.push_back(m.key);
      histogram.Count(m.games);
      ++missing;
    });
  }
  if (missing > room) {
    // A second pass keeps the moves of most games: all above the cut, and at the cut the first
    // in key order until the room is full.
    keys.clear();
    if (room > 0) {
      const GamesHistogram::Cut cut = histogram.CutFor(room);
      std::int64_t atCut = 0;
      BookLookup lookup(book);
      moves([&](const PgnNewMove& m) {
        if (m.games < cut.games || lookup.Has(m.key)) return;
        if (m.games == cut.games && atCut++ >= cut.takenAtCut) return;
        keys.push_back(m.key);
      });
    }
  }
  result.inserted = static_cast<std::int64_t>(keys.size());
  result.didNotFit = missing - result.inserted;
  InsertMarkedNew(book, keys);
  return result;
}

void InsertMarkedNew(Book& book, const std::vector<std::uint64_t>& keys) {
  if (!book.InsertSortedNew(keys, kNewFromPgnMarker, 0)) {
    // Staged entries of an enclosing batch: one at a time.
    for (const std::uint64_t k : keys) {
      const std::int32_t i = book.Insert(EntryKeyOfNumber(k), kNewFromPgnMarker);
      if (i >= 0) book[i].weight = 0;
    }
  }
  book.unsavedChanges += static_cast<std::int32_t>(keys.size());
}

}  // namespace vbm
