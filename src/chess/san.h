// Reading one move of a game's movetext (standard algebraic notation) on a position.
#pragma once

#include <optional>
#include <string_view>

#include "chess/position.h"

namespace vbm {

// The move a token names for the side to move of `pos`. The token has already lost its "+", "x",
// "#" and trailing "!" / "?" marks; castling is returned as the king moving onto its own rook's
// square. The move must start on a square holding the piece the token names for the side to
// move: nothing comes back for an unrecognised token, squares off the board, no such piece found,
// or castling without the king on its square.
//
// Pieces named without a source square are looked for from the target outwards, and only a piece
// whose move leaves its own king unattacked is chosen (a pinned piece moves along its pin line
// only); when several fit, the last one found moves. Pawn and king moves, castling and moves
// named with their source square are taken as written, legal or not.
std::optional<Move> ResolveSan(const Position& pos, std::string_view token);

}  // namespace vbm
