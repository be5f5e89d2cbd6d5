// Writing moves in standard algebraic notation, for reports and the engine's principal variation.
#pragma once

#include <string>
#include <vector>

#include "chess/position.h"

namespace vbm {

// The SAN of `move`, one of the moves GenerateMoves lists for `pos` (castling as the king onto its
// own rook): "e4", "Nbd7", "R1e2", "exd6", "O-O", "e8=Q+", "Qh4#". The source square is named as
// far as another legal move of the same kind of piece to the same square needs it; "+" and "#"
// follow a check and a mate.
std::string SanText(const Position& pos, const Move& move);

// The moves played one after another from `start`, numbered: "1.e4 e5 2.Nf3", or "3...Nc6 4.Bb5"
// when black moves first. Moves are given as generated (castling onto the rook); the text stops
// before the first one that is not a move of its position.
std::string SanLine(const Position& start, const std::vector<Move>& moves);

}  // namespace vbm
