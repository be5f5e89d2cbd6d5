#include "chess/movegen.h"

namespace vbm {
namespace {

constexpr int kKingDeltas[8] = {-9, -8, -7, -1, 1, 7, 8, 9};
constexpr int kRookDeltas[4] = {-8, -1, 1, 8};
constexpr int kBishopDeltas[4] = {-9, -7, 7, 9};
constexpr int kKnightDeltas[8] = {-17, -15, -10, -6, 6, 10, 15, 17};

class Generator {
 public:
  Generator(const Position& pos, MoveList& list) : pos_(pos), list_(list) {}

  void Run() {
    list_.moveCount = 0;
    const int side = pos_.sideToMove;
    for (int s = 0; s < 64; ++s) {
      if (pos_.ColourAt(s) != side) continue;
      switch (pos_.TypeAt(s)) {
        case kKing: King(s); break;
        case kQueen: for (int d : kKingDeltas) Slide(s, s, d); break;
        case kRook: for (int d : kRookDeltas) Slide(s, s, d); break;
        case kBishop: for (int d : kBishopDeltas) Slide(s, s, d); break;
        case kKnight:
          for (int d : kKnightDeltas) {
            if (CanStep(s, d)) AddTarget(s, d);
          }
          break;
        case kPawn: side == kWhite ? WhitePawn(s) : BlackPawn(s); break;
        default: break;
      }
    }
  }

 private:
  void Append(int from, int to, int promotion) {
    if (list_.moveCount >= kMoveListSlots) return;
    static_cast<Move&>(list_.entries[list_.moveCount++]) = Move(from, to, promotion);
  }

  void AddTarget(int s, int d) {
    const int t = s + d;
    if (pos_.ColourAt(t) == pos_.sideToMove) return;
    if (pos_.TypeAt(s) == kPawn && (t > 55 || t < 8)) {
      for (int promotion = 1; promotion <= 4; ++promotion) Append(s, t, promotion);
    } else {
      Append(s, t, 0);
    }
  }

  void Slide(int s, int c, int d) {
    while (CanStep(c, d)) {
      AddTarget(s, c + d - s);
      c += d;
      if (pos_.ColourAt(c) != kNoColour) return;
    }
  }

  bool Empty(int s) const { return pos_.board[s] == kEmpty; }

  void King(int s) {
    for (int d : kKingDeltas) {
      if (CanStep(s, d)) AddTarget(s, d);
    }
    const int rights = pos_.castlingRights;
    if (pos_.sideToMove == kWhite && s == kE1) {
      if ((rights & kWhiteKingSide) && Empty(kF1) && Empty(kG1)) Append(kE1, kH1, 0);
      if ((rights & kWhiteQueenSide) && Empty(kB1) && Empty(kC1) && Empty(kD1)) Append(kE1, kA1, 0);
    } else if (pos_.sideToMove == kBlack && s == kE8) {
      if ((rights & kBlackKingSide) && Empty(kF8) && Empty(kG8)) Append(kE8, kH8, 0);
      if ((rights & kBlackQueenSide) && Empty(kB8) && Empty(kC8) && Empty(kD8)) Append(kE8, kA8, 0);
    }
  }

  void WhitePawn(int s) {
    if (s + 8 <= 63 && Empty(s + 8)) {
      AddTarget(s, 8);
      if (s < 16 && Empty(s + 16)) AddTarget(s, 16);
    }
    for (int d : {7, 9}) {
      if (CanStep(s, d) && (pos_.ColourAt(s + d) == kBlack || s + d == pos_.epSquare)) AddTarget(s, d);
    }
  }

  void BlackPawn(int s) {
    if (s - 8 >= 0 && Empty(s - 8)) {
      AddTarget(s, -8);
      if (s > 47 && Empty(s - 16)) AddTarget(s, -16);
    }
    for (int d : {-7, -9}) {
      if (CanStep(s, d) && (pos_.ColourAt(s + d) == kWhite || s + d == pos_.epSquare)) AddTarget(s, d);
    }
  }

  const Position& pos_;
  MoveList& list_;
};

}  // namespace

bool CanStep(int s, int d) {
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

void GenerateMoves(const Position& pos, MoveList& list) { Generator(pos, list).Run(); }

std::optional<int> FindMoveBySquares(const Position& pos, const MoveList& list, int from, int to) {
  if (from < 0 || from > 63 || to < 0 || to > 63) return std::nullopt;
  if (pos.TypeAt(from) == kKing) {
    if (from == kE1 && to == kG1) to = kH1;
    else if (from == kE1 && to == kC1) to = kA1;
    else if (from == kE8 && to == kG8) to = kH8;
    else if (from == kE8 && to == kC8) to = kA8;
  }
  for (int i = 0; i < list.moveCount; ++i) {
    if (list.entries[i].from == from && list.entries[i].to == to) return i;
  }
  return std::nullopt;
}

bool IsGeneratedMove(const Position& pos, Move move) {
  if (move.from > 63 || move.to > 63 || pos.board[move.from] == kEmpty) return false;
  MoveList list;
  GenerateMoves(pos, list);
  for (int i = 0; i < list.moveCount; ++i) {
    if (static_cast<const Move&>(list.entries[i]) == move) return true;
  }
  return false;
}

}  // namespace vbm
