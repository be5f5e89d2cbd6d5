// The book moves below a move: what deleting the move would leave out of reach of the line.
#pragma once

#include <cstdint>
#include <string>

#include "book/book_store.h"
#include "chess/position.h"

namespace vbm {

// The book entries reachable from `pos` through book moves, each counted once (a transposition
// too), leaving out the entry `excluded`: the move whose deletion is asked about.
std::int64_t CountBookMovesBelow(const Book& book, const Position& pos, std::int32_t excluded);

// "Delete this move? The N book moves below it will be unreachable."
std::string DeleteQuestion(std::int64_t movesBelow);

}  // namespace vbm
