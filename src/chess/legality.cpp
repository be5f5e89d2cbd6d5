#include "chess/legality.h"

#include <array>

#include "chess/movegen.h"
#include "chess/moves.h"

namespace vbm {

namespace {

constexpr int kKingDeltas[8] = {-9, -8, -7, -1, 1, 7, 8, 9};
constexpr int kKnightDeltas[8] = {-17, -15, -10, -6, 6, 10, 15, 17};
constexpr int kStraightDeltas[4] = {-8, -1, 1, 8};
constexpr int kDiagonalDeltas[4] = {-9, -7, 7, 9};
// Where a pawn attacking a square stands, seen from that square.
constexpr std::array<int, 2> kWhitePawnAttackers = {-7, -9};
constexpr std::array<int, 2> kBlackPawnAttackers = {7, 9};

bool SliderAttacks(const Position& pos, int s, int d, PieceCode a, PieceCode b) {
  for (int c = s; CanStep(c, d);) {
    c += d;
    if (pos.board[c] == kEmpty) continue;
    return pos.board[c] == a || pos.board[c] == b;
  }
  return false;
}

bool KingOfSideAttacked(const Position& pos, int side) {
  const PieceCode king = MakePiece(side, kKing);
  for (int s = 0; s < 64; ++s) {
    if (pos.board[s] == king && IsSquareAttacked(pos, s, 1 - side)) return true;
  }
  return false;
}

}  // namespace

bool IsSquareAttacked(const Position& pos, int s, int byColour) {
  // A white pawn attacks one rank up (+7, +9), so it stands one rank below the square it attacks.
  const PieceCode pawn = MakePiece(byColour, kPawn);
  for (int d : byColour == kWhite ? kWhitePawnAttackers : kBlackPawnAttackers) {
    if (CanStep(s, d) && pos.board[s + d] == pawn) return true;
  }
  const PieceCode knight = MakePiece(byColour, kKnight);
  for (int d : kKnightDeltas) {
    if (CanStep(s, d) && pos.board[s + d] == knight) return true;
  }
  const PieceCode king = MakePiece(byColour, kKing);
  for (int d : kKingDeltas) {
    if (CanStep(s, d) && pos.board[s + d] == king) return true;
  }
  const PieceCode queen = MakePiece(byColour, kQueen);
  for (int d : kStraightDeltas) {
    if (SliderAttacks(pos, s, d, MakePiece(byColour, kRook), queen)) return true;
  }
  for (int d : kDiagonalDeltas) {
    if (SliderAttacks(pos, s, d, MakePiece(byColour, kBishop), queen)) return true;
  }
  return false;
}

bool IsLegalMove(const Position& pos, const Move& move) {
  MoveList list;
  GenerateMoves(pos, list);
  bool generated = false;
  for (int i = 0; i < list.moveCount && !generated; ++i) generated = list[i].move() == move;
  return generated && KeepsKingSafe(pos, move);
}

bool KeepsKingSafe(const Position& pos, const Move& move) {
  const int side = pos.sideToMove;
  if (pos.TypeAt(move.from) == kKing && pos.ColourAt(move.to) == side) {
    // Castling: the king may not leave, cross or land on an attacked square (landing is below).
    const int crossed = move.to < move.from ? move.from - 1 : move.from + 1;
    if (IsSquareAttacked(pos, move.from, 1 - side) || IsSquareAttacked(pos, crossed, 1 - side)) return false;
  }
  Position after = pos;
  ApplyMove(after, move);
  return !KingOfSideAttacked(after, side);
}

}  // namespace vbm
