// The end of a PGN reading's book side: the moves it played that the book lacks go into the book
// in one batch, marked new (flags kNewFromPgnMarker, weight 0), so that the merge finds every
// imported position by walking the book.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "book/book_store.h"
#include "import/pgn/pgn_new_moves.h"

namespace vbm {

struct NewMoveInsertion {
  std::int64_t inserted = 0;
  std::int64_t didNotFit = 0;  // moves the book lacked and had no room for
};

// Calls its argument for every move, in key order, each key once.
using NewMoveStream = std::function<void(const std::function<void(const PgnNewMove&)>&)>;

// Inserts the moves of `moves` the book lacks. When the book has no room for all of them, the
// moves played in most games go in first; of moves played equally often, those played nearer the
// start, and then those of smaller key. A move is thus never chosen over the moves that lead to
// it (they were played in at least as many games, earlier), so the chosen moves hang together
// from the start position. `moves` is gone through once, or twice when room is short. `inserted`,
// when given, gets the keys of the entries inserted. The result counts every entry inserted, also
// when `moves` stopped early on an error: the caller counts them as changes of the book.
NewMoveInsertion InsertNewMoves(Book& book, const NewMoveStream& moves, std::vector<std::uint64_t>* inserted = nullptr);

// Inserts entries for `keys` (ascending, none in the book, room for all), marked new; appends
// the keys to `inserted` when given.
void InsertMarkedNew(Book& book, const std::vector<std::uint64_t>& keys,
                     std::vector<std::uint64_t>* inserted = nullptr);

}  // namespace vbm
