// Positions for tests: from a FEN (a FEN that does not parse fails the test), the standard start,
// the position a game line reaches, and a move list as texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "chess/movegen.h"
#include "chess/moves.h"
#include "chess/position.h"

namespace vbm::test {

inline Position FromFen(const std::string& fen) {
  const auto pos = ParseFen(fen);
  EXPECT_TRUE(pos.has_value()) << fen;
  return pos.value_or(Position{});
}

inline Position Start() {
  Position pos;
  pos.SetStartPosition();
  return pos;
}

// The position reached from the standard start by a game line (castling written e1g1), played
// with the pure move code.
inline Position PositionAfter(std::string_view line) {
  Position pos;
  pos.SetStartPosition();
  const auto moves = ParseGameLine(line);
  EXPECT_TRUE(moves.has_value()) << line;
  if (!moves) return pos;
  for (const Move& m : *moves) ApplyMove(pos, Move(m.from, StoredCastlingTarget(pos, m.from, m.to), m.promotion));
  return pos;
}

// The moves of a list in coordinates ("e2e4", "e7e8q"), in the list's order.
inline std::vector<std::string> MoveTexts(const MoveList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.moveCount; ++i) texts.push_back(MoveText(list[i].move()));
  return texts;
}

}  // namespace vbm::test
