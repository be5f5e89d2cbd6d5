#include "chess/legality.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chess/movegen.h"
#include "chess/moves.h"

namespace vbm {

namespace {

constexpr std::uint8_t TypeBit(int type) { return static_cast<std::uint8_t>(1u << type); }

// The piece types that attack a square from the first occupied square along each line from it:
// from any distance the queen, the rook along ranks and files, the bishop along diagonals; from
// the next square also the king, and a pawn standing where the attacker's pawns take from.
struct LineAttackers {
  std::array<std::uint8_t, 8> far{};
  std::array<std::array<std::uint8_t, 8>, 2> near{};  // by the attacker's colour
};

constexpr LineAttackers kLineAttackers = [] {
  LineAttackers a;
  for (const int k : kRookDirections) a.far[k] = TypeBit(kQueen) | TypeBit(kRook);
  for (const int k : kBishopDirections) a.far[k] = TypeBit(kQueen) | TypeBit(kBishop);
  for (int colour = kWhite; colour <= kBlack; ++colour) {
    for (std::size_t k = 0; k < 8; ++k) a.near[colour][k] = a.far[k] | TypeBit(kKing);
    for (const int k : kPawnCaptureDirections[1 - colour]) a.near[colour][k] |= TypeBit(kPawn);
  }
  return a;
}();

// Bit s set when square s holds `code`: sixteen squares at a time where the instructions allow.
std::uint64_t SquaresHolding(const Position& pos, PieceCode code) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(code));
  std::uint64_t found = 0;
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos.board.data() + 16 * q));
    found |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)))} << (16 * q);
  }
  return found;
#else
  std::uint64_t found = 0;
  for (int s = 0; s < 64; ++s) found |= std::uint64_t{pos.board[s] == code} << s;
  return found;
#endif
}

// Bit s set when square s holds anything.
std::uint64_t OccupiedSquares(const Position& pos) { return ~SquaresHolding(pos, kEmpty); }

// Whether a piece of `colour` attacks square `s` on a board given by `occupied` (its occupied
// squares) and `pieceAt` (the piece on an occupied square).
template <class PieceAt>
bool AttackedOn(std::uint64_t occupied, const PieceAt& pieceAt, int s, Colour colour) {
  for (int k = 0; k < 8; ++k) {
    const std::uint64_t onLine = kSteps.ray[s][k] & occupied;
    if (onLine == 0) continue;
    // Squares grow along a positive step, so the nearest piece is the lowest bit.
    const int first = kKingSteps[k] > 0 ? std::countr_zero(onLine) : 63 - std::countl_zero(onLine);
    const PieceCode piece = pieceAt(first);
    if (piece >= 12 || ColourOfCode(piece) != colour) continue;
    const std::uint8_t types = first == s + kKingSteps[k] ? kLineAttackers.near[colour][k] : kLineAttackers.far[k];
    if (types & TypeBit(piece % 6)) return true;
  }
  const PieceCode knight = MakePiece(colour, kKnight);
  for (std::uint64_t m = kSteps.knightTargets[s] & occupied; m != 0; m &= m - 1) {
    if (pieceAt(std::countr_zero(m)) == knight) return true;
  }
  return false;
}

// Any king of `side`: a position set up from FEN may have several, or none.
bool KingOfSideAttacked(const Position& pos, Colour side) {
  const PieceCode king = MakePiece(side, kKing);
  const PieceCode* board = pos.board.data();
  for (int s = 0; s < 64; ++s) {
    const void* found = std::memchr(board + s, king, static_cast<std::size_t>(64 - s));
    if (found == nullptr) return false;
    s = static_cast<int>(static_cast<const PieceCode*>(found) - board);
    if (IsSquareAttacked(pos, s, Opponent(side))) return true;
  }
  return false;
}

}  // namespace

bool IsSquareAttacked(const Position& pos, int s, Colour byColour) {
  const Colour colour = byColour == kWhite ? kWhite : kBlack;
  return AttackedOn(
      OccupiedSquares(pos), [&pos](int q) { return pos.board[q]; }, s, colour);
}

bool IsLegalMove(const Position& pos, const Move& move) {
  MoveList list;
  GenerateMoves(pos, list);
  bool generated = false;
  for (int i = 0; i < list.moveCount && !generated; ++i) generated = list[i].move() == move;
  return generated && KeepsKingSafe(pos, move);
}

bool KeepsKingSafe(const Position& pos, const Move& move) {
  const Colour side = pos.sideToMove;
  const int type = pos.TypeAt(move.from);
  const bool castling = type == kKing && pos.ColourAt(move.to) == side;
  if (castling) {
    // The king may not leave, cross or land on an attacked square (landing is below).
    const int crossed = move.to < move.from ? move.from - 1 : move.from + 1;
    const Colour enemy = Opponent(side);
    if (IsSquareAttacked(pos, move.from, enemy) || IsSquareAttacked(pos, crossed, enemy)) return false;
  }
  if (castling || (type == kPawn && move.to == pos.epSquare) || move.from == move.to) {
    Position after = pos;
    if (move.from == move.to) {
      after.board[move.from] = kEmpty;  // as the two changes below leave it
    } else {
      ApplyMove(after, move);  // a second piece moves or leaves the board
    }
    return !KingOfSideAttacked(after, side);
  }
  // Two squares change, which is all the test reads: the board after the move is read through
  // them instead of copied. A promoted piece blocks as the pawn.
  const int from = move.from, to = move.to;
  const PieceCode moving = pos.board[from];
  const std::uint64_t landed = moving != kEmpty ? std::uint64_t{1} << to : 0;
  const std::uint64_t occupied =
      (OccupiedSquares(pos) & ~(std::uint64_t{1} << from) & ~(std::uint64_t{1} << to)) | landed;
  const auto pieceAt = [&pos, to, moving](int q) { return q == to ? moving : pos.board[q]; };
  // The kings of the side after the move: a position set up from FEN may have several, or none.
  const PieceCode king = MakePiece(side, kKing);
  std::uint64_t kings = SquaresHolding(pos, king) & ~(std::uint64_t{1} << from) & ~(std::uint64_t{1} << to);
  if (moving == king) kings |= std::uint64_t{1} << to;
  const Colour enemy = Opponent(side);
  for (; kings != 0; kings &= kings - 1) {
    if (AttackedOn(occupied, pieceAt, std::countr_zero(kings), enemy)) return false;
  }
  return true;
}

void GenerateLegalMoves(const Position& pos, MoveList& list) {
  GenerateMoves(pos, list);
  int kept = 0;
  for (int i = 0; i < list.moveCount; ++i) {
    if (KeepsKingSafe(pos, list[i].move())) list[kept++] = list[i];
  }
  list.moveCount = kept;
}

bool LineIsLegal(const Position& start, const std::vector<Move>& moves) {
  Position pos = start;
  for (const Move& written : moves) {
    const Move m(written.from, StoredCastlingTarget(pos, written.from, written.to), written.promotion);
    if (!IsLegalMove(pos, m)) return false;
    ApplyMove(pos, m);
  }
  return true;
}

}  // namespace vbm
