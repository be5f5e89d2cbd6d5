#include "chess/san.h"

#include <cstdint>
#include <cstring>

#include "chess/movegen.h"

namespace vbm {

namespace {

using SquareMask = std::uint64_t;
constexpr SquareMask kAllSquares = ~SquareMask{0};

constexpr SquareMask Bit(int s) { return SquareMask{1} << s; }

std::optional<int> SquareOf(std::string_view text) {
  if (!IsSquareText(text)) return std::nullopt;
  return SquareFromText(text);
}

int PieceTypeOfLetter(char c) {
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
  const int side = pos.sideToMove;
  const PieceCode pawn = MakePiece(side, kPawn);
  int promotion = 0;
  if (token.find('=') != std::string_view::npos) {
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

// The squares from `king` outwards in direction k of kDirections, up to the edge.
struct RayTables {
  SquareMask ray[64][8];
};

constexpr int kDirections[8] = {1, -1, 8, -8, 9, -9, 7, -7};

RayTables BuildRays() {
  RayTables t{};
  for (int s = 0; s < 64; ++s) {
    for (int k = 0; k < 8; ++k) {
      for (int c = s; CanStep(c, kDirections[k]);) {
        c += kDirections[k];
        t.ray[s][k] |= Bit(c);
      }
    }
  }
  return t;
}

const RayTables& Rays() {
  static const RayTables tables = BuildRays();
  return tables;
}

// Removes from `mask` each piece that stands between the own king and an enemy slider on one of
// the king's lines, unless the move's target lies on that line between them (or is the slider).
// Only the lines through a square of `mask` are looked along: the others can remove nothing.
SquareMask PinFilter(const Position& pos, PieceCode piece, int to, SquareMask mask) {
  const int side = pos.sideToMove;
  const void* found = std::memchr(pos.board.data(), MakePiece(side, kKing), 64);
  if (found == nullptr) return mask;
  const int king = static_cast<int>(static_cast<const PieceCode*>(found) - pos.board.data());
  const RayTables& rays = Rays();
  for (int k = 0; k < 8; ++k) {
    if ((rays.ray[king][k] & mask) == 0) continue;
    const int d = kDirections[k];
    const bool straight = d == 1 || d == -1 || d == 8 || d == -8;
    int candidate = -1;
    for (int s = king; CanStep(s, d);) {
      s += d;
      if (s == to) break;
      if ((mask & Bit(s)) && pos.board[s] == piece && candidate < 0) {
        candidate = s;
        continue;
      }
      if (pos.board[s] == kEmpty) continue;
      if (candidate >= 0 && pos.ColourAt(s) != side) {
        const int type = pos.TypeAt(s);
        if (type == kQueen || type == (straight ? kRook : kBishop)) mask &= ~Bit(candidate);
      }
      break;
    }
  }
  return mask;
}

std::optional<Move> PieceMove(const Position& pos, std::string_view token) {
  const int type = PieceTypeOfLetter(token[0]);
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
  // The pieces that reach the target, in the order they are looked for; the pin filter then
  // takes out the pinned ones, and the last one left moves. A king is never filtered.
  int reached[8];
  int reachedCount = 0;
  SquareMask candidates = 0;
  const auto consider = [&](int s) {
    if (pos.board[s] != piece || !(mask & Bit(s))) return;
    reached[reachedCount++] = s;
    candidates |= Bit(s);
  };
  if (type == kKing) {
    int from = -1;
    for (int d : {-9, -8, -7, -1, 1, 7, 8, 9}) {
      if (CanStep(*to, d) && pos.board[*to + d] == piece) from = *to + d;
    }
    return Checked(pos, from, *to, 0, piece);
  }
  if (type == kKnight) {
    for (int d : {-17, -15, -10, -6, 6, 10, 15, 17}) {
      if (CanStep(*to, d)) consider(*to + d);
    }
  } else {
    const auto rays = [&](std::initializer_list<int> directions) {
      for (int d : directions) {
        for (int s = *to; CanStep(s, d);) {
          s += d;
          if (pos.board[s] == kEmpty) continue;
          consider(s);
          break;
        }
      }
    };
    if (type == kRook || type == kQueen) rays({1, -1, 8, -8});
    if (type == kBishop || type == kQueen) rays({9, -9, 7, -7});
  }
  if (reachedCount == 0) return std::nullopt;
  // Filtering only the reaching pieces removes exactly those of them that filtering every square
  // of the mask removes: another piece first on a king line only hides the ones behind it.
  const SquareMask unpinned = PinFilter(pos, piece, *to, candidates);
  int from = -1;
  for (int i = 0; i < reachedCount; ++i) {
    if (unpinned & Bit(reached[i])) from = reached[i];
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
