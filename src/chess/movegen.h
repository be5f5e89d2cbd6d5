// Pseudo-legal move generation. Nothing tests for check: moves that leave the own king attacked
// are listed, castling is listed whatever attacks the king's path, and kings can be taken.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "chess/position.h"
#include "chess/steps.h"

namespace vbm {

// One slot of the move list: the move alone (the book's data for it is kept above this layer).
struct MoveListEntry : Move {
  const Move& move() const { return *this; }
  std::uint16_t word() const { return Word(); }
};

inline constexpr int kMoveListSlots = 257;

struct MoveList {
  std::array<MoveListEntry, kMoveListSlots> entries{};
  int moveCount = 0;

  MoveListEntry& operator[](int i) { return entries[i]; }
  const MoveListEntry& operator[](int i) const { return entries[i]; }
};

// Rebuilds `list` for `pos` in generation order: source squares 0 (h1) to 63 (a8), each piece's
// deltas in table order, rays outwards, castling after the king's steps, promotions q, r, b, n.
// Only from, to and promotion are written. A full list stops growing (positions set up with far
// more pieces than a game can have); a pawn on its promotion rank has no push.
void GenerateMoves(const Position& pos, MoveList& list);

// The part of GenerateMoves' list that moves the piece on `square`, in the same order; empty when
// no piece of the side to move stands there.
void GeneratePieceMoves(const Position& pos, int square, MoveList& list);

// Whether GeneratePieceMoves(pos, move.from) lists `move`: the same rules for one move, without
// walking the piece's other moves.
bool IsPieceMove(const Position& pos, const Move& move);

// The index of the first entry moving from `from` to `to`, if any. A king dragged from e1/e8 to
// g1/c1/g8/c8 is looked up as the castling move onto the rook's square.
std::optional<int> FindMoveBySquares(const Position& pos, const MoveList& list, int from, int to);

// Whether (from, to, promotion) is one of the moves GenerateMoves lists for `pos`, castling asked
// as the king onto its own rook (e1h1). A move from an empty square, a piece that cannot move so,
// a promotion code above 4 and a pawn reaching the last rank without promotion are not.
bool IsGeneratedMove(const Position& pos, Move move);

}  // namespace vbm
