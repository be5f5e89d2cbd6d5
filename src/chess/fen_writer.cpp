/*
 * Builds FEN text from a position: the placement rank 8 first, then the side to move, castling
 * letters (or "-"), the en-passant square (or "-") and the halfmove and fullmove counters.
 */
#include "chess/fen_writer.h"

namespace vbm {

std::string PositionToFen(const Position& p) {
  constexpr char kLetters[] = "KQRBNPkqrbnp";
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {  // a-file first
      // The board numbers each rank from the h-file, so file a of a rank is index 8 * rank + 7.
      const PieceCode piece = p.board[8 * rank + (7 - file)];
      if (piece >= 12) {  // empty, or a code no square can hold
        ++empty;
        continue;
      }
      // A run of empty squares becomes one digit, at most 8, written before the next piece or at
      // the rank's end.
      if (empty > 0) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += kLetters[piece];
    }
    if (empty > 0) fen += static_cast<char>('0' + empty);
    if (rank > 0) fen += '/';
  }
  fen += p.sideToMove == kBlack ? " b " : " w ";
  const std::string before = fen;
  if (p.castlingRights & kWhiteKingSide) fen += 'K';
  if (p.castlingRights & kWhiteQueenSide) fen += 'Q';
  if (p.castlingRights & kBlackKingSide) fen += 'k';
  if (p.castlingRights & kBlackQueenSide) fen += 'q';
  // Nothing was appended when no right is held, so FEN's "-" stands in.
  if (fen == before) fen += '-';
  fen += ' ';
  // Any square value of 64 or above is written as no en-passant square.
  fen += p.epSquare < 64 ? SquareToText(p.epSquare) : std::string("-");
  fen += ' ' + std::to_string(p.halfmoveClock) + ' ' + std::to_string(p.fullmoveNumber);
  return fen;
}

}  // namespace vbm
