// The halfmove clock and the fullmove number a game gives its positions. Making a move keeps the
// counters of the set-up (only the move number grows, and wraps at 255), as the book never needs
// them; the FEN of a game's position counts both along the game.
#pragma once

#include <vector>

#include "chess/position.h"

namespace vbm {

// Plays `moves` (as a game line writes them: castling as e1g1 or as e1h1) from `start` and returns
// the position reached with its counters counted from those of `start`: the halfmove clock
// restarts at every pawn move and capture and grows at every other move, the fullmove number grows
// after each black move. Both stop at 255, the largest counter FEN text is read with here.
Position PlayCountingClocks(const Position& start, const std::vector<Move>& moves);

}  // namespace vbm
