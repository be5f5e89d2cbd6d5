// Moves found from the two move-hash bytes a book key keeps of them.
//
// A book walk meets, at each position, the few entries stored for it and needs the moves behind
// them, in generation order. Generating all thirty-odd moves and hashing each costs far more than
// the rest of the step. For a few keys, a table names the moves (piece, from, to) that can carry
// each key at all, usually one, and only those are checked on the board; for many keys each own
// piece is asked whether any of its moves could carry one of them (one table probe per piece and
// key), and only such pieces have their moves generated and hashed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "chess/position.h"

namespace vbm {

// The first two bytes of the move hash of `moveWord` in `pos`, byte 0 in the high half: what the
// last two bytes of a book key hold of the move.
std::uint16_t MoveKeyBytes(const Position& pos, std::uint16_t moveWord);

// Replaces `out` with the moves GenerateMoves lists for `pos`, in the same order, that have one
// of `keys` as their MoveKeyBytes.
void MovesWithKeyBytes(const Position& pos, std::span<const std::uint16_t> keys, std::vector<std::uint16_t>& out);

}  // namespace vbm
