// Game lines between notations: moves as a user types them (coordinates or SAN, with or without
// move numbers) read into moves, moves written as the coordinate game line, and the game line
// written in SAN for reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/position.h"

namespace vbm {

// The moves of `text`, played one after another from `start`. A token is a coordinate move
// (e2e4, e7e8q, castling e1g1 or e1h1; read as the game line reads it, so it must be one of its
// position's moves) or a SAN move (e4, Nf3, exd5, Nbd7, O-O, 0-0-0, e8=Q, e8Q, with or without
// "+", "#", "!" and "?"), which must name a legal move. Move numbers ("1.", "1...", "12.Nf3")
// are skipped. Moves come back as generated (castling onto the rook); nothing comes back when a
// token is neither.
std::optional<std::vector<Move>> ReadTypedLine(const Position& start, std::string_view text);

// The game line of `moves` played from `start`: coordinate moves with castling written with the
// king's real target (e1g1), separated by single spaces.
std::string CoordinateLine(const Position& start, const std::vector<Move>& moves);

// A game line (coordinate moves, castling as e1g1) played from `start`, in numbered SAN:
// "1.e4 c5 2.Nf3". The text stops before the first move that is not one of its position's moves.
std::string GameLineInSan(const Position& start, std::string_view gameLine);

}  // namespace vbm
