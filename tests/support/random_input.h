// Random and malformed input for the robustness tests: a seeded source of text and bytes, positions
// set up without regard for the rules, and the FEN of a position written out independently of the
// program's own writer. Fixed seeds make every run the same.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chess/moves.h"
#include "chess/position.h"
#include "chess/types.h"

namespace vbm::test {

// The characters of FEN text and of game lines, which random texts are mostly made of.
constexpr std::string_view kFenAlphabet = "KQRBNPkqrbnp12345678/ wb-KQkqabcdefgh0123456789x";
constexpr std::string_view kLineAlphabet = "abcdefgh12345678 qrbnkx-";

class Random {
 public:
  explicit Random(std::uint32_t seed) : gen_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  bool Chance(int percent) { return Int(0, 99) < percent; }
  char AnyByte() { return static_cast<char>(Int(0, 255)); }
  // Mostly characters of `alphabet`, now and then any byte (NUL and bytes above 127 included).
  std::string Text(std::string_view alphabet, int maxLength) {
    std::string text(static_cast<std::size_t>(Int(0, maxLength)), ' ');
    for (char& c : text)
      c = Chance(85) ? alphabet[static_cast<std::size_t>(Int(0, static_cast<int>(alphabet.size()) - 1))] : AnyByte();
    return text;
  }
  // A copy of `text` with a few characters replaced, inserted or removed.
  std::string Mutate(std::string text, std::string_view alphabet) {
    for (int edits = Int(1, 3); edits > 0; --edits) {
      const auto at = static_cast<std::size_t>(Int(0, static_cast<int>(text.size())));
      const char c =
          Chance(70) ? alphabet[static_cast<std::size_t>(Int(0, static_cast<int>(alphabet.size()) - 1))] : AnyByte();
      switch (Int(0, 2)) {
        case 0:
          if (at < text.size()) text[at] = c;
          break;
        case 1: text.insert(at, 1, c); break;
        default:
          if (at < text.size()) text.erase(at, 1);
          break;
      }
    }
    return text;
  }
  std::string SquareText() { return SquareToText(Int(0, 63)); }

 private:
  std::mt19937 gen_;
};

// A position set up without regard for the rules: any number of pieces of any kind anywhere,
// pawns on the back ranks, castling rights with or without king and rook, an en-passant square
// anywhere. Half the time the king of the side to move stands ready to castle, rook or no rook.
inline Position WildPosition(Random& r) {
  Position p;
  const int density = r.Int(0, 100);
  for (int s = 0; s < 64; ++s) {
    if (r.Chance(density)) p.board[s] = static_cast<PieceCode>(r.Int(0, 11));
  }
  p.sideToMove = r.Int(0, 1) == 0 ? kWhite : kBlack;
  p.castlingRights = static_cast<std::uint8_t>(r.Int(0, 15));
  p.epSquare = r.Chance(50) ? static_cast<Square>(r.Int(0, 63)) : kNoSquare;
  p.halfmoveClock = static_cast<std::uint8_t>(r.Int(0, 255));
  p.fullmoveNumber = static_cast<std::uint8_t>(r.Int(0, 255));
  if (r.Chance(50)) {
    const Colour side = p.sideToMove;
    const int base = side == kWhite ? 0 : 56;
    p.board[base + 3] = MakePiece(side, kKing);
    p.board[base + 1] = p.board[base + 2] = kEmpty;
    if (r.Chance(50)) p.board[base + 4] = p.board[base + 5] = p.board[base + 6] = kEmpty;
    for (int corner : {base, base + 7}) {
      const int pick = r.Int(0, 2);
      p.board[corner] = pick == 0   ? kEmpty
                        : pick == 1 ? static_cast<PieceCode>(MakePiece(side, kRook))
                                    : static_cast<PieceCode>(r.Int(0, 11));
    }
    p.castlingRights |= side == kWhite ? 3 : 12;
  }
  return p;
}

// The same kind of position, but with castling rights only where king and rook stand at home and
// no en-passant square: every generated move of it can be taken back from what UndoMove is given.
inline Position SoundPosition(Random& r) {
  Position p = WildPosition(r);
  p.epSquare = kNoSquare;
  std::uint8_t rights = 0;
  if (p.board[kE1] == 0 && p.board[kH1] == 2) rights |= kWhiteKingSide;
  if (p.board[kE1] == 0 && p.board[kA1] == 2) rights |= kWhiteQueenSide;
  if (p.board[kE8] == 6 && p.board[kH8] == 8) rights |= kBlackKingSide;
  if (p.board[kE8] == 6 && p.board[kA8] == 8) rights |= kBlackQueenSide;
  p.castlingRights &= rights;
  return p;
}

inline std::string FenOf(const Position& p) {
  std::string fen;
  for (int i = 0; i < 8; ++i) {
    int empty = 0;
    for (int j = 0; j < 8; ++j) {
      const PieceCode c = p.board[(7 - j) + 8 * (7 - i)];
      if (c == kEmpty) {
        ++empty;
        continue;
      }
      if (empty > 0) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += "KQRBNPkqrbnp"[c];
    }
    if (empty > 0) fen += static_cast<char>('0' + empty);
    if (i < 7) fen += '/';
  }
  fen += p.sideToMove == kBlack ? " b " : " w ";
  std::string castling;
  for (int bit = 0; bit < 4; ++bit) {
    if (p.castlingRights & (1 << bit)) castling += "KQkq"[bit];
  }
  fen += castling.empty() ? "-" : castling;
  fen += ' ';
  fen += p.epSquare == kNoSquare ? "-" : SquareToText(p.epSquare);
  fen += ' ' + std::to_string(p.halfmoveClock) + ' ' + std::to_string(p.fullmoveNumber);
  return fen;
}

inline ::testing::AssertionResult IsValidPosition(const Position& p) {
  for (int s = 0; s < 64; ++s) {
    if (p.board[s] > 11 && p.board[s] != kEmpty) {
      return ::testing::AssertionFailure() << "square " << s << " holds " << int(p.board[s]);
    }
  }
  if (p.sideToMove > 1) return ::testing::AssertionFailure() << "side " << int(p.sideToMove);
  if (p.castlingRights > 15) return ::testing::AssertionFailure() << "rights " << int(p.castlingRights);
  if (p.epSquare > 63 && p.epSquare != kNoSquare) return ::testing::AssertionFailure() << "ep " << int(p.epSquare);
  return ::testing::AssertionSuccess();
}

inline int CountOf(const std::vector<std::string>& texts, std::string_view text) {
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

inline std::vector<std::string> SplitAtSpaces(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(' ', start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

inline int MoveCountOf(const std::string& gameLine) {
  const std::string trimmed = TrimSpaces(gameLine);
  return trimmed.empty() ? 0 : static_cast<int>(SplitAtSpaces(trimmed).size());
}

}  // namespace vbm::test
