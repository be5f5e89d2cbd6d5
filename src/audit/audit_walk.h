// What the engine audit needs of the book walk: the moves below the current position as a tree,
// the leaves an engine is to evaluate, and the MiniMax pass over that tree. The only file of the
// audit that walks the book, and it walks it once: a second walk for MiniMax would cost as much as
// the first, and a rerun from a full cache is meant to take no more than about two MiniMax runs.
//
// A leaf is a book move with weight above 0 whose resulting position has no enabled book move
// (no move of that position with an entry of weight above 0). Leaves leading to the same position
// (transpositions) share one AuditLeaf, so that the position is evaluated once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chess/hash.h"
#include "chess/position.h"

namespace vbm {

class RunContext;

struct AuditMove {
  std::int32_t entry = -1;   // its book entry
  std::uint16_t word = 0;    // the move as generated (castling onto the rook)
  std::int32_t parent = -1;  // the move played before it, -1 for a move of the walk's position
};

struct AuditLeaf {
  Hash8 hash{};                     // of the position after the move
  Position position;                // the position after the move
  std::vector<std::int32_t> moves;  // the leaf moves leading there, as indexes into AuditTree::moves
};

// A move whose position the walk had walked before through another move order: the reply `move`
// found there counts for `parent` as if it had been walked below it.
struct AuditReachedBefore {
  std::int32_t move = -1;    // index into AuditTree::moves
  std::int32_t parent = -1;  // index into AuditTree::moves, always above `move`
};

struct AuditTree {
  // Every move the walk followed, each entry once, a move's replies before the move itself.
  std::vector<AuditMove> moves;
  std::vector<AuditLeaf> leaves;  // in the order the walk finished them
  bool cancelled = false;         // the walk was stopped: the tree is incomplete

  // Replies found at positions walked before, in the order of their `move`.
  std::vector<AuditReachedBefore> reachedBefore;
};

// Walks the book from the session's current position. Writes nothing to the analysis text; the
// board ends where it started.
AuditTree CollectAuditTree(RunContext& context);

// MiniMax (code 4) over the moves of the tree: the values backed up exactly as the walk from the
// tree's position backs them up, without walking the book again (the tree is that walk, and the
// book may have changed only in its values since). `jumps` gets the lines of the moves whose value
// differs from the one below by more than `jump`, as the Analysis menu's MiniMax lists them.
void BackUpValues(RunContext& run, const AuditTree& tree, int jump, std::string& jumps);

// The moves from the walk's position to `move` of the tree, in playing order.
std::vector<std::uint16_t> MovesTo(const AuditTree& tree, std::int32_t move);

}  // namespace vbm
