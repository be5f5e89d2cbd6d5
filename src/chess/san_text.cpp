#include "chess/san_text.h"

#include "chess/legality.h"
#include "chess/movegen.h"
#include "chess/moves.h"

namespace vbm {
namespace {

constexpr char kPieceLetters[] = {'K', 'Q', 'R', 'B', 'N', 'P'};

bool InCheck(const Position& pos, Colour side) {
  const PieceCode king = MakePiece(side, kKing);
  for (int s = 0; s < 64; ++s) {
    if (pos.board[s] == king && IsSquareAttacked(pos, s, Opponent(side))) return true;
  }
  return false;
}

bool HasLegalMove(const Position& pos) {
  MoveList list;
  GenerateLegalMoves(pos, list);
  return list.moveCount > 0;
}

bool IsCastling(const Position& pos, const Move& m) {
  return pos.TypeAt(m.from) == kKing && pos.ColourAt(m.to) == pos.sideToMove && pos.TypeAt(m.to) == kRook;
}

// The file letter, the rank digit, both or nothing: what tells `m` apart from the other legal
// moves of the same kind of piece to the same square. Only the squares holding such a piece are
// asked, not the whole move list: reports write the SAN of many lines.
std::string Disambiguation(const Position& pos, const Move& m) {
  bool clash = false, sameFile = false, sameRank = false;
  for (int s = 0; s < 64; ++s) {
    if (s == m.from || pos.board[s] != pos.board[m.from]) continue;
    const Move o(s, m.to, m.promotion);
    if (!IsPieceMove(pos, o) || IsCastling(pos, o) || !KeepsKingSafe(pos, o)) continue;
    clash = true;
    sameFile = sameFile || ColumnOf(o.from) == ColumnOf(m.from);
    sameRank = sameRank || RowOf(o.from) == RowOf(m.from);
  }
  if (!clash) return {};
  const std::string square = SquareToText(m.from);
  if (!sameFile) return square.substr(0, 1);
  if (!sameRank) return square.substr(1, 1);
  return square;
}

}  // namespace

std::string SanText(const Position& pos, const Move& m) {
  std::string san;
  const int type = pos.TypeAt(m.from);
  if (IsCastling(pos, m)) {
    san = m.to < m.from ? "O-O" : "O-O-O";  // h1 is square 0: the king's side lies below
  } else if (type == kPawn) {
    const bool capture = ColumnOf(m.from) != ColumnOf(m.to);
    if (capture) {
      san += SquareToText(m.from)[0];
      san += 'x';
    }
    san += SquareToText(m.to);
    if (m.promotion != 0) {
      san += '=';
      san += kPieceLetters[m.promotion];
    }
  } else {
    san += type < kNoType ? kPieceLetters[type] : '?';
    san += Disambiguation(pos, m);
    if (pos.board[m.to] != kEmpty) san += 'x';
    san += SquareToText(m.to);
  }
  Position after = pos;
  ApplyMove(after, m);
  if (InCheck(after, after.sideToMove)) san += HasLegalMove(after) ? "+" : "#";
  return san;
}

std::string SanLine(const Position& start, const std::vector<Move>& moves) {
  std::string text;
  Position pos = start;
  int number = pos.fullmoveNumber;
  bool first = true;
  for (const Move& m : moves) {
    if (m.from > 63 || m.to > 63 || !IsPieceMove(pos, m)) break;  // the piece's moves, not all of them
    if (!text.empty()) text += ' ';
    if (pos.sideToMove == kWhite) {
      text += std::to_string(number) + ".";
    } else if (first) {
      text += std::to_string(number) + "...";
    }
    text += SanText(pos, m);
    if (pos.sideToMove == kBlack) ++number;
    ApplyMove(pos, m);
    first = false;
  }
  return text;
}

}  // namespace vbm
