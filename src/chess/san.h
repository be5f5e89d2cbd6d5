// Reading one move of a game's movetext (standard algebraic notation) on a position.
#pragma once

#include <optional>
#include <string_view>

#include "chess/position.h"

namespace vbm {

// The move a token names for the side to move of `pos`. The token has already lost its "+", "x",
// "#" and trailing "!" / "?" marks; castling is returned as the king moving onto its own rook's
// square. Nothing checks legality, but the move must start on a square holding the piece the
// token names for the side to move: nothing comes back for an unrecognised token, squares off the
// board, no such piece found, or castling without the king on its square.
//
// Pieces named without a source square are looked for from the target outwards; a piece pinned
// to its own king by an enemy slider is not chosen unless it moves along the pin line.
std::optional<Move> ResolveSan(const Position& pos, std::string_view token);

}  // namespace vbm
