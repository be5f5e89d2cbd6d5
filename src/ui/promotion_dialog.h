// The piece a pawn dropped on its last rank becomes: a small modal choice of queen, rook, bishop
// and knight, queen first and the default (Enter); Escape cancels the move.
#pragma once

#include "chess/types.h"

class QWidget;

namespace vbm {

// The promotion code chosen (1 queen, 2 rook, 3 bishop, 4 knight), or 0 when cancelled.
int AskPromotionPiece(QWidget* parent, Colour sideToMove);

}  // namespace vbm
