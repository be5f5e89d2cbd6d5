// The FEN text of a position, the counterpart of ParseFen.
#pragma once

#include <string>

#include "chess/position.h"

namespace vbm {

// Placement, side, castling rights, en-passant square and both counters. The castling field
// names the rights held, whether or not king and rook stand on their squares, so the text reads
// back into the same position.
std::string PositionToFen(const Position& position);

}  // namespace vbm
