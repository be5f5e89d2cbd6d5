#include "import/pgn/pgn_new_move_insert.h"

#include <map>
#include <vector>

#include "import/pgn/pgn_read_options.h"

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

// How many moves share each rank (games, ply): in an array for the usual few games, in a map
// for more. Plies are counted up to 255 (the gathering keeps no more).
class RankHistogram {
 public:
  struct Rank {
    std::uint32_t games = 0;
    std::uint16_t ply = 0;
    // Ranks go from the best: most games, then the earliest ply.
    bool Before(const Rank& o) const { return games != o.games ? games > o.games : ply < o.ply; }
    friend bool operator==(const Rank&, const Rank&) = default;
  };
  static Rank RankOf(const PgnNewMove& m) {
    return Rank{m.games, static_cast<std::uint16_t>(std::min<std::uint32_t>(m.ply, kEarlyPlies - 1))};
  }

  void Count(const PgnNewMove& m) {
    const Rank r = RankOf(m);
    if (r.games < kFewGames) {
      ++small_[r.games * kEarlyPlies + r.ply];
    } else {
      ++large_[Key(r)];
    }
  }

  // The worst rank that goes in, and how many moves of exactly that rank go in, when `room`
  // (> 0) moves are taken best first.
  struct Cut {
    Rank rank;
    std::int64_t takenAtCut = 0;
  };
  Cut CutFor(std::int64_t room) const {
    Cut cut;
    const auto take = [&](Rank rank, std::int64_t moves) {
      if (room == 0 || moves == 0) return;
      cut.rank = rank;
      cut.takenAtCut = std::min(room, moves);
      room -= cut.takenAtCut;
    };
    // The map's keys order its ranks from the worst; they all have more games than the array's.
    for (auto it = large_.rbegin(); it != large_.rend(); ++it) take(FromKey(it->first), it->second);
    for (std::uint32_t g = kFewGames; g-- > 0;) {
      for (std::uint32_t p = 0; p < kEarlyPlies; ++p)
        take(Rank{g, static_cast<std::uint16_t>(p)}, small_[g * kEarlyPlies + p]);
    }
    return cut;
  }

 private:
  static constexpr std::uint32_t kFewGames = 64;
  static constexpr std::uint32_t kEarlyPlies = 256;
  // A number that grows as the rank gets better.
  static std::uint64_t Key(Rank r) { return (std::uint64_t{r.games} << 16) | (0xFFFFu - r.ply); }
  static Rank FromKey(std::uint64_t k) {
    return Rank{static_cast<std::uint32_t>(k >> 16), static_cast<std::uint16_t>(0xFFFFu - (k & 0xFFFF))};
  }

  std::vector<std::int64_t> small_ = std::vector<std::int64_t>(kFewGames * kEarlyPlies);
  std::map<std::uint64_t, std::int64_t> large_;
};

}  // namespace

NewMoveInsertion InsertNewMoves(Book& book, const NewMoveStream& moves, std::vector<std::uint64_t>* inserted) {
  NewMoveInsertion result;
  const std::int64_t room = book.capacity() - book.entryCount();
  std::vector<std::uint64_t> keys;
  RankHistogram histogram;
  std::int64_t missing = 0;
  {
    BookLookup lookup(book);
    moves([&](const PgnNewMove& m) {
      if (lookup.Has(m.key)) return;
      if (missing < room) keys.push_back(m.key);
      histogram.Count(m);
      ++missing;
    });
  }
  if (missing > room) {
    // A second pass keeps the best ranked moves: all above the cut, and at the cut the first in
    // key order until the room is full.
    keys.clear();
    if (room > 0) {
      const RankHistogram::Cut cut = histogram.CutFor(room);
      std::int64_t atCut = 0;
      BookLookup lookup(book);
      moves([&](const PgnNewMove& m) {
        const RankHistogram::Rank rank = RankHistogram::RankOf(m);
        if (cut.rank.Before(rank) || lookup.Has(m.key)) return;
        if (rank == cut.rank && atCut++ >= cut.takenAtCut) return;
        keys.push_back(m.key);
      });
    }
  }
  result.inserted = static_cast<std::int64_t>(keys.size());
  result.didNotFit = missing - result.inserted;
  InsertMarkedNew(book, keys, inserted);
  return result;
}

void InsertMarkedNew(Book& book, const std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>* inserted) {
  if (!book.InsertSortedNew(keys, kNewFromPgnMarker, 0)) {
    // Staged entries of an enclosing batch: one at a time.
    for (const std::uint64_t k : keys) {
      const std::int32_t i = book.Insert(EntryKeyOfNumber(k), kNewFromPgnMarker);
      if (i >= 0) book[i].weight = 0;
    }
  }
  if (inserted != nullptr) inserted->insert(inserted->end(), keys.begin(), keys.end());
}

}  // namespace vbm
