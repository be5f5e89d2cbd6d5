#include "chess/san.h"

#include <array>
#include <cstdint>

#include "chess/legality.h"
#include "chess/steps.h"

namespace vbm {

namespace {

using SquareMask = std::uint64_t;
constexpr SquareMask kAllSquares = ~SquareMask{0};

constexpr SquareMask Bit(int s) { return SquareMask{1} << s; }

// IsSquareText and SquareFromText in one, without a call: every move token names a square.
std::optional<int> SquareOf(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  const char file = text[0], rank = text[1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return std::nullopt;
  return (7 - (file - 'a')) + (rank - '1') * 8;
}

PieceType PieceTypeOfLetter(char c) {
  switch (c) {
    case 'K': return kKing;
    case 'Q': return kQueen;
    case 'R': return kRook;
    case 'B': return kBishop;
    case 'N': return kKnight;
    default: return kNoType;
  }
}

bool IsFile(char c) { return c >= 'a' && c <= 'h'; }

std::optional<Move> Checked(const Position& pos, int from, int to, int promotion, PieceCode piece) {
  if (from < 0 || from > 63 || pos.board[from] != piece) return std::nullopt;
  return Move{static_cast<Square>(from), static_cast<Square>(to), static_cast<std::uint8_t>(promotion)};
}

std::optional<Move> Castling(const Position& pos, bool queenSide) {
  const bool white = pos.sideToMove == kWhite;
  const Square king = white ? kE1 : kE8;
  const Square rook = white ? (queenSide ? kA1 : kH1) : (queenSide ? kA8 : kH8);
  return Checked(pos, king, rook, 0, MakePiece(pos.sideToMove, kKing));
}

std::optional<Move> PawnMove(const Position& pos, std::string_view token) {
  const Colour side = pos.sideToMove;
  const PieceCode pawn = MakePiece(side, kPawn);
  int promotion = 0;
  // A token shorter than "e=Q" has no letter after a "=": no promotion either way.
  if (token.size() >= 3 && token.find('=') != std::string_view::npos) {
    switch (token.back()) {
      case 'Q': promotion = 1; break;
      case 'R': promotion = 2; break;
      case 'B': promotion = 3; break;
      case 'N': promotion = 4; break;
      default: break;
    }
  }
  const int behind = side == kWhite ? -8 : 8;
  if (token.size() >= 2 && IsFile(token[1])) {  // a capture such as ed5
    const std::optional<int> to = SquareOf(token.substr(1));
    if (!to) return std::nullopt;
    const int row = RowOf(*to) + (side == kWhite ? -1 : 1);
    if (row < 0 || row > 7) return std::nullopt;
    return Checked(pos, 8 * row + (7 - (token[0] - 'a')), *to, promotion, pawn);
  }
  const std::optional<int> to = SquareOf(token);
  if (!to) return std::nullopt;
  const int one = *to + behind;
  const int from = one >= 0 && one < 64 && pos.board[one] == pawn ? one : *to + 2 * behind;
  return Checked(pos, from, *to, promotion, pawn);
}

// The order the lines through the target are searched in (kKingSteps indexes): a token that
// fits several pieces moves the last one found, so the order is part of what a token means.
constexpr std::array<int, 4> kRookSearch = {4, 3, 6, 1};    // +1, -1, +8, -8
constexpr std::array<int, 4> kBishopSearch = {7, 0, 5, 2};  // +9, -9, +7, -7

std::optional<Move> PieceMove(const Position& pos, std::string_view token) {
  const PieceType type = PieceTypeOfLetter(token[0]);
  const PieceCode piece = MakePiece(pos.sideToMove, type);
  if (token.size() < 3) return std::nullopt;
  const std::optional<int> to = SquareOf(token.substr(token.size() - 2));
  if (!to) return std::nullopt;
  if (token.size() == 5) {  // piece letter, source and target square
    const std::optional<int> from = SquareOf(token.substr(1, 2));
    if (!from) return std::nullopt;
    return Checked(pos, *from, *to, 0, piece);
  }
  SquareMask mask = kAllSquares;
  if (token.size() == 4) {
    const char c = token[1];
    if (c >= '1' && c <= '8') {
      mask = SquareMask{0xFF} << (8 * (c - '1'));
    } else if (IsFile(c)) {
      mask = 0;
      for (int row = 0; row < 8; ++row) mask |= Bit(8 * row + (7 - (c - 'a')));
    } else {
      return std::nullopt;
    }
  }
  if (type == kKing) {
    int from = -1;
    for (int k = 0; k < 8; ++k) {
      if (HasStep(*to, k) && pos.board[*to + kKingSteps[k]] == piece) from = *to + kKingSteps[k];
    }
    return Checked(pos, from, *to, 0, piece);
  }
  // Of the pieces that reach the target, in the order they are looked for, the last one whose
  // move leaves its king unattacked moves: a pinned piece only along its pin line.
  int from = -1;
  const auto consider = [&](int s) {
    if (pos.board[s] == piece && (mask & Bit(s)) && KeepsKingSafe(pos, Move(s, *to))) from = s;
  };
  if (type == kKnight) {
    for (int k = 0; k < 8; ++k) {
      if (HasKnightStep(*to, k)) consider(*to + kKnightSteps[k]);
    }
  } else {
    const auto firstOnLines = [&](const std::array<int, 4>& directions) {
      for (const int k : directions) {
        int s = *to;
        for (int n = RayLength(*to, k); n > 0; --n) {
          s += kKingSteps[k];
          if (pos.board[s] == kEmpty) continue;
          consider(s);
          break;
        }
      }
    };
    if (type == kRook || type == kQueen) firstOnLines(kRookSearch);
    if (type == kBishop || type == kQueen) firstOnLines(kBishopSearch);
  }
  return Checked(pos, from, *to, 0, piece);
}

}  // namespace

std::optional<Move> ResolveSan(const Position& pos, std::string_view token) {
  if (token.empty()) return std::nullopt;
  if (token == "O-O") return Castling(pos, false);
  if (token == "O-O-O") return Castling(pos, true);
  if (IsFile(token[0])) return PawnMove(pos, token);
  if (PieceTypeOfLetter(token[0]) != kNoType) return PieceMove(pos, token);
  return std::nullopt;
}

}  // namespace vbm
