// The book move list: the book moves of the position with their annotations, flags, weights,
// values and the share of play each would get, a "---" separator, then the moves that are not in
// the book.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/book_move.h"
#include "core/book_move_rows.h"

namespace vbm {

// Computes the shares, sorts the entries 0..moveCount-1 of `list` in place (the list's order
// afterwards is the sort order) and returns the rows, book rows above the separator. An empty
// move list gives no rows at all (the caller keeps the previous ones).
ListTable BuildBookMoveTable(BookMoveList& list, int fullmoveNumber);

// The lines of that table, as the list shows them.
std::vector<std::string> BuildBookMoveLines(BookMoveList& list, int fullmoveNumber);

// The share of play of every entry of `list` in percent, in the list's order (0 for moves that
// are not in the book or get no share): the figures the list shows, unrounded.
struct BookShares {
  std::array<double, kMoveListSlots> normal{};
  std::array<double, kMoveListSlots> tournament{};
};
BookShares ComputeBookShares(const BookMoveList& list);

}  // namespace vbm
