#include "chess/polyglot.h"

namespace vbm {

namespace {

constexpr int kCastleOffset = 768;
constexpr int kEnPassantOffset = 772;
constexpr int kTurnOffset = 780;

// Polyglot squares count files from a (0) to h (7); this program's squares count them from h.
constexpr int FileOf(int s) { return 7 - ColumnOf(s); }
constexpr int SquareAt(int file, int row) { return 8 * row + (7 - file); }

// Polyglot's kind of a piece: black pawn 0, white pawn 1, black knight 2, ... white king 11.
constexpr int kKindOfType[6] = {10, 8, 6, 4, 2, 0};  // by piece type: K, Q, R, B, N, P (black)

int KindOf(PieceCode code) { return kKindOfType[TypeOfCode(code)] + (ColourOfCode(code) == kWhite ? 1 : 0); }

// Polyglot promotion codes: 1 knight, 2 bishop, 3 rook, 4 queen; this program's are the reverse.
constexpr int SwapPromotion(int code) { return code == 0 ? 0 : 5 - code; }

bool PawnOfSideBeside(const Position& pos, int pushedPawnSquare) {
  const PieceCode ownPawn = MakePiece(pos.sideToMove, kPawn);
  const int file = FileOf(pushedPawnSquare);
  return (file > 0 && pos.board[pushedPawnSquare + 1] == ownPawn) ||
         (file < 7 && pos.board[pushedPawnSquare - 1] == ownPawn);
}

}  // namespace

std::uint64_t PolyglotKey(const Position& pos) {
  std::uint64_t key = 0;
  for (int s = 0; s < 64; ++s) {
    const PieceCode code = pos.board[s];
    if (code == kEmpty || code > 11) continue;
    key ^= kPolyglotRandom[64 * KindOf(code) + 8 * RowOf(s) + FileOf(s)];
  }
  if (pos.castlingRights & kWhiteKingSide) key ^= kPolyglotRandom[kCastleOffset + 0];
  if (pos.castlingRights & kWhiteQueenSide) key ^= kPolyglotRandom[kCastleOffset + 1];
  if (pos.castlingRights & kBlackKingSide) key ^= kPolyglotRandom[kCastleOffset + 2];
  if (pos.castlingRights & kBlackQueenSide) key ^= kPolyglotRandom[kCastleOffset + 3];
  if (pos.epSquare < 64) {
    // The pawn that advanced two squares stands one rank behind the en-passant square, seen from
    // the side to move; an en-passant square on any other rank names no such pawn.
    const int row = RowOf(pos.epSquare);
    const bool whiteToMove = pos.sideToMove == kWhite;
    if ((whiteToMove && row == 5) || (!whiteToMove && row == 2)) {
      const int pushed = whiteToMove ? pos.epSquare - 8 : pos.epSquare + 8;
      if (PawnOfSideBeside(pos, pushed)) key ^= kPolyglotRandom[kEnPassantOffset + FileOf(pos.epSquare)];
    }
  }
  if (pos.sideToMove == kWhite) key ^= kPolyglotRandom[kTurnOffset];
  return key;
}

void EncodePolyglotEntry(const PolyglotEntry& entry, std::uint8_t* bytes) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(entry.key >> (56 - 8 * i));
  bytes[8] = static_cast<std::uint8_t>(entry.move >> 8);
  bytes[9] = static_cast<std::uint8_t>(entry.move);
  bytes[10] = static_cast<std::uint8_t>(entry.weight >> 8);
  bytes[11] = static_cast<std::uint8_t>(entry.weight);
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<std::uint8_t>(entry.learn >> (24 - 8 * i));
}

PolyglotEntry DecodePolyglotEntry(const std::uint8_t* bytes) {
  PolyglotEntry e;
  for (int i = 0; i < 8; ++i) e.key = e.key << 8 | bytes[i];
  e.move = static_cast<std::uint16_t>(bytes[8] << 8 | bytes[9]);
  e.weight = static_cast<std::uint16_t>(bytes[10] << 8 | bytes[11]);
  for (int i = 0; i < 4; ++i) e.learn = e.learn << 8 | bytes[12 + i];
  return e;
}

std::uint16_t EncodePolyglotMove(const Move& move) {
  return static_cast<std::uint16_t>(FileOf(move.to) | RowOf(move.to) << 3 | FileOf(move.from) << 6 |
                                    RowOf(move.from) << 9 | SwapPromotion(move.promotion) << 12);
}

std::optional<Move> DecodePolyglotMove(std::uint16_t word) {
  const int promotion = word >> 12;
  if (promotion > 4) return std::nullopt;  // 5..7, or the top bit set
  const int to = SquareAt(word & 7, (word >> 3) & 7);
  const int from = SquareAt((word >> 6) & 7, (word >> 9) & 7);
  return Move{static_cast<Square>(from), static_cast<Square>(to), static_cast<std::uint8_t>(SwapPromotion(promotion))};
}

}  // namespace vbm
