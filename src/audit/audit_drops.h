// The moves that lose: after MiniMax, a book move that would be played (weight above 0) whose
// value is worse than the best move of its position by more than a threshold.
#pragma once

#include <cstdint>
#include <vector>

#include "audit/audit_walk.h"

namespace vbm {

class Book;

struct AuditDrop {
  std::int32_t move = -1;  // the move, an index into AuditTree::moves
  std::int32_t best = -1;  // the best move of the same position
  std::int32_t value = 0;  // stored values: from the point of view of the side that moves
  std::int32_t bestValue = 0;
  std::int32_t difference = 0;  // bestValue - value
};

// The drops of every position of the tree, largest difference first (of equal ones, in the order
// the walk finished them). The best move of a position is its book move with the highest value,
// disabled moves included: a better move the book does not play is what the report is for. Moves
// without a value take no part.
std::vector<AuditDrop> FindDrops(const AuditTree& tree, const Book& book, int threshold);

}  // namespace vbm
