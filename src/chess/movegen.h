// Pseudo-legal move generation. Nothing tests for check: moves that leave the own king attacked
// are listed, castling is listed whatever attacks the king's path, and kings can be taken.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "chess/position.h"

namespace vbm {

// One slot of the move list: the move and, when generated with display updates on, its book data.
struct MoveListEntry : Move {
  bool inBook = false;
  std::int16_t value = -32768;  // as stored in the book entry; -32768 = no value
  std::int16_t weight = 1;      // 1 when not in the book
  std::uint8_t flags = 0;       // 0 when not in the book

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

namespace detail {
constexpr bool CanStepByArithmetic(int s, int d) {
  const int r = RowOf(s);
  const int c = ColumnOf(s);
  switch (d) {
    case -17: return c >= 1 && r >= 2;
    case -16: return r >= 2;
    case -15: return c <= 6 && r >= 2;
    case -10: return c >= 2 && r >= 1;
    case -9: return c >= 1 && r >= 1;
    case -8: return r >= 1;
    case -7: return c <= 6 && r >= 1;
    case -6: return c <= 5 && r >= 1;
    case -1: return c >= 1;
    case 1: return c <= 6;
    case 6: return c >= 2 && r <= 6;
    case 7: return c >= 1 && r <= 6;
    case 8: return r <= 6;
    case 9: return c <= 6 && r <= 6;
    case 10: return c <= 5 && r <= 6;
    case 15: return c >= 1 && r <= 5;
    case 16: return r <= 5;
    case 17: return c <= 6 && r <= 5;
    default: return true;
  }
}

// CanStep for every square and every step from -17 to 17, looked up on every move of a game.
inline constexpr auto kCanStep = [] {
  std::array<std::array<bool, 35>, 64> t{};
  for (int s = 0; s < 64; ++s) {
    for (int d = -17; d <= 17; ++d)
      t[static_cast<std::size_t>(s)][static_cast<std::size_t>(d + 17)] = CanStepByArithmetic(s, d);
  }
  return t;
}();
}  // namespace detail

// Whether the step from s by d stays on the board without wrapping round an edge.
inline bool CanStep(int s, int d) {
  if (s < 0 || s > 63 || d < -17 || d > 17) return detail::CanStepByArithmetic(s, d);
  return detail::kCanStep[static_cast<std::size_t>(s)][static_cast<std::size_t>(d + 17)];
}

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
