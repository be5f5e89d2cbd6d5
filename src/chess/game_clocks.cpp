/*
 * Replays a game line from a set-up position and counts the halfmove clock and fullmove number
 * move by move, since ApplyMove alone does not keep them as FEN needs.
 */
#include "chess/game_clocks.h"

#include <algorithm>

#include "chess/moves.h"

namespace vbm {

Position PlayCountingClocks(const Position& start, const std::vector<Move>& moves) {
  Position pos = start;
  int halfmoves = start.halfmoveClock;
  int fullmoves = start.fullmoveNumber;
  for (const Move& written : moves) {
    // The written target goes through StoredCastlingTarget first, so the capture test and
    // ApplyMove see the move as it is stored.
    const Move m(written.from, StoredCastlingTarget(pos, written.from, written.to), written.promotion);
    // Castling puts the king on its own rook, which takes nothing.
    const bool capture = pos.board[m.to] != kEmpty && pos.ColourAt(m.to) != pos.ColourAt(m.from);
    // The clock is decided before ApplyMove, while the board still shows the mover and the target
    // square.
    halfmoves = pos.TypeAt(m.from) == kPawn || capture ? 0 : halfmoves + 1;
    if (pos.sideToMove == kBlack) ++fullmoves;
    ApplyMove(pos, m);
  }
  // The counters are counted in int and capped only here, because the fields are 8 bits.
  pos.halfmoveClock = static_cast<std::uint8_t>(std::min(halfmoves, 255));
  pos.fullmoveNumber = static_cast<std::uint8_t>(std::min(fullmoves, 255));
  return pos;
}

}  // namespace vbm
