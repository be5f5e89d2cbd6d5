/*
 * Plays moves on a Position, takes them back, and keeps the game line: move texts joined by single
 * spaces. ApplyMove returns a MoveUndo holding what the move overwrote. UndoMove must be given
 * that record while the position is still as ApplyMove left it, so take-backs come in reverse
 * order of play. A castling is stored as the king moving onto its own rook; ApplyMove turns it
 * into the king on g or c with the rook beside it, and StoredCastlingTarget maps a king written
 * onto g or c back to the rook square. ParseGameLine reads the line into moves, and LineIsPlayable
 * replays them on a copy of the start position, checking each against GenerateMoves.
 */
#include "chess/moves.h"

#include <array>
#include <cstdlib>

#include "chess/movegen.h"
#include "platform/text.h"

namespace vbm {

namespace {

// The castling rights a move keeps when it starts or ends on a square: leaving or landing on a
// king's or a rook's first square takes the rights that need it away.
constexpr std::array<std::uint8_t, 256> kRightsKept = [] {
  // Every square keeps all rights except the six king and rook first squares. ApplyMove ANDs the
  // masks of both from and to, so a capture landing on a8 also clears black's queen side.
  std::array<std::uint8_t, 256> k{};
  k.fill(0xFF);
  k[kE1] = static_cast<std::uint8_t>(~(kWhiteKingSide | kWhiteQueenSide));
  k[kH1] = static_cast<std::uint8_t>(~kWhiteKingSide);
  k[kA1] = static_cast<std::uint8_t>(~kWhiteQueenSide);
  k[kE8] = static_cast<std::uint8_t>(~(kBlackKingSide | kBlackQueenSide));
  k[kH8] = static_cast<std::uint8_t>(~kBlackKingSide);
  k[kA8] = static_cast<std::uint8_t>(~kBlackQueenSide);
  return k;
}();

// TypeOfCode of every code, without a division on each move.
constexpr std::array<std::uint8_t, 256> kTypeOfCode = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = TypeOfCode(static_cast<PieceCode>(c));
  return t;
}();

}  // namespace

MoveUndo ApplyMove(Position& pos, Move move) {
  const int from = move.from, to = move.to, promotion = move.promotion;
  MoveUndo undo;
  undo.move = move;
  undo.previousEpSquare = pos.epSquare;
  undo.previousCastlingRights = pos.castlingRights;
  undo.captured = pos.board[to];
  pos.castlingRights &= kRightsKept[move.from] & kRightsKept[move.to];

  Square newEp = kNoSquare;
  // A pawn moving two squares in its column sets the square it passed over, e.g. from 8 to 24
  // gives (8+24)/2 = 16. A pawn leaving its column onto the en-passant square removes the pawn one
  // rank behind that square, seen from the mover.
  if (kTypeOfCode[pos.board[from]] == kPawn) {
    if (ColumnOf(from) == ColumnOf(to)) {
      if (std::abs(from - to) == 16) newEp = static_cast<Square>((from + to) / 2);
    } else if (to == pos.epSquare) {
      const int taken = pos.sideToMove == kWhite ? to - 8 : to + 8;
      if (taken >= 0 && taken < 64) pos.board[taken] = kEmpty;
    }
  }

  // The promotion code is used directly as the piece type of the new piece, made in the mover's
  // colour.
  pos.board[to] = promotion != 0 ? static_cast<PieceCode>(MakePiece(pos.sideToMove, static_cast<PieceType>(promotion)))
                                 : pos.board[from];
  pos.board[from] = kEmpty;

  int shownTarget = to;
  // Castling moves the king from its first square.
  if ((from == kE1 || from == kE8) && kTypeOfCode[pos.board[to]] == kKing) {
    // The king now stands on its own rook's square, so that square is emptied and the king and
    // rook are set on g/f or c/d. undo.captured already holds the rook for UndoMove.
    if (from == kE1 && to == kH1) {
      pos.board[kH1] = kEmpty, pos.board[kG1] = kWhiteKing, pos.board[kF1] = kWhiteRook, shownTarget = kG1;
    } else if (from == kE1 && to == kA1) {
      pos.board[kA1] = kEmpty, pos.board[kC1] = kWhiteKing, pos.board[kD1] = kWhiteRook, shownTarget = kC1;
    } else if (from == kE8 && to == kH8) {
      pos.board[kH8] = kEmpty, pos.board[kG8] = kBlackKing, pos.board[kF8] = kBlackRook, shownTarget = kG8;
    } else if (from == kE8 && to == kA8) {
      pos.board[kA8] = kEmpty, pos.board[kC8] = kBlackKing, pos.board[kD8] = kBlackRook, shownTarget = kC8;
    }
  }

  // The counter grows by the mover's colour code. UndoMove subtracts 1 minus the code of the side
  // then to move, which is the same amount because the two codes sum to 1.
  pos.fullmoveNumber = static_cast<std::uint8_t>(pos.fullmoveNumber + pos.sideToMove);
  pos.sideToMove = Opponent(pos.sideToMove);
  pos.epSquare = newEp;
  undo.shownTarget = static_cast<Square>(shownTarget);
  return undo;
}

void UndoMove(Position& pos, const MoveUndo& undo) {
  const int from = undo.move.from, to = undo.move.to, promotion = undo.move.promotion;
  const Square previousEpSquare = undo.previousEpSquare;
  pos.castlingRights = undo.previousCastlingRights;
  // The mover is the opponent of the side now to move. A pawn standing on the old en-passant
  // square made an en-passant capture, so the taken pawn goes back one rank behind it.
  if (pos.TypeAt(to) == kPawn && to == previousEpSquare) {
    if (pos.sideToMove == kBlack && to - 8 >= 0) pos.board[to - 8] = kBlackPawn;
    if (pos.sideToMove == kWhite && to + 8 < 64) pos.board[to + 8] = kWhitePawn;
  }
  pos.board[from] = promotion != 0 ? static_cast<PieceCode>(MakePiece(Opponent(pos.sideToMove), kPawn)) : pos.board[to];
  pos.board[to] = undo.captured;
  // After a castling, from was refilled from the empty rook square and the rook was put back on
  // to. That pair is how a castling is recognised here before the king and rook are reset.
  if (pos.board[from] == kEmpty && pos.TypeAt(to) == kRook) {
    if (from == kE1 && to == kH1) {
      pos.board[kH1] = kWhiteRook, pos.board[kG1] = kEmpty, pos.board[kF1] = kEmpty, pos.board[kE1] = kWhiteKing;
    } else if (from == kE1 && to == kA1) {
      pos.board[kA1] = kWhiteRook, pos.board[kC1] = kEmpty, pos.board[kD1] = kEmpty, pos.board[kE1] = kWhiteKing;
    } else if (from == kE8 && to == kH8) {
      pos.board[kH8] = kBlackRook, pos.board[kG8] = kEmpty, pos.board[kF8] = kEmpty, pos.board[kE8] = kBlackKing;
    } else if (from == kE8 && to == kA8) {
      pos.board[kA8] = kBlackRook, pos.board[kC8] = kEmpty, pos.board[kD8] = kEmpty, pos.board[kE8] = kBlackKing;
    }
  }
  pos.fullmoveNumber = static_cast<std::uint8_t>(pos.fullmoveNumber - (1 - pos.sideToMove));
  pos.sideToMove = Opponent(pos.sideToMove);
  pos.epSquare = previousEpSquare;
}

int StoredCastlingTarget(const Position& pos, int from, int to) {
  if (pos.TypeAt(from) != kKing) return to;
  if (from == kE1) {
    if (to == kG1) return kH1;
    if (to == kC1) return kA1;
  } else if (from == kE8) {
    if (to == kG8) return kH8;
    if (to == kC8) return kA8;
  }
  return to;
}

std::string TrimSpaces(std::string_view text) { return std::string(TrimChars(text, kSpaces)); }

std::string AppendMoveText(std::string_view gameLine, std::string_view moveText) {
  std::string line = TrimSpaces(gameLine);
  line += ' ';
  line += moveText;
  return TrimSpaces(line);
}

std::string DropLastMoveText(std::string_view gameLine) {
  if (gameLine.size() < 5) return {};
  const std::string trimmed = TrimSpaces(gameLine);
  if (trimmed.size() < 5) return {};
  // Drops five characters, a move text and its space: 'e2e4 e7e5' (9) becomes 'e2e4' (4), and a
  // line shorter than five becomes empty.
  return trimmed.substr(0, trimmed.size() - 5);
}

namespace {

// No space at either end (the empty text included).
bool IsTrimmed(std::string_view text) { return text.empty() || (text.front() != ' ' && text.back() != ' '); }

}  // namespace

void AppendMoveTextTo(std::string& gameLine, std::string_view moveText) {
  // Appends in place only when nothing needs trimming. Otherwise the copying path trims both ends,
  // and an empty move text only trims the line.
  if (moveText.empty() || !IsTrimmed(gameLine) || !IsTrimmed(moveText)) {
    gameLine = AppendMoveText(gameLine, moveText);
    return;
  }
  if (!gameLine.empty()) gameLine += ' ';
  gameLine += moveText;
}

void DropLastMoveTextFrom(std::string& gameLine) {
  if (!IsTrimmed(gameLine)) {
    gameLine = DropLastMoveText(gameLine);
    return;
  }
  gameLine.resize(gameLine.size() < 5 ? 0 : gameLine.size() - 5);
}

std::optional<std::vector<Move>> ParseGameLine(std::string_view gameLine) {
  std::vector<Move> moves;
  // An empty line gives an empty move list, not a failure.
  if (gameLine.empty()) return moves;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = gameLine.find(' ', start);
    // A length of npos takes the rest of the line. An empty piece, from two spaces in a row or a
    // space at either end, fails the size test.
    const std::string_view piece = gameLine.substr(start, end == std::string_view::npos ? end : end - start);
    if (piece.size() < 4 || piece.size() > 5) return std::nullopt;
    if (!IsSquareText(piece.substr(0, 2)) || !IsSquareText(piece.substr(2, 2))) return std::nullopt;
    moves.emplace_back(SquareFromText(piece.substr(0, 2)), SquareFromText(piece.substr(2, 2)),
                       piece.size() == 5 ? PromotionFromLetter(piece[4]) : 0);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return moves;
}

bool LineIsPlayable(const Position& start, const std::vector<Move>& moves) {
  Position pos = start;
  for (const Move& written : moves) {
    // Castling written as e1g1 becomes the stored e1h1 before the check. The undo record is
    // dropped because pos is a copy.
    const Move m(written.from, StoredCastlingTarget(pos, written.from, written.to), written.promotion);
    if (!IsGeneratedMove(pos, m)) return false;
    ApplyMove(pos, m);
  }
  return true;
}

}  // namespace vbm
