// A generated move paired with the data of its book entry: what the book move list counts, sorts
// and shows. The chess layer's move list holds the moves alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "book/book_entry.h"
#include "chess/movegen.h"

namespace vbm {

struct BookMove : MoveListEntry {
  bool inBook = false;
  std::int16_t value = kNoValue;  // as stored in the book entry
  std::int16_t weight = 1;        // 1 when not in the book
  std::uint8_t flags = 0;         // 0 when not in the book
};

struct BookMoveList {
  std::array<BookMove, kMoveListSlots> entries{};
  int moveCount = 0;

  BookMove& operator[](int i) { return entries[i]; }
  const BookMove& operator[](int i) const { return entries[i]; }
};

// Takes the moves of `moves` in their order; the book data of each slot stays as it was until
// it is looked up.
inline void AssignMoves(BookMoveList& list, const MoveList& moves) {
  for (int i = 0; i < moves.moveCount; ++i) static_cast<Move&>(list.entries[i]) = moves[i].move();
  list.moveCount = moves.moveCount;
}

// The index of the first entry moving from `from` to `to`, in the list's order at the time, if
// any; a king dragged onto its castling target (e1g1) finds the castling move onto the rook (e1h1).
std::optional<int> FindMoveBySquares(const Position& pos, const BookMoveList& list, int from, int to);

}  // namespace vbm
