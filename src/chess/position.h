// The chess position: board, side to move, castling rights, en-passant square and counters.
// The position is deliberately not validated: any number of kings, pawns on the back ranks and
// castling rights without the rook in place are accepted and used as they stand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chess/types.h"

namespace vbm {

inline constexpr std::string_view kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct Position {
  std::array<PieceCode, 64> board{};
  Colour sideToMove = kWhite;
  std::uint8_t castlingRights = 0;
  Square epSquare = kNoSquare;
  std::uint8_t halfmoveClock = 0;
  std::uint8_t fullmoveNumber = 1;

  Position() { board.fill(kEmpty); }

  PieceType TypeAt(int s) const { return TypeOfCode(board[s]); }
  Colour ColourAt(int s) const { return ColourOfCode(board[s]); }

  // All squares empty, no castling rights, white to move, no en-passant square; counters kept.
  void ClearBoard();
  // The standard initial position with its counters.
  void SetStartPosition();

  friend bool operator==(const Position&, const Position&) = default;
};

// Reads FEN text. Returns nothing for text that must be refused with "Wrong Fen!":
// not exactly six fields split at single spaces, not exactly eight ranks, counters that are
// not whole numbers from 0 to 255, or an en-passant field that is neither "-" nor a square.
// Unknown placement characters count as one empty square; a side other than "b" is white.
std::optional<Position> ParseFen(std::string_view fen);

// The position as FEN text, in the form ParseFen reads: ParseFen(ToFen(p)) == p.
std::string ToFen(const Position& position);

}  // namespace vbm
