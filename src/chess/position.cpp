/*
 * Reads and writes positions as FEN text and sets up the standard start. ParseFen starts from
 * ClearBoard, splits the text with SplitAt, and maps placement letters through PieceFromFenLetter
 * and counters through ParseByteCounter. ToFen writes the fields back in the same order. Index 0
 * is h1, so both directions reverse the file when walking a rank from the a-file.
 */
#include "chess/position.h"

#include <string>
#include <vector>

namespace vbm {
namespace {

// Adjacent separators yield an empty part, so "a  b" gives three parts; this is why ParseFen
// refuses doubled spaces.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Three digits at most keep the int small; "256" passes the length test but fails the range check,
// and an empty field is refused.
std::optional<std::uint8_t> ParseByteCounter(std::string_view field) {
  if (field.empty() || field.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// The letter's index is its piece code: "K" gives 0 and "p" gives 11.
int PieceFromFenLetter(char c) {
  constexpr std::string_view kLetters = "KQRBNPkqrbnp";
  std::size_t i = kLetters.find(c);
  return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

}  // namespace

void Position::ClearBoard() {
  board.fill(kEmpty);
  castlingRights = 0;
  sideToMove = kWhite;
  epSquare = kNoSquare;
}

void Position::SetStartPosition() {
  ClearBoard();
  castlingRights = 15;
  // Index 3 is e1 and 4 is d1, so king (0) and queen (1) land correctly; black's back rank uses
  // the same codes plus 6.
  constexpr PieceCode kBackRank[8] = {2, 4, 3, 0, 1, 3, 4, 2};  // h1 .. a1
  for (int i = 0; i < 8; ++i) {
    board[i] = kBackRank[i];
    board[8 + i] = 5;
    board[48 + i] = 11;
    board[56 + i] = static_cast<PieceCode>(kBackRank[i] + 6);
  }
  halfmoveClock = 0;
  fullmoveNumber = 1;
}

std::optional<Position> ParseFen(std::string_view fen) {
  const auto fields = SplitAt(fen, ' ');
  if (fields.size() != 6) return std::nullopt;
  const auto ranks = SplitAt(fields[0], '/');
  if (ranks.size() != 8) return std::nullopt;

  Position pos;
  pos.ClearBoard();
  for (int i = 0; i < 8; ++i) {
    const std::string_view part = ranks[i];
    std::size_t p = 0;
    for (int j = 0; j <= 7; ++j, ++p) {
      // Characters past the end read as '\0' and count as empty; characters beyond the eighth
      // square are never read.
      const char c = p < part.size() ? part[p] : '\0';
      const int piece = PieceFromFenLetter(c);
      if (piece >= 0) {
        // Rank 8 and the a-file come first, so i = 0, j = 0 gives square 63, a8.
        pos.board[(7 - j) + 8 * (7 - i)] = static_cast<PieceCode>(piece);
      } else if (c >= '2' && c <= '8') {
        // With the loop's own step, a digit skips that many squares: '3' adds 2, then 1. '1' and
        // unknown characters skip one square.
        j += c - '1';
      }
    }
  }

  pos.sideToMove = fields[1] == "b" ? kBlack : kWhite;
  const std::string_view castling = fields[2];
  // Letters are found anywhere in the field, so their order and other characters, including "-",
  // are ignored.
  pos.castlingRights = static_cast<std::uint8_t>((castling.find('K') != std::string_view::npos ? kWhiteKingSide : 0) |
                                                 (castling.find('Q') != std::string_view::npos ? kWhiteQueenSide : 0) |
                                                 (castling.find('k') != std::string_view::npos ? kBlackKingSide : 0) |
                                                 (castling.find('q') != std::string_view::npos ? kBlackQueenSide : 0));

  if (fields[3] == "-") {
    pos.epSquare = kNoSquare;
  } else if (fields[3].size() == 2 && IsSquareText(fields[3])) {
    pos.epSquare = static_cast<Square>(SquareFromText(fields[3]));
  } else {
    return std::nullopt;
  }

  const auto halfmove = ParseByteCounter(fields[4]);
  const auto fullmove = ParseByteCounter(fields[5]);
  if (!halfmove || !fullmove) return std::nullopt;
  pos.halfmoveClock = *halfmove;
  pos.fullmoveNumber = *fullmove;
  return pos;
}

std::string ToFen(const Position& position) {
  constexpr std::string_view kLetters = "KQRBNPkqrbnp";
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {  // a-file first
      const PieceCode piece = position.board[8 * rank + (7 - file)];
      // kEmpty, and any code past the twelve letters, counts as an empty square.
      if (piece >= kLetters.size()) {
        ++empty;
        continue;
      }
      // A run of empty squares becomes one digit, written before the piece that ends it.
      if (empty > 0) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += kLetters[piece];
    }
    if (empty > 0) fen += static_cast<char>('0' + empty);
    if (rank > 0) fen += '/';
  }
  fen += position.sideToMove == kBlack ? " b " : " w ";
  const std::uint8_t rights = position.castlingRights;
  if (rights & kWhiteKingSide) fen += 'K';
  if (rights & kWhiteQueenSide) fen += 'Q';
  if (rights & kBlackKingSide) fen += 'k';
  if (rights & kBlackQueenSide) fen += 'q';
  if ((rights & 15) == 0) fen += '-';
  fen += ' ';
  fen += position.epSquare == kNoSquare ? std::string("-") : SquareToText(position.epSquare);
  fen += ' ' + std::to_string(position.halfmoveClock) + ' ' + std::to_string(position.fullmoveNumber);
  return fen;
}

}  // namespace vbm
