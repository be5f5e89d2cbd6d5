// Squares, pieces, sides and moves: the encodings every other part of the program uses.
//
// Square numbering: index = 8 * (rank - 1) + (8 - file), so h1 = 0, a1 = 7, e1 = 3,
// h8 = 56, a8 = 63. One rank up adds 8, one file towards the a-file adds 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vbm {

using Square = std::uint8_t;
using PieceCode = std::uint8_t;

inline constexpr Square kNoSquare = 255;
inline constexpr PieceCode kEmpty = 255;

// Piece codes: white king 0 .. white pawn 5, black king 6 .. black pawn 11 (the type plus 6 for
// black); kEmpty (255) for an empty square.
enum Piece : PieceCode {
  kWhiteKing = 0,
  kWhiteQueen,
  kWhiteRook,
  kWhiteBishop,
  kWhiteKnight,
  kWhitePawn,
  kBlackKing,
  kBlackQueen,
  kBlackRook,
  kBlackBishop,
  kBlackKnight,
  kBlackPawn,
};

enum PieceType : std::uint8_t { kKing = 0, kQueen = 1, kRook = 2, kBishop = 3, kKnight = 4, kPawn = 5, kNoType = 6 };
enum Colour : std::uint8_t { kWhite = 0, kBlack = 1, kNoColour = 2 };

// Castling rights bits.
inline constexpr std::uint8_t kWhiteKingSide = 1;
inline constexpr std::uint8_t kWhiteQueenSide = 2;
inline constexpr std::uint8_t kBlackKingSide = 4;
inline constexpr std::uint8_t kBlackQueenSide = 8;

// Named squares used by castling.
inline constexpr Square kH1 = 0, kG1 = 1, kF1 = 2, kE1 = 3, kD1 = 4, kC1 = 5, kB1 = 6, kA1 = 7;
inline constexpr Square kH8 = 56, kG8 = 57, kF8 = 58, kE8 = 59, kD8 = 60, kC8 = 61, kB8 = 62, kA8 = 63;

constexpr int RowOf(int s) { return s / 8; }     // 0 = rank 1
constexpr int ColumnOf(int s) { return s % 8; }  // 0 = h-file, 7 = a-file

constexpr PieceType TypeOfCode(PieceCode c) { return c == kEmpty ? kNoType : static_cast<PieceType>(c % 6); }
constexpr Colour ColourOfCode(PieceCode c) { return c == kEmpty ? kNoColour : (c < 6 ? kWhite : kBlack); }
// For kWhite and kBlack only.
constexpr Colour Opponent(Colour c) { return c == kWhite ? kBlack : kWhite; }
constexpr Piece MakePiece(Colour colour, PieceType type) { return static_cast<Piece>(6 * colour + type); }

// Promotion codes equal the piece type of the new piece: 0 none, 1 queen, 2 rook, 3 bishop, 4 knight.
inline constexpr char kPromotionLetters[5] = {'\0', 'q', 'r', 'b', 'n'};

// A move: castling is always the king moving onto its own rook's square (e1h1, e1a1, e8h8, e8a8).
struct Move {
  Square from = 0;
  Square to = 0;
  std::uint8_t promotion = 0;  // a promotion code
  constexpr Move() = default;
  // Squares 0..63 and promotion codes 0..4; the caller keeps to those ranges.
  constexpr Move(int fromSquare, int toSquare, int promotionCode = 0)
      : from(static_cast<Square>(fromSquare)),
        to(static_cast<Square>(toSquare)),
        promotion(static_cast<std::uint8_t>(promotionCode)) {}
  std::uint16_t Word() const { return static_cast<std::uint16_t>(from + 64 * to + 4096 * promotion); }
  friend bool operator==(const Move&, const Move&) = default;
};

// MoveWord = from + 64 * to + 4096 * promotion.
constexpr std::uint16_t MoveWord(int from, int to, int promotion) {
  return static_cast<std::uint16_t>(from + 64 * to + 4096 * promotion);
}
constexpr Move MoveFromWord(std::uint16_t w) {
  return Move{static_cast<Square>(w % 64), static_cast<Square>((w / 64) % 64), static_cast<std::uint8_t>(w / 4096)};
}

// Square text: file letter and rank digit, for example "e4".
std::string SquareToText(int s);
// The raw conversion of two characters; the result is only a square when IsSquareText holds.
int SquareFromText(std::string_view text);
bool IsSquareText(std::string_view text);
// The promotion letter of a code ("" for 0), and the code of a letter (0 for any other character).
std::string PromotionSuffix(int promotion);
int PromotionFromLetter(char c);
// Coordinate text of a move as stored: from, to and promotion letter (castling reads e1h1).
std::string MoveText(const Move& m);

}  // namespace vbm
