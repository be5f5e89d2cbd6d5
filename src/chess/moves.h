// Making and taking back moves on a position, and the text rules of the game line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/position.h"

namespace vbm {

// What taking a move back needs, as applying the move returns it.
struct MoveUndo {
  Move move;
  Square previousEpSquare = kNoSquare;
  std::uint8_t previousCastlingRights = 0;
  PieceCode captured = kEmpty;  // what stood on the target square (the own rook for castling)
  // The target square to show and write: the king's real target g1/c1/g8/c8 for castling, else
  // move.to.
  Square shownTarget = 0;
};

// Plays the move on `pos` as given, without any check: castling rights, en passant, promotion,
// the rook of a castling, the counters and the side to move.
MoveUndo ApplyMove(Position& pos, Move move);

// Takes back the move last applied on `pos`.
void UndoMove(Position& pos, const MoveUndo& undo);

// The castling target of a king written with its real target (e1g1) as the stored rook square
// (e1h1); any other move is returned unchanged.
int StoredCastlingTarget(const Position& pos, int from, int to);

// The game line with one move text appended (single spaces, no outer spaces).
std::string AppendMoveText(std::string_view gameLine, std::string_view moveText);
// The game line less its last move text, as a take-back of one move writes it.
std::string DropLastMoveText(std::string_view gameLine);

// Splits a game line at single spaces and reads every move text: two squares and an optional
// fifth character (q, r, b, n give a promotion; any other character none). Returns nothing when a piece
// cannot be read as a move: empty (two spaces in a row), shorter than four or longer than five
// characters, or a square outside a1..h8.
std::optional<std::vector<Move>> ParseGameLine(std::string_view gameLine);

// Whether every move of the line, played in order from `start`, is a generated move of the
// position it is played in (castling may be written with the king's real target, e1g1).
bool LineIsPlayable(const Position& start, const std::vector<Move>& moves);

// Trims spaces at both ends.
std::string TrimSpaces(std::string_view text);

}  // namespace vbm
