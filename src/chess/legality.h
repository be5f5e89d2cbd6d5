// Full legality on top of the pseudo-legal move generation: the book itself never asks for it
// (any move can be played and stored), but moves read from another program's book are checked
// before they enter this one, and a SAN token that several pieces could answer names the one
// whose move keeps its king safe.
#pragma once

#include <vector>

#include "chess/movegen.h"
#include "chess/position.h"

namespace vbm {

// Whether a piece of `byColour` attacks square `s` (0..63).
bool IsSquareAttacked(const Position& pos, int s, Colour byColour);

// Whether `move` is one of the position's moves and leaves no king of the side to move attacked;
// castling also needs the king's square and the square it crosses to be safe. Castling is the
// king's move onto its rook's square, as generated.
bool IsLegalMove(const Position& pos, const Move& move);

// The king-safety half of IsLegalMove, for a move known to be generated in `pos`.
bool KeepsKingSafe(const Position& pos, const Move& move);

// The legal moves of `pos` into `list`, in GenerateMoves' order: the generated moves that keep
// the own king safe (KeepsKingSafe). Callers that want only what chess allows use this instead
// of filtering the pseudo-legal list themselves.
void GenerateLegalMoves(const Position& pos, MoveList& list);

// Whether every move of a game line, played in order from `start`, is legal where it is played
// (castling written with the king's real target, e1g1, or onto its rook, e1h1).
bool LineIsLegal(const Position& start, const std::vector<Move>& moves);

}  // namespace vbm
