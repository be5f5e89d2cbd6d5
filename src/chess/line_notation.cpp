#include "chess/line_notation.h"

#include <cctype>

#include "chess/legality.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "chess/san.h"
#include "chess/san_text.h"

namespace vbm {
namespace {

// "12." or "12..." alone, or the number in front of a move written against it ("12.Nf3"): the
// length of the number with its dots, 0 when the token does not start with one.
std::size_t MoveNumberLength(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) ++i;
  if (i == 0 || i == token.size() || token[i] != '.') return 0;
  while (i < token.size() && token[i] == '.') ++i;
  return i;
}

// A coordinate move as the game line writes it: two squares and an optional fifth character.
bool IsCoordinateToken(std::string_view token) {
  return (token.size() == 4 || token.size() == 5) && IsSquareText(token.substr(0, 2)) &&
         IsSquareText(token.substr(2, 2));
}

std::optional<Move> CoordinateMove(const Position& pos, std::string_view token) {
  const int from = SquareFromText(token.substr(0, 2));
  const int to = StoredCastlingTarget(pos, from, SquareFromText(token.substr(2, 2)));
  const Move m(from, to, token.size() == 5 ? PromotionFromLetter(token[4]) : 0);
  if (!IsGeneratedMove(pos, m)) return std::nullopt;
  return m;
}

// The token as ResolveSan reads it: without capture, check and annotation marks, castling with
// letters, and a promotion piece written without "=" given one.
std::string SanCore(std::string_view token) {
  std::string core;
  for (const char c : token) {
    if (c != 'x' && c != '+' && c != '#' && c != '!' && c != '?') core += c;
  }
  if (core == "0-0") return "O-O";
  if (core == "0-0-0") return "O-O-O";
  const bool pawn = !core.empty() && core[0] >= 'a' && core[0] <= 'h';
  if (pawn && core.size() >= 3 && core.find('=') == std::string::npos &&
      std::string_view("QRBN").find(core.back()) != std::string_view::npos) {
    core.insert(core.size() - 1, 1, '=');
  }
  return core;
}

// Whether the move takes a piece: an opposing piece on the target, or a pawn stepping to another
// file (en passant). Castling onto the own rook takes nothing.
bool TakesAPiece(const Position& pos, const Move& m) {
  const int target = pos.ColourAt(m.to);
  if (target != kNoColour) return target != pos.sideToMove;
  return pos.TypeAt(m.from) == kPawn && ColumnOf(m.from) != ColumnOf(m.to);
}

std::optional<Move> SanMove(const Position& pos, std::string_view token) {
  const std::string core = SanCore(token);
  const std::optional<Move> m = ResolveSan(pos, core);
  if (!m || !IsLegalMove(pos, *m)) return std::nullopt;
  // The reading is lenient about a missing "x", but a move written as a capture must take
  // something, and a pawn named by two files ("exd5", "ed5") must change file: "axa3" is no
  // way of writing a2-a3.
  const bool writtenAsCapture =
      token.find('x') != std::string_view::npos ||
      (core.size() >= 2 && core[0] >= 'a' && core[0] <= 'h' && core[1] >= 'a' && core[1] <= 'h');
  if (writtenAsCapture && !TakesAPiece(pos, *m)) return std::nullopt;
  return m;
}

}  // namespace

std::optional<std::vector<Move>> ReadTypedLine(const Position& start, std::string_view text) {
  std::vector<Move> moves;
  Position pos = start;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view token = text.substr(at, end - at);
    at = end;
    token.remove_prefix(MoveNumberLength(token));
    if (token.empty()) continue;
    const std::optional<Move> m = IsCoordinateToken(token) ? CoordinateMove(pos, token) : SanMove(pos, token);
    if (!m) return std::nullopt;
    moves.push_back(*m);
    ApplyMove(pos, *m);
  }
  return moves;
}

std::string CoordinateLine(const Position& start, const std::vector<Move>& moves) {
  std::string line;
  Position pos = start;
  for (const Move& m : moves) {
    const MoveUndo undo = ApplyMove(pos, m);
    AppendMoveTextTo(line, MoveText(Move(m.from, undo.shownTarget, m.promotion)));
  }
  return line;
}

std::string GameLineInSan(const Position& start, std::string_view gameLine) {
  const std::optional<std::vector<Move>> written = ParseGameLine(TrimSpaces(gameLine));
  if (!written) return {};
  std::vector<Move> moves;
  Position pos = start;
  for (const Move& w : *written) {
    const Move m(w.from, StoredCastlingTarget(pos, w.from, w.to), w.promotion);
    if (!IsGeneratedMove(pos, m)) break;
    moves.push_back(m);
    ApplyMove(pos, m);
  }
  return SanLine(start, moves);
}

}  // namespace vbm
