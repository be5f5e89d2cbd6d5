// The book data of generated moves: each move of a list looked up in the book.
#pragma once

#include "book/book_store.h"
#include "chess/hash.h"
#include "core/book_move.h"

namespace vbm {

// Fills inBook, flags, weight and value of every entry of `list` (the moves of `pos`, whose hash
// is `positionHash`) from its book entry; moves without one get the defaults of a move not in
// the book. Generated moves never start on an empty square, so no move hash is reported here.
void LookUpBookMoves(const Book& book, const Position& pos, const Hash8& positionHash, BookMoveList& list);

}  // namespace vbm
