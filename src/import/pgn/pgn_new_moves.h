// The book moves a PGN reading plays that the book lacks, each with the number of games that
// played it and the earliest ply it was played at, gathered while the games are recorded and
// inserted in one batch when the reading ends (when the book has no room for all, those played
// in most games first, see pgn_new_move_insert.h).
//
// They are gathered in the book's spare slots, where they end up: a move costs the 12 bytes of
// the entry it becomes. Each game's move is appended; now and then the slots are sorted, repeated
// moves united with their games added, and the moves the book has dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "book/book_store.h"

namespace vbm {

struct PgnNewMove {
  std::uint64_t key = 0;    // the entry key as a number (KeyNumber): its order is the book's
  std::uint32_t games = 0;  // games that played the move (stops at the largest 32-bit number)
  std::uint16_t ply = 0;    // the earliest ply it was played at, 1 for a first move
  friend bool operator==(const PgnNewMove&, const PgnNewMove&) = default;
};

class PgnNewMoves {
 public:
  explicit PgnNewMoves(Book& book) : book_(book) {}

  bool empty() const { return used_ == 0; }
  // The memory the gathering has taken from the book's spare slots at most.
  std::size_t bytes() const { return highWater_ * sizeof(BookEntry); }

  // One more game plays the move `key` at `ply`. False when the spare slots are full of moves
  // the book lacks, each once: the caller writes them out (Drain) and adds the move again.
  bool Add(std::uint64_t key, int ply);

  // Hands out the moves in key order, each once with its games, and frees the slots.
  void Drain(const std::function<void(const PgnNewMove&)>& f);
  // Inserts the gathered moves into the book, marked new, and frees the slots; returns how many.
  // They go in a chunk at a time, the smallest keys first, so that only a chunk's keys are held
  // beside the book: the rest stay in the slots just above the growing entries. `inserted`, when
  // given, gets their keys.
  std::int64_t InsertIntoBook(std::vector<std::uint64_t>* inserted = nullptr);

 private:
  // Sorts the slots in use, unites repeated moves and drops the moves the book has.
  void Compact();

  Book& book_;
  // Slots are compacted when they reach twice what the last compaction left (not at all when it
  // found few repeats, until they run out), but not below this.
  static constexpr std::size_t kFewestBeforeCompacting = std::size_t{1} << 18;

  std::size_t used_ = 0;  // spare slots in use from the first
  std::size_t nextCompaction_ = kFewestBeforeCompacting;
  std::size_t highWater_ = 0;
};

}  // namespace vbm
