// Moves written in standard algebraic notation: piece letters, captures, the source square only
// where another legal move needs it, castling, promotion, check and mate, and numbered lines.
#include "chess/san_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/moves.h"
#include "support/position_helpers.h"

namespace vbm {
namespace {

using test::FromFen;

// Coordinate moves as a game line writes them (castling e1g1), played from `pos` in turn.
std::vector<Move> MovesOf(Position pos, const std::string& line) {
  std::vector<Move> moves;
  for (const Move& m : ParseGameLine(line).value_or(std::vector<Move>{})) {
    moves.emplace_back(m.from, StoredCastlingTarget(pos, m.from, m.to), m.promotion);
    ApplyMove(pos, moves.back());
  }
  return moves;
}

TEST(SanText, MovesOfAPosition) {
  struct Case {
    const char* fen;
    const char* move;
    const char* san;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q+"},
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e8=N"},
      {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", "Qh4#"},
      {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", "Nxe5"},
      // Which part of the source square tells two pieces apart.
      {"6k1/8/8/8/8/8/5K2/R6R w - - 0 1", "a1d1", "Rad1"},
      {"7k/8/8/R7/8/8/8/R4K2 w - - 0 1", "a1a3", "R1a3"},
      {"8/7k/8/8/8/Q7/8/Q1Q2K2 w - - 0 1", "a1b2", "Qa1b2"},
      // A pinned knight cannot go to c3, so the other one needs no file letter.
      {"4r1k1/8/8/8/8/8/4N3/1N2K3 w - - 0 1", "b1c3", "Nc3"},
  };
  for (const Case& c : cases) {
    const Position pos = FromFen(c.fen);
    const std::vector<Move> moves = MovesOf(pos, c.move);
    ASSERT_EQ(moves.size(), 1u) << c.move;
    EXPECT_EQ(SanText(pos, moves[0]), c.san) << c.fen << " " << c.move;
  }
}

TEST(SanText, NumberedLines) {
  const Position start = test::Start();
  EXPECT_EQ(SanLine(start, MovesOf(start, "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1")), "1.e4 e5 2.Nf3 Nc6 3.Bc4 Nf6 4.O-O");
  const Position black = FromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 2");
  EXPECT_EQ(SanLine(black, MovesOf(black, "g8f6 f1b5")), "2...Nf6 3.Bb5");
  // The text ends before a move that is none of its position.
  EXPECT_EQ(SanLine(start, MovesOf(start, "e2e4 e2e4 e7e5")), "1.e4");
  EXPECT_EQ(SanLine(start, {}), "");
}

}  // namespace
}  // namespace vbm
