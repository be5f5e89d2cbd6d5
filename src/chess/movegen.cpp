#include "chess/movegen.h"

namespace vbm {
namespace {

class Generator {
 public:
  Generator(const Position& pos, MoveList& list) : pos_(pos), list_(list) {}

  void Run() {
    list_.moveCount = 0;
    // The side is tested here as well as in Piece: the compiler does not inline Piece, and most
    // squares would cost a call for nothing.
    for (int s = 0; s < 64; ++s) {
      if (pos_.ColourAt(s) == pos_.sideToMove) Piece(s);
    }
  }

  // The moves of the piece on s, when it belongs to the side to move.
  void Piece(int s) {
    const int side = pos_.sideToMove;
    if (pos_.ColourAt(s) != side) return;
    switch (pos_.TypeAt(s)) {
      case kKing: King(s); break;
      case kQueen:
        for (int k = 0; k < 8; ++k) Slide(s, k);
        break;
      case kRook:
        for (int k : kRookDirections) Slide(s, k);
        break;
      case kBishop:
        for (int k : kBishopDirections) Slide(s, k);
        break;
      case kKnight:
        for (int k = 0; k < 8; ++k) {
          if (HasKnightStep(s, k)) AddPieceTarget(s, s + kKnightSteps[k]);
        }
        break;
      case kPawn: side == kWhite ? WhitePawn(s) : BlackPawn(s); break;
      default: break;
    }
  }

 private:
  void Append(int from, int to, int promotion) {
    if (list_.moveCount >= kMoveListSlots) return;
    static_cast<Move&>(list_.entries[list_.moveCount++]) = Move(from, to, promotion);
  }

  // A move of a piece other than a pawn onto t, unless an own piece stands there.
  void AddPieceTarget(int s, int t) {
    if (pos_.ColourAt(t) != pos_.sideToMove) Append(s, t, 0);
  }

  // A pawn's move onto t: the four promotions on the first and last rank.
  void AddPawnTarget(int s, int t) {
    if (pos_.ColourAt(t) == pos_.sideToMove) return;
    if (t > 55 || t < 8) {
      for (int promotion = 1; promotion <= 4; ++promotion) Append(s, t, promotion);
    } else {
      Append(s, t, 0);
    }
  }

  // Outwards along direction k until the edge, the first piece met included unless it is own.
  void Slide(int s, int k) {
    const int d = kKingSteps[k];
    int t = s;
    for (int n = RayLength(s, k); n > 0; --n) {
      t += d;
      AddPieceTarget(s, t);
      if (pos_.board[t] != kEmpty) return;
    }
  }

  bool Empty(int s) const { return pos_.board[s] == kEmpty; }

  void King(int s) {
    for (int k = 0; k < 8; ++k) {
      if (HasStep(s, k)) AddPieceTarget(s, s + kKingSteps[k]);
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

  // Pushes, then the captures with delta 7 before 9 (-7 before -9 for black).
  void WhitePawn(int s) {
    if (s + 8 <= 63 && Empty(s + 8)) {
      AddPawnTarget(s, s + 8);
      if (s < 16 && Empty(s + 16)) AddPawnTarget(s, s + 16);
    }
    PawnCaptures(s, kWhite);
  }

  void BlackPawn(int s) {
    if (s - 8 >= 0 && Empty(s - 8)) {
      AddPawnTarget(s, s - 8);
      if (s > 47 && Empty(s - 16)) AddPawnTarget(s, s - 16);
    }
    PawnCaptures(s, kBlack);
  }

  // Onto an enemy piece or the en-passant square.
  void PawnCaptures(int s, int side) {
    for (const int k : kPawnCaptureDirections[side]) {
      const int t = s + kKingSteps[k];
      if (HasStep(s, k) && (pos_.ColourAt(t) == 1 - side || t == pos_.epSquare)) AddPawnTarget(s, t);
    }
  }

  const Position& pos_;
  MoveList& list_;
};

// The directions of a sliding piece as bits of kKingSteps indexes.
constexpr int DirectionBits(const std::array<int, 4>& directions) {
  int bits = 0;
  for (const int k : directions) bits |= 1 << k;
  return bits;
}

// Whether the piece on m.from, of the side to move, has m among the moves Generator lists for
// it: the same rules, asked of one target instead of walking all of them.
class MoveCheck {
 public:
  explicit MoveCheck(const Position& pos) : pos_(pos) {}

  bool Lists(const Move& m) const {
    const int s = m.from;
    const int t = m.to;
    const int side = pos_.sideToMove;
    if (s > 63 || t > 63 || pos_.ColourAt(s) != side) return false;
    const int type = pos_.TypeAt(s);
    if (type == kPawn) return side == kWhite ? WhitePawn(s, t, m.promotion) : BlackPawn(s, t, m.promotion);
    if (m.promotion != 0) return false;
    switch (type) {
      case kKing: return Castling(s, t) || (KingStep(s, t) && Target(t));
      case kKnight: return KnightJump(s, t) && Target(t);
      case kQueen: return Slides(s, t, 0xFF);
      case kRook: return Slides(s, t, DirectionBits(kRookDirections));
      case kBishop: return Slides(s, t, DirectionBits(kBishopDirections));
      default: return false;
    }
  }

 private:
  bool Empty(int s) const { return pos_.board[s] == kEmpty; }
  bool Target(int t) const { return pos_.ColourAt(t) != pos_.sideToMove; }

  // t is one king step from s in a direction that stays on the board.
  bool KingStep(int s, int t) const {
    for (int k = 0; k < 8; ++k) {
      if (s + kKingSteps[k] == t && HasStep(s, k)) return true;
    }
    return false;
  }

  bool KnightJump(int s, int t) const {
    for (int k = 0; k < 8; ++k) {
      if (s + kKnightSteps[k] == t && HasKnightStep(s, k)) return true;
    }
    return false;
  }

  bool Castling(int s, int t) const {
    const int rights = pos_.castlingRights;
    if (pos_.sideToMove == kWhite && s == kE1) {
      if (t == kH1) return (rights & kWhiteKingSide) && Empty(kF1) && Empty(kG1);
      if (t == kA1) return (rights & kWhiteQueenSide) && Empty(kB1) && Empty(kC1) && Empty(kD1);
    } else if (pos_.sideToMove == kBlack && s == kE8) {
      if (t == kH8) return (rights & kBlackKingSide) && Empty(kF8) && Empty(kG8);
      if (t == kA8) return (rights & kBlackQueenSide) && Empty(kB8) && Empty(kC8) && Empty(kD8);
    }
    return false;
  }

  // Along one of the directions in `directions` (bits of kKingSteps indexes): the squares in
  // between empty, the target on the ray and not own.
  bool Slides(int s, int t, int directions) const {
    for (int k = 0; k < 8; ++k) {
      if (!(directions & (1 << k))) continue;
      const int d = kKingSteps[k];
      int c = s;
      for (int n = RayLength(s, k); n > 0; --n) {
        c += d;
        if (c == t) return Target(t);
        if (!Empty(c)) break;
      }
    }
    return false;
  }

  // AddPawnTarget: not onto an own piece; on the first and last rank only the four promotions.
  bool PawnTarget(int t, int promotion) const {
    if (!Target(t)) return false;
    return (t > 55 || t < 8) ? promotion >= 1 && promotion <= 4 : promotion == 0;
  }

  bool WhitePawn(int s, int t, int promotion) const {
    if (t == s + 8) return s + 8 <= 63 && Empty(s + 8) && PawnTarget(t, promotion);
    if (t == s + 16) return s < 16 && Empty(s + 8) && Empty(s + 16) && PawnTarget(t, promotion);
    return PawnCapture(s, t, promotion, kWhite);
  }

  bool BlackPawn(int s, int t, int promotion) const {
    if (t == s - 8) return s - 8 >= 0 && Empty(s - 8) && PawnTarget(t, promotion);
    if (t == s - 16) return s > 47 && Empty(s - 8) && Empty(s - 16) && PawnTarget(t, promotion);
    return PawnCapture(s, t, promotion, kBlack);
  }

  bool PawnCapture(int s, int t, int promotion, int side) const {
    for (const int k : kPawnCaptureDirections[side]) {
      if (t == s + kKingSteps[k] && HasStep(s, k) && (pos_.ColourAt(t) == 1 - side || t == pos_.epSquare))
        return PawnTarget(t, promotion);
    }
    return false;
  }

  const Position& pos_;
};

}  // namespace

void GenerateMoves(const Position& pos, MoveList& list) { Generator(pos, list).Run(); }

bool IsPieceMove(const Position& pos, const Move& move) { return MoveCheck(pos).Lists(move); }

void GeneratePieceMoves(const Position& pos, int square, MoveList& list) {
  list.moveCount = 0;
  Generator(pos, list).Piece(square);
}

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
