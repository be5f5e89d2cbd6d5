#include "chess/moves.h"

#include <cstdlib>

namespace vbm {

int ApplyMove(Position& pos, int from, int to, int promotion) {
  for (int sq : {from, to}) {
    if (sq == kE1 || sq == kH1) pos.castlingRights &= ~kWhiteKingSide;
    if (sq == kE1 || sq == kA1) pos.castlingRights &= ~kWhiteQueenSide;
    if (sq == kE8 || sq == kH8) pos.castlingRights &= ~kBlackKingSide;
    if (sq == kE8 || sq == kA8) pos.castlingRights &= ~kBlackQueenSide;
  }

  Square newEp = kNoSquare;
  if (pos.TypeAt(from) == kPawn) {
    if (ColumnOf(from) == ColumnOf(to)) {
      if (std::abs(from - to) == 16) newEp = static_cast<Square>((from + to) / 2);
    } else if (to == pos.epSquare) {
      const int taken = pos.sideToMove == kWhite ? to - 8 : to + 8;
      if (taken >= 0 && taken < 64) pos.board[taken] = kEmpty;
    }
  }

  pos.board[to] = promotion != 0 ? MakePiece(pos.sideToMove, promotion) : pos.board[from];
  pos.board[from] = kEmpty;

  int shownTarget = to;
  if (pos.TypeAt(to) == kKing) {
    if (from == kE1 && to == kH1) {
      pos.board[kH1] = kEmpty, pos.board[kG1] = 0, pos.board[kF1] = 2, shownTarget = kG1;
    } else if (from == kE1 && to == kA1) {
      pos.board[kA1] = kEmpty, pos.board[kC1] = 0, pos.board[kD1] = 2, shownTarget = kC1;
    } else if (from == kE8 && to == kH8) {
      pos.board[kH8] = kEmpty, pos.board[kG8] = 6, pos.board[kF8] = 8, shownTarget = kG8;
    } else if (from == kE8 && to == kA8) {
      pos.board[kA8] = kEmpty, pos.board[kC8] = 6, pos.board[kD8] = 8, shownTarget = kC8;
    }
  }

  pos.fullmoveNumber = static_cast<std::uint8_t>(pos.fullmoveNumber + pos.sideToMove);
  pos.sideToMove = static_cast<std::uint8_t>(1 - pos.sideToMove);
  pos.epSquare = newEp;
  return shownTarget;
}

void UndoMove(Position& pos, int from, int to, int promotion, Square previousEpSquare,
              std::uint8_t previousCastlingRights, PieceCode capturedPiece) {
  pos.castlingRights = previousCastlingRights;
  if (pos.TypeAt(to) == kPawn && to == previousEpSquare) {
    if (pos.sideToMove == kBlack && to - 8 >= 0) pos.board[to - 8] = 11;
    if (pos.sideToMove == kWhite && to + 8 < 64) pos.board[to + 8] = 5;
  }
  pos.board[from] = promotion != 0 ? MakePiece(1 - pos.sideToMove, kPawn) : pos.board[to];
  pos.board[to] = capturedPiece;
  if (pos.board[from] == kEmpty && pos.TypeAt(to) == kRook) {
    if (from == kE1 && to == kH1) {
      pos.board[kH1] = 2, pos.board[kG1] = kEmpty, pos.board[kF1] = kEmpty, pos.board[kE1] = 0;
    } else if (from == kE1 && to == kA1) {
      pos.board[kA1] = 2, pos.board[kC1] = kEmpty, pos.board[kD1] = kEmpty, pos.board[kE1] = 0;
    } else if (from == kE8 && to == kH8) {
      pos.board[kH8] = 8, pos.board[kG8] = kEmpty, pos.board[kF8] = kEmpty, pos.board[kE8] = 6;
    } else if (from == kE8 && to == kA8) {
      pos.board[kA8] = 8, pos.board[kC8] = kEmpty, pos.board[kD8] = kEmpty, pos.board[kE8] = 6;
    }
  }
  pos.fullmoveNumber = static_cast<std::uint8_t>(pos.fullmoveNumber - (1 - pos.sideToMove));
  pos.sideToMove = static_cast<std::uint8_t>(1 - pos.sideToMove);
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

std::string TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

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
  return trimmed.substr(0, trimmed.size() - 5);
}

std::optional<std::vector<LineMove>> ParseGameLine(std::string_view gameLine) {
  std::vector<LineMove> moves;
  if (gameLine.empty()) return moves;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = gameLine.find(' ', start);
    const std::string_view piece = gameLine.substr(start, end == std::string_view::npos ? end : end - start);
    if (piece.size() < 4 || piece.size() > 5) return std::nullopt;
    if (!IsSquareText(piece.substr(0, 2)) || !IsSquareText(piece.substr(2, 2))) return std::nullopt;
    LineMove m;
    m.from = SquareFromText(piece.substr(0, 2));
    m.to = SquareFromText(piece.substr(2, 2));
    m.promotion = piece.size() == 5 ? PromotionFromLetter(piece[4]) : 0;
    moves.push_back(m);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return moves;
}

}  // namespace vbm
